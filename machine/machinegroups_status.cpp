// Run flags, axis settings and the real-time status (#319 .. #329).
#include "machine/machinegroups.h"

#include <iterator>

namespace machinegroups {
namespace {

// Flags are option items offering the two quoted answers.
constexpr char kFlagOptions[] = "\"否\"<<\"是\"";
// The maximum of item 16, whose default 99999 is written separately as the same number. Lowering
// only this constant would leave the default above its own limit.
constexpr double kSimulationRateMax = 99999.0;
// Supplies default values, not limits on input: the lower soft limits start at -600 and the upper
// ones at 600.
constexpr double kSoftLimitMm = 600.0;

// The order of the answers matches the Bool value: false is position 0, 否, and true is position 1,
// 是. Item 11 is spelled out because it offers 联机 and 仿真 instead.
#define FLAG(item, title) {item, 1, Title::Fixed, title, 4, kFlagOptions, 0.0, 0.0, Value::Bool, 0.0}

// first, count, title kind, title, type, unit, min, max, value kind, value
const ItemRun kRunFlags[] = {
    FLAG(0, "外部请求处理状态:"),
    FLAG(1, "外部复位请求:"),
    FLAG(2, "外部暂停请求:"),
    FLAG(3, "解释器启动:"),
    FLAG(4, "宏解析?:"),
    FLAG(5, "解析模式:"),
    FLAG(6, "异常终止?:"),
    FLAG(7, "暂停?:"),
    FLAG(8, "同步?:"),
    FLAG(9, "恢复加工?:"),
    FLAG(10, "MDI?:"),
    {11, 1, Title::Fixed, "仿真?:", 4, "联机<<仿真", 0.0, 0.0, Value::Bool, 0.0},
    FLAG(12, "整形?:"),
    FLAG(13, "样条?:"),
    FLAG(14, "指定行启动?:"),
    FLAG(15, "手轮引导?:"),
    {16, 1, Title::Fixed, "仿真倍率", 0, nullptr, 0.0, kSimulationRateMax, Value::Int, 99999},
};

#undef FLAG

// Groups 320 and 325 to 329 share this table, so giving one of them a range or another default
// requires a table of its own.
const ItemRun kAxisReals[] = {
    {0, 6, Title::Axis, nullptr, 0, nullptr, 0.0, 0.0, Value::Real, 0.0},
};

// Axis a, counted from 0, has its switch at item a and its amount at 6 + a; the third axis uses
// items 2 and 8.
const ItemRun kBacklash[] = {
    {0, 6, Title::Axis, nullptr, 0, nullptr, 0.0, 0.0, Value::Bool, 0.0},
    {6, 6, Title::Axis, nullptr, 0, nullptr, 0.0, 0.0, Value::Real, 0.0},
};

// Three values per axis lie six items apart: switch, lower limit, upper limit. The second axis has
// items 1, 7 and 13, with the defaults false, -600 and 600.
const ItemRun kSoftLimits[] = {
    {0, 6, Title::Axis, nullptr, 6, nullptr, 0.0, 0.0, Value::Bool, 0.0},
    {6, 6, Title::Axis, nullptr, 2, nullptr, 0.0, 0.0, Value::Real, -kSoftLimitMm},
    {12, 6, Title::Axis, nullptr, 2, nullptr, 0.0, 0.0, Value::Real, kSoftLimitMm},
};

// Matches kAxisReals except for the Bool value kind.
const ItemRun kRotaryFlags[] = {
    {0, 6, Title::Axis, nullptr, 0, nullptr, 0.0, 0.0, Value::Bool, 0.0},
};

// In item 4 G92 takes position 0, so the default 1 selects G54. Item 6 has no option list, so its
// 49 is the number itself and not a position. Rows with Value::None have no default.
const ItemRun kRealTimeStatus[] = {
    {0, 1, Title::Fixed, "当前执行行信息：", 0, nullptr, 0.0, 0.0, Value::None, 0.0},
    {1, 1, Title::Fixed, "当前速度", 0, nullptr, 0.0, 0.0, Value::None, 0.0},
    {2, 1, Title::Fixed, "运行时间", 0, nullptr, 0.0, 0.0, Value::Time, 0.0},
    {3, 1, Title::Fixed, "当前执行链表序号", 0, nullptr, 0.0, 0.0, Value::None, 0.0},
    {4, 1, Title::Fixed, "当前工件坐标系", 4, "G92<<G54<<G55<<G56<<G57<<G58<<G59", 0.0, 0.0, Value::Int, 1},
    {5, 1, Title::Fixed, "当前长度补偿平面", 4, "G17<<G18<<G19", 0.0, 0.0, Value::Int, 0},
    {6, 1, Title::Fixed, "当前长度补偿指令", 3, nullptr, 0.0, 0.0, Value::Int, 49},
    {7, 1, Title::Fixed, "当前长度补偿号", 3, nullptr, 0.0, 0.0, Value::Int, 0},
    {8, 1, Title::Fixed, "当前刀具X轴长度补偿值", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {9, 1, Title::Fixed, "当前刀具Y轴长度补偿值", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {10, 1, Title::Fixed, "当前刀具Z轴长度补偿值", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {11, 1, Title::Fixed, "主轴转速", 0, nullptr, 0.0, 0.0, Value::None, 0.0},
    {12, 1, Title::Fixed, "控制卡联机", 6, nullptr, 0.0, 0.0, Value::Bool, 0.0},
    {13, 1, Title::Fixed, "当前主轴指令", 3, nullptr, 0.0, 0.0, Value::Int, 5},
    {14, 1, Title::Fixed, "主轴转动方向", 0, nullptr, 0.0, 0.0, Value::None, 0.0},
};

// Counts runs: kSoftLimits passes 3, while the row of group 322 states its 18 items separately.
#define RUNS(table) table, std::size(table)

// number, title, items, group value kind and value, record type, classify, special, runs
const GroupLayout kGroups[] = {
    {319, "%1号解释器状态", 23, Value::Int, 1, 4, 1, Special::None, RUNS(kRunFlags)},
    {320, "%1号解释器轴运动方向", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kAxisReals)},
    {321, "%1号解释器轴消回差使能", 12, Value::Int, 1, 4, 1, Special::None, RUNS(kBacklash)},
    {322, "%1号解释器轴软限位开启", 18, Value::Int, 1, 4, 1, Special::None, RUNS(kSoftLimits)},
    {323, "%1号解释器旋转轴", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kRotaryFlags)},
    {324, "%1号解释器实时状态", 15, Value::Int, 1, 4, 1, Special::None, RUNS(kRealTimeStatus)},
    {325, "%1号解释器轴电子齿轮比", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kAxisReals)},
    {326, "%1号解释器轴正向保护速度", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kAxisReals)},
    {327, "%1号解释器轴反向保护速度", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kAxisReals)},
    {328, "%1号解释器自动加工轴加速度", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kAxisReals)},
    {329, "%1号解释器自动加工轴J加速度", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kAxisReals)},
};

#undef RUNS

} // namespace

// Lets other files reach the table without exposing its name, which each group file reuses
// privately.
GroupList statusGroups() { return {kGroups, std::size(kGroups)}; }

} // namespace machinegroups
