#pragma once
// Texts of the machine interpreter's parameter groups that operators and stored files see.

namespace machinetexts {

// Axis labels X to C, used whole as the placeholder of the per-axis titles.
inline const char *const kAxisLabels[] = {"X轴:", "Y轴:", "Z轴:", "A轴:", "B轴:", "C轴:"};

// #300 item titles from item 24 on: one format per block of six axes, then the Euler angles.
inline const char kJointOffsetTitle[] = "%1 关节坐标偏置";
inline const char kDisplayedMachineTitle[] = "%1轴机床坐标(显示)";
inline const char kDisplayedWorkTitle[] = "%1轴工件坐标(显示)";
inline const char kDisplayedRtcpTitle[] = "%1轴RTCP坐标(显示)";
inline const char kPausePositionTitle[] = "%1轴暂停时编程坐标";
inline const char *const kEulerAngleTitles[] = {"欧拉角I", "欧拉角J", "欧拉角K"};

// #330 extension items.
inline const char kSwingCentreXTitle[] = "摆轴X轴心偏距:";
inline const char kSwingCentreYTitle[] = "摆轴Y轴心偏距:";
inline const char kSwingCentreZTitle[] = "摆轴Z轴心偏距:";
inline const char kToolAxisTitle[] = "刀轴";
inline const char kToolAxisOptions[] = "X轴<<Y轴<<Z轴";
inline const char kToolAxisDirectionTitle[] = "刀轴方向";
inline const char kToolAxisDirectionOptions[] = "正向<<负向";
inline const char kBlendRapidRapidTitle[] = "G00连结G00路径允许混合";
inline const char kBlendRapidFeedTitle[] = "G00连结G01路径允许混合";
inline const char kBlendFeedRapidTitle[] = "G01连结G00路径允许混合";
inline const char kBlendOptions[] = "关闭<<启用";
inline const char kBlendDistanceTitle[] = "路径混合过渡距离";
inline const char kRapidAccelerationTitle[] = "G0段线加速度:";
inline const char kRapidJerkTitle[] = "G0段线J加速度:";
inline const char kRapidCornerAccelerationTitle[] = "G0段转折加速度:";
inline const char kRtcpFeedModeTitle[] = "RTCP速度(F)规划模式:";
inline const char kRtcpFeedModeOptions[] =
    "各轴合成速度<<刀尖切削速度(当刀尖没有运动量时，采用默认进给速度)";
inline const char kMultiAxisFeedModeTitle[] = "普通四轴/五轴路径速度(F)规划模式:";
inline const char kMultiAxisFeedModeOptions[] = "各轴合成速度<<刀尖切削速度";
inline const char kCornerStopTitle[] = "转折角度大于预设值时停顿";
inline const char kCornerStopOptions[] = "关闭<<开启";
inline const char kCornerAngleTitle[] = "转折角度";
inline const char kCornerAngleUnit[] = "度";
inline const char kCornerDwellTitle[] = "停顿时间";
inline const char kCornerDwellUnit[] = "毫秒";

// #338 item 22.
inline const char kSpindleCodeModeTitle[] = "主轴M代码解析方式";
inline const char kSpindleCodeModeOptions[] = "NC定制代码(由slib-m.nc内子程序定义)<<内置代码";

// #361.
inline const char kModelAdjustTitle[] = "机床模型调节";
inline const char *const kModelAdjustItemTitles[] = {"XY轴夹角",    "XZ轴夹角",    "YZ轴夹角",   "第五轴夹角1",
                                                     "第五轴夹角2", "第四轴夹角1", "第四轴夹角2"};

// Description of the machining file set (#334).
inline const char kFileSetDescription[] = "加工文件集数量：";

} // namespace machinetexts
