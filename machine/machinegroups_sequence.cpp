// The current path segment, advanced machining, the machining file set, the layout of the
// current program and the numbers of the controller groups (#332 .. #337).
#include "machine/machinegroups.h"

#include <iterator>

namespace machinegroups {

// One title per field of the segment record, in the record's field order.
const char *const kSegmentFieldTitles[] = {
    "续效非模态命令组G代码:", "续效运动命令组G代码:", "续效平面选择命令组G代码:", "续效编程模式命令组G代码:",
    "续效极坐标编程模式命令组G代码:", "续效进给模式命令组G代码:", "续效单位选择命令组G代码:",
    "续效刀具半径补偿命令组G代码:", "续效刀具长度补偿命令组G代码:", "未用", "续效固定循环退刀模式命令组G代码:",
    "未用", "续效编程坐标系选择命令组G代码:",
    // 13
    "程序停止命令组M代码:", "自定义命令组M代码:", "主轴命令组M代码:", "M8/M9命令组M代码:", "M10/M11命令组M代码:",
    "X轴寻零命令组M代码:", "Y轴寻零命令组M代码:", "Z轴寻零命令组M代码:", "A轴寻零命令组M代码:",
    "B轴寻零命令组M代码:", "C轴寻零命令组M代码:",
    // 24
    "续效X指令字:", "续效Y指令字:", "续效Z指令字:", "续效A指令字:", "续效B指令字:", "续效C指令字:",
    "续效I指令字:", "续效J指令字:", "续效K指令字:", "续效R指令字:", "续效L指令字:", "续效H指令字:",
    "续效P指令字:", "续效Q指令字:", "续效D指令字:", "续效F指令字:", "续效S指令字:", "续效T指令字:",
    "续效U指令字:", "续效V指令字:", "续效W指令字:", "续效E指令字:",
    // 46
    "加工程序块编号:", "所属程序块编号:", "程序循环总次数:", "程序已调用次数:", "程序行行号:",
    "程序行文件指针位置:", "解析流水行号:", "坐标系编号:",
    // 54
    "X轴编程坐标:", "Y轴编程坐标:", "Z轴编程坐标:", "A轴编程坐标:", "B轴编程坐标:", "C轴编程坐标:",
    // 60
    "补偿平面:", "长度补偿号:", "长度补偿指令:", "半径补偿号:", "刀具直径:", "半径补偿类型:",
    "补偿平面X补偿值:", "补偿平面Y补偿值:",
    // 68
    "G68指令绕X轴旋转角度:", "G68指令绕Y轴旋转角度:", "G68指令绕Z轴旋转角度:", "G68指令旋转中心X:",
    "G68指令旋转中心Y:", "G68指令旋转中心Z:",
    // 74
    "G52 X偏置:", "G52 Y偏置:", "G52 Z偏置:", "G52 A偏置:", "G52 B偏置:", "G52 C偏置:",
    // 80
    "显示行号:", "显示行号文件指针位置:", "输出开关量掩码:", "输出开关量:", "PWM值:", "系统库解析标识:",
    // 86
    "暂停行非模态命令组G代码:", "暂停行运动命令组G代码:", "暂停行平面选择命令组G代码:",
    "暂停行编程模式命令组G代码:", "暂停行极坐标编程模式命令组G代码:", "暂停行进给模式命令组G代码:",
    "暂停行单位选择命令组G代码:", "暂停行刀具半径补偿命令组G代码:", "暂停行刀具长度补偿命令组G代码:", "未用",
    "暂停行固定循环退刀模式命令组G代码:", "未用", "暂停行编程坐标系选择命令组G代码:",
    // 99
    "暂停行X指令字:", "暂停行Y指令字:", "暂停行Z指令字:", "暂停行A指令字:", "暂停行B指令字:", "暂停行C指令字:",
    "暂停行I指令字:", "暂停行J指令字:", "暂停行K指令字:", "暂停行R指令字:", "暂停行L指令字:", "暂停行H指令字:",
    "暂停行P指令字:", "暂停行Q指令字:", "暂停行D指令字:", "暂停行F指令字:", "暂停行S指令字:", "暂停行T指令字:",
    "暂停行U指令字:", "暂停行V指令字:", "暂停行W指令字:", "暂停行E指令字:",
    // 121
    "库内暂停时主程序行号文件指针位置:", "库内暂停时主程序行号:", "进给速率:",
    // 124
    "X轴坐标偏置:", "Y轴坐标偏置:", "Z轴坐标偏置:", "A轴坐标偏置:", "B轴坐标偏置:", "C轴坐标偏置:",
    // 130
    "无效:", "无效:", "路径段模式:", "路径段运动特性:",
    // 134
    "路径段X轴运动量:", "路径段Y轴运动量:", "路径段Z轴运动量:", "路径段A轴运动量:", "路径段B轴运动量:",
    "路径段C轴运动量:",
    // 140
    "路径段起点机床坐标X位置:", "路径段起点机床坐标Y位置:", "路径段起点机床坐标Z位置:",
    "路径段起点机床坐标A位置:", "路径段起点机床坐标B位置:", "路径段起点机床坐标C位置:",
    // 146
    "路径段给定插补速度:", "路径段期望进给速度:", "路径段加速度:", "路径段J加速度:", "路径段尾转折加速度:",
    "路径段起始速度:", "路径段终止速度:", "路径段长度:", "路径段减速距离:", "路径段转角:", "路径段速度规划类型:",
    // 157: start direction, then end direction under the same titles
    "路径段单位矢量X分量:", "路径段单位矢量Y分量:", "路径段单位矢量Z分量:", "路径段单位矢量A分量:",
    "路径段单位矢量B分量:", "路径段单位矢量C分量:",
    "路径段单位矢量X分量:", "路径段单位矢量Y分量:", "路径段单位矢量Z分量:", "路径段单位矢量A分量:",
    "路径段单位矢量B分量:", "路径段单位矢量C分量:",
    // 169
    "路径段X运动方向:", "路径段Y运动方向:", "路径段Z运动方向:", "路径段A运动方向:", "路径段B运动方向:",
    "路径段C运动方向:",
    // 175
    "S型加减速特征参数n1[0]:", "S型加减速特征参数n1[1]:", "S型加减速特征参数n2[0]:", "S型加减速特征参数n2[1]:",
    "S型加减速特征参数k[0]:", "S型加减速特征参数k[1]:", "规划完成标志:", "精插补处理完成标志:", "监测完成标志:",
    "路径段特征号:",
};
// Code that knows the title array only through an extern declaration without a bound cannot take
// its size, so the length is computed here, where the initializer is visible. It is a constant
// expression and is therefore ready before any dynamic initialization runs.
const std::size_t kSegmentFieldTitleCount = std::size(kSegmentFieldTitles);

namespace {
// One limit serves linear and rotary fields alike, as the range -1000 to 1000. It applies to the
// file-set fields only; the start positions in kAdvancedMachining do not use it.
constexpr double kFieldLimit = 1000.0;  // mm or degrees
// The position of an answer is its value, so 三轴浮雕 is 1. The text has to match the list of the same
// name in machinegroups_motion.cpp, or the same number would be shown as different kinds in the
// two groups.
constexpr char kToolPathTypeOptions[] = "未知<<三轴浮雕<<四轴刀路";

// Value::None means these rows carry no default of their own; the trailing 0.0 only fills the
// column. The macro is still usable after the unnamed namespace closes, because the preprocessor
// ignores scopes, and kFieldLimit remains visible throughout this file.
#define POSITION_FIELD(field, title) \
    {field, 1, Title::Fixed, title, 2, nullptr, -kFieldLimit, kFieldLimit, Value::None, 0.0}
} // namespace

// first, count, title kind, title, type, unit, min, max, value kind (unused), value
const ItemRun kFileSetFields[] = {
    {0, 1, Title::Fixed, "选取：", 6, nullptr, 0.0, 0.0, Value::None, 0.0},
    {1, 1, Title::Fixed, "加工文件名：", 7, nullptr, 0.0, 0.0, Value::None, 0.0},
    {2, 1, Title::Fixed, "起始行号：", 3, nullptr, 0.0, 0.0, Value::None, 0.0},
    {3, 1, Title::Fixed, "终止行号：", 3, nullptr, 0.0, 0.0, Value::None, 0.0},
    POSITION_FIELD(4, "X轴初始位置："),
    POSITION_FIELD(5, "Y轴初始位置："),
    POSITION_FIELD(6, "Z轴初始位置："),
    POSITION_FIELD(7, "A轴初始位置："),
    POSITION_FIELD(8, "B轴初始位置："),
    POSITION_FIELD(9, "C轴初始位置："),
    POSITION_FIELD(10, "旋转角度："),
    POSITION_FIELD(11, "旋转中心X轴坐标："),
    POSITION_FIELD(12, "旋转中心Y轴坐标："),
    {13, 1, Title::Fixed, "刀路类型：", 4, kToolPathTypeOptions, -kFieldLimit, kFieldLimit, Value::None, 0.0},
    {14, 3, Title::AxisSuffix, "最小坐标:", 2, nullptr, -kFieldLimit, kFieldLimit, Value::None, 0.0},
    {17, 3, Title::AxisSuffix, "最大坐标:", 2, nullptr, -kFieldLimit, kFieldLimit, Value::None, 0.0},
};
// Counts runs, not fields. The 16 runs describe 20 fields, because the last two cover three axes
// each: 14 to 16 for the minimum and 17 to 19 for the maximum. A loop up to this count has to walk
// each run's own count as well.
const std::size_t kFileSetFieldRunCount = std::size(kFileSetFields);

#undef POSITION_FIELD

namespace {

// Unlike POSITION_FIELD, this gives a real default of 0.0 and leaves both limits at 0.0. The two
// macros are not interchangeable, although both describe axis positions.
#define START_POSITION(item, title) {item, 1, Title::Fixed, title, 2, nullptr, 0.0, 0.0, Value::Real, 0.0}

// The defaults describe a plain single job: type 0 is 单体加工, and the array is one row by one
// column. Start positions follow the axis order X, Y, Z, A, B, C from item 4, so the B axis is
// item 4 + 4 = 8. The item numbers 0 to 12 make up the 13 given for group 333.
const ItemRun kAdvancedMachining[] = {
    {0, 1, Title::Fixed, "起始加工序号：", 3, nullptr, 0.0, 0.0, Value::Int, 0},
    {1, 1, Title::Fixed, "序列加工已完成计数：", 3, nullptr, 0.0, 0.0, Value::Int, 1},
    {2, 1, Title::Fixed, "当前加工序号：", 3, nullptr, 0.0, 0.0, Value::Int, 0},
    {3, 1, Title::Fixed, "高级加工启动确认：", 6, nullptr, 0.0, 0.0, Value::Bool, 0},
    START_POSITION(4, "当前加工序号X轴起始机床坐标："),
    START_POSITION(5, "当前加工序号Y轴起始机床坐标："),
    START_POSITION(6, "当前加工序号Z轴起始机床坐标："),
    START_POSITION(7, "当前加工序号A轴起始机床坐标："),
    START_POSITION(8, "当前加工序号B轴起始机床坐标："),
    START_POSITION(9, "当前加工序号C轴起始机床坐标："),
    {10, 1, Title::Fixed, "加工类型：", 4, "单体加工<<阵列加工<<序列加工", 0.0, 0.0, Value::Int, 0},
    {11, 1, Title::Fixed, "阵列加工总行数：", 0, nullptr, 0.0, 0.0, Value::Int, 1},
    {12, 1, Title::Fixed, "阵列加工总列数：", 0, nullptr, 0.0, 0.0, Value::Int, 1},
};

#undef START_POSITION

// The programmed extents have six axes, but the rtcp extents have only three, so the offset from
// minimum to maximum is 6 in the first pair and 3 in the second. Wall thickness is stored in pairs
// per rotation axis: with X as 0, axis a has its minimum at 18 + 2a and its maximum at 19 + 2a,
// which puts Z at items 22 and 23. Together with item 24 this fills the 25 items of group 336.
const ItemRun kLayoutExtents[] = {
    {0, 6, Title::AxisSuffix, "编程最小坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {6, 6, Title::AxisSuffix, "编程最大坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {12, 3, Title::AxisSuffix, "rtcp最小坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {15, 3, Title::AxisSuffix, "rtcp最大坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {18, 1, Title::Fixed, "旋转轴心为X轴时壁厚最小坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {19, 1, Title::Fixed, "旋转轴心为X轴时壁厚最大坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {20, 1, Title::Fixed, "旋转轴心为Y轴时壁厚最小坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {21, 1, Title::Fixed, "旋转轴心为Y轴时壁厚最大坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {22, 1, Title::Fixed, "旋转轴心为Z轴时壁厚最小坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {23, 1, Title::Fixed, "旋转轴心为Z轴时壁厚最大坐标:", 2, nullptr, 0.0, 0.0, Value::None, 0.0},
    {24, 1, Title::Fixed, "绘制刀路旋转中心轴:", 4, "X轴<<Y轴<<Z轴", 0.0, 0.0, Value::None, 0.0},
};

// The numbers of the controller groups: six axis groups from item 0's number on, then the
// control, status, input, output, hand-wheel and axis-state groups.
const ItemRun kControllerGroups[] = {
    {0, 1, Title::Fixed, "轴物理参数配置基址", 3, nullptr, 0.0, 0.0, Value::Int, 1010},
    {1, 1, Title::Fixed, "运动控制卡控制基址", 3, nullptr, 0.0, 0.0, Value::Int, 1020},
    {2, 1, Title::Fixed, "运动控制卡状态基址", 3, nullptr, 0.0, 0.0, Value::Int, 1021},
    {3, 1, Title::Fixed, "输入开关量状态基址", 3, nullptr, 0.0, 0.0, Value::Int, 1022},
    {4, 1, Title::Fixed, "输出开关量状态基址", 3, nullptr, 0.0, 0.0, Value::Int, 1023},
    {5, 1, Title::Fixed, "MPG相关开关量状态基址", 3, nullptr, 0.0, 0.0, Value::Int, 1024},
    {6, 1, Title::Fixed, "轴状态基址", 3, nullptr, 0.0, 0.0, Value::Int, 1025},
};

// Rows without a run table pass nullptr and 0 directly, because std::size cannot take a null
// pointer. Groups 332, 334 and 335 do so and carry a Special value instead, so code that reads the
// runs must go by the count before touching the pointer. Group 337 has both a Special value and a
// table, so one does not rule out the other.
#define RUNS(table) table, std::size(table)

// number, title, items, group value kind and value, record type, classify, special, runs
const GroupLayout kGroups[] = {
    {332, "%1号解释器当前执行路径段数据", 185, Value::Int, 0, 0, 1, Special::SegmentRecord, nullptr, 0},
    {333, "%1号解释器高级加工", 13, Value::Int, 0, 4, 1, Special::None, RUNS(kAdvancedMachining)},
    {334, "加工文件集", 1, Value::Int, 0, 9, 1, Special::FileSet, nullptr, 0},
    {335, "%1号解释器当前加工序列", kNotSet, Value::Int, 0, 4, 1, Special::ItemsNotSet, nullptr, 0},
    {336, "%1号解释器当前加工文件版面信息", 25, Value::Int, 0, 4, 1, Special::None, RUNS(kLayoutExtents)},
    {337, "%1号解释器运动控制卡配置", 7, Value::Int, 0, 4, 1, Special::ControllerGroups, RUNS(kControllerGroups)},
};

#undef RUNS

} // namespace

// The segment titles and file-set fields are not reachable through this list, since the rows of
// groups 332 and 334 hold no pointer to them. They are separate namespace-level names that have to
// be used directly.
GroupList sequenceGroups() { return {kGroups, std::size(kGroups)}; }

} // namespace machinegroups

// Catches a title added or lost, including a forgotten comma, which would silently join two
// neighbouring strings and leave 184. It cannot detect two titles that were swapped. The 185 in
// the row of group 332 is a separate literal and must be changed along with this one.
static_assert(std::size(machinegroups::kSegmentFieldTitles) == 185, "one title per segment field");
