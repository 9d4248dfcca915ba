// Motion, kinematics and path settings (#330) and the tool-path view commands (#331).
#include "machine/machinegroups.h"

#include <iterator>

namespace machinegroups {
namespace {

// Values 0 to 17 of the rotary-axis configuration, in order.
constexpr char kRotaryConfigOptions[] =
    "4th(A)轴绕X轴旋转<<4th(A)轴绕X轴摆动<<4th(B)轴绕Y轴旋转<<4th(B)轴绕Y轴摆动<<4th(A)轴绕Y轴旋转<<"
    "4th(A)轴绕Y轴摆动<<A摆B转<<A转B摆<<A摆C转<<B摆C转<<AB双摆<<BA双摆<<CA双摆<<CB双摆<<AC双转台<<"
    "BC双转台<<AB双转台<<BA双转台";
// The answers are separated by << and their position is the value, so 关闭 is 0 and 启用 is 1. Items
// 63 to 65 default to 0, which leaves blending off. Putting a new answer in front of an existing
// one would change what an already stored number means.
constexpr char kBlendOptions[] = "关闭<<启用";
// Item 5 of the view panel uses this list. machinegroups_sequence.cpp holds its own constant with
// the same name and text for the file set's tool-path type, so a new kind has to be added in both
// places, at the same position.
constexpr char kToolPathTypeOptions[] = "未知<<三轴浮雕<<四轴刀路";
// Bounds the arm length and the centre offsets (items 37, 40 to 42 and 50 to 52) on both sides of
// zero, from -1000 to 1000 mm. The blend distance in item 66 has its own literal 1000.0 with a
// minimum of 0.0, so it does not follow a change made here.
constexpr double kOffsetLimitMm = 1000.0;

// Covers a single item of type 0 with a real default of 0.0 and no unit. A setting that differs in
// even one column is written out in full: item 13 needs type 2, item 25 an integer default, and
// item 37 a range and the default 20.0. The item number is passed explicitly, so moving a line
// does not renumber the setting, while a wrong number would attach the title to another item.
#define SETTING(item, title) {item, 1, Title::Fixed, title, 0, nullptr, 0.0, 0.0, Value::Real, 0.0}

// first, count, title kind, title, type, unit, min, max, value kind, value
const ItemRun kMotionSettings[] = {
    SETTING(0, "插补周期:"),
    SETTING(1, "S型加减速计算系数:"),
    SETTING(2, "G1段线加速度:"),
    SETTING(3, "G1段线J加速度:"),
    SETTING(4, "G1段转折加速度:"),
    SETTING(5, "圆弧段离心加速度:"),
    SETTING(6, "圆弧段速度比例:"),
    SETTING(7, "圆弧拆分弦高误差:"),
    SETTING(8, "单位选择:"),
    SETTING(9, "起跳速度:"),
    SETTING(10, "插补加工中最低速度:"),
    SETTING(11, "最大速度:"),
    SETTING(12, "G0段速度:"),
    {13, 1, Title::Fixed, "默认进给速率:", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {14, 1, Title::Fixed, "默认主轴速度:", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    SETTING(15, "最大主轴速度:"),
    SETTING(16, "最大加工轮廓误差:"),
    SETTING(17, "最大整形误差:"),
    SETTING(18, "路径规划小线段数量:"),
    SETTING(19, "解析链表容量:"),
    SETTING(20, "主动轴编号:"),
    SETTING(21, "随动轴编号:"),
    SETTING(22, "伺服主轴轴号:"),
    SETTING(23, "刚性攻丝方向:"),
    SETTING(24, "刚性攻丝主轴转速:"),
    {25, 1, Title::Fixed, "G0段运动模式:", 0, nullptr, 0.0, 0.0, Value::Int, 0},
    {26, 1, Title::Fixed, "进给速率选择(false:G代码 true:默认):", 6, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {27, 1, Title::Fixed, "主轴速度选择(false:G代码 true:默认):", 6, nullptr, 0.0, 0.0, Value::Real, 0.0},
    SETTING(28, "刚性攻丝？:"),
    SETTING(29, "暂停时是否自动关闭主轴:"),
    SETTING(30, "恢复加工起点位置?:"),
    SETTING(31, "刀路版本文件保存?"),
    SETTING(32, "速度优化标记(false:优化 true:不优化):"),
    SETTING(33, "运动规划起始行号:"),
    SETTING(34, "运动规划结束行号:"),
    SETTING(35, "主程序号:"),
    {36, 1, Title::Fixed, "旋转轴配置方式:", 4, kRotaryConfigOptions, 0.0, 0.0, Value::Int, 0},
    {37, 1, Title::Fixed, "摆臂长度:", 2, nullptr, -kOffsetLimitMm, kOffsetLimitMm, Value::Real, 20.0},
    {38, 1, Title::Fixed, "rtcp旋转轴最短运动路径(幅值决定轴运动方向)", 6, nullptr, 0.0, 0.0, Value::Bool, 1},
    {39, 1, Title::Fixed, "rtcp开启?", 4, "rtcp关<<rtcp开", 0.0, 0.0, Value::Int, 0},
    {40, 1, Title::Fixed, "X轴心偏距:", 2, nullptr, -kOffsetLimitMm, kOffsetLimitMm, Value::Real, -35.0},
    {41, 1, Title::Fixed, "Y轴心偏距:", 2, nullptr, -kOffsetLimitMm, kOffsetLimitMm, Value::Real, -35.0},
    {42, 1, Title::Fixed, "Z轴心偏距:", 2, nullptr, -kOffsetLimitMm, kOffsetLimitMm, Value::Real, -35.0},
    {43, 1, Title::Fixed, "G68.2转台运动学方向:", 6, nullptr, 0.0, 0.0, Value::Bool, 0},
    {44, 1, Title::Fixed, "路径平滑距离", 2, nullptr, 0.0, 1.0, Value::Real, 0.0},
    {45, 1, Title::Fixed, "G0/G1段过渡减速", 4, "不减速<<减速", 0.0, 0.0, Value::Int, 0},
    {46, 1, Title::Fixed, "暂停下降率:", 2, nullptr, 0.0, 100.0, Value::Int, 2},
    {47, 1, Title::Fixed, "故障下降率:", 2, nullptr, 0.0, 100.0, Value::Int, 20},
    {50, 1, Title::Fixed, "摆轴X轴心偏距:", 2, nullptr, -kOffsetLimitMm, kOffsetLimitMm, Value::Real, 0.0},
    {51, 1, Title::Fixed, "摆轴Y轴心偏距:", 2, nullptr, -kOffsetLimitMm, kOffsetLimitMm, Value::Real, 0.0},
    {52, 1, Title::Fixed, "摆轴Z轴心偏距:", 2, nullptr, -kOffsetLimitMm, kOffsetLimitMm, Value::Real, 0.0},
    {53, 1, Title::Fixed, "刀轴", 4, "X轴<<Y轴<<Z轴", 0.0, 0.0, Value::Int, 2},
    {54, 1, Title::Fixed, "刀轴方向", 4, "正向<<负向", 0.0, 0.0, Value::Int, 0},
    {63, 1, Title::Fixed, "G00连结G00路径允许混合", 4, kBlendOptions, 0.0, 0.0, Value::Int, 0},
    {64, 1, Title::Fixed, "G00连结G01路径允许混合", 4, kBlendOptions, 0.0, 0.0, Value::Int, 0},
    {65, 1, Title::Fixed, "G01连结G00路径允许混合", 4, kBlendOptions, 0.0, 0.0, Value::Int, 0},
    {66, 1, Title::Fixed, "路径混合过渡距离", 2, nullptr, 0.0, 1000.0, Value::Real, 0.0},
    {67, 1, Title::Fixed, "G0段线加速度:", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {68, 1, Title::Fixed, "G0段线J加速度:", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {69, 1, Title::Fixed, "G0段转折加速度:", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {72, 1, Title::Fixed, "RTCP速度(F)规划模式:", 4,
     "各轴合成速度<<刀尖切削速度(当刀尖没有运动量时，采用默认进给速度)", 0.0, 0.0, Value::Int, 0},
    {73, 1, Title::Fixed, "普通四轴/五轴路径速度(F)规划模式:", 4, "各轴合成速度<<刀尖切削速度", 0.0, 0.0,
     Value::Int, 0},
    {74, 1, Title::Fixed, "转角停顿", 4, "关闭<<开启", 0.0, 0.0, Value::Int, 0},
    {75, 1, Title::Fixed, "转折角度", 2, "度", 0.0, 0.0, Value::Int, 90},
    {76, 1, Title::Fixed, "停顿时间", 3, "毫秒", 0.0, 0.0, Value::Int, 300},
};

#undef SETTING

// Command flags of the view, then the kind of the tool path and the wall thickness range.
const ItemRun kViewPanel[] = {
    {0, 1, Title::Fixed, "刷新刀路面板:", 6, nullptr, 0.0, 0.0, Value::None, 0.0},
    {1, 1, Title::Fixed, "刀路绘制完成:", 6, nullptr, 0.0, 0.0, Value::None, 0.0},
    {2, 1, Title::Fixed, "清除刀路:", 6, nullptr, 0.0, 0.0, Value::None, 0.0},
    {3, 1, Title::Fixed, "存储刀路版面信息:", 6, nullptr, 0.0, 0.0, Value::None, 0.0},
    {4, 1, Title::Fixed, "重置版面统计数据:", 6, nullptr, 0.0, 0.0, Value::None, 0.0},
    {5, 1, Title::Fixed, "刀路类型:", 4, kToolPathTypeOptions, 0.0, 0.0, Value::None, 0.0},
    {6, 1, Title::Fixed, "壁厚最小值:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {7, 1, Title::Fixed, "壁厚最大值:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
};

// Passes a table with its number of runs, which is not the number of items. kMotionSettings has 65
// runs but group 330 has 77 items: the last one is 76, and items 48, 49, 55 to 62, 70 and 71 have
// no run of their own. Code that looks up an item must therefore compare it with a run's first and
// count instead of using it as an index into the table.
#define RUNS(table) table, std::size(table)

// number, title, items, group value kind and value, record type, classify, special, runs
const GroupLayout kGroups[] = {
    {330, "%1号解释器运动相关参数", 77, Value::Int, 1, 4, 1, Special::None, RUNS(kMotionSettings)},
    {331, "%1号解释器画板相关", 19, Value::Int, 1, 4, 1, Special::None, RUNS(kViewPanel)},
};

#undef RUNS

} // namespace

// Exposes the two rows that are otherwise private to this file. The length comes from the array,
// so a third group needs only a new row in kGroups.
GroupList motionGroups() { return {kGroups, std::size(kGroups)}; }

} // namespace machinegroups
