// Spindle, coolant, lubrication, signal lamps, external reset (#338 .. #342) and the machine
// model adjustment (#361).
#include "machine/machinegroups.h"

#include <iterator>

namespace machinegroups {
namespace {

// The position is the value: 0 is low and 1 is high. The level argument of LEVEL is therefore also
// the default answer, as in LEVEL(12, ..., 1), which makes M3 active high.
constexpr char kLevelOptions[] = "低电平<<高电平";
// A double because it fills the max column, even though the ports themselves are integers.
constexpr double kLastPort = 24.0;       // output ports count from 1; 0 is no port
constexpr double kMaxDelayS = 99.0;

// The default 0 leaves a port unassigned, and the range 0 to 24 keeps that value selectable, so a
// port can be released again.
#define PORT(item, title) {item, 1, Title::Fixed, title, 3, nullptr, 0.0, kLastPort, Value::Int, 0}
// The option text sits in the column that holds the unit in other rows; type 4 marks the rows
// where it is a list of answers.
#define LEVEL(item, title, level) {item, 1, Title::Fixed, title, 4, kLevelOptions, 0.0, 0.0, Value::Int, level}
// The value is real, so fractions of a second such as 0.5 can be held within 0 to 99.
#define DELAY(item, title) {item, 1, Title::Fixed, title, 2, "秒", 0.0, kMaxDelayS, Value::Real, 0.0}

// first, count, title kind, title, type, unit, min, max, value kind, value
const ItemRun kSpindle[] = {
    {0, 1, Title::Fixed, "主轴接口类型", 4, "模拟量(PWM)<<多段数<<伺服(方向/脉冲)", 0.0, 0.0, Value::Int, 0},
    {1, 1, Title::Fixed, "最大主轴转速", 2, "rpm", 99.0, 99999.0, Value::Real, 24000.0},
    {2, 1, Title::Fixed, "暂停及完成加工后主轴自动关闭", 4, "否<<是", 0.0, 0.0, Value::Int, 0},
    DELAY(3, "主轴启动等待延时"),
    DELAY(4, "主轴关闭等待延时"),
    {5, 1, Title::Fixed, "伺服主轴驱动通道", 4, "X轴<<Y轴<<Z轴<<A轴<<B轴<<C轴", 0.0, 0.0, Value::Int, 5},
    {6, 1, Title::Fixed, "PWM基频", 3, "Hz", 500.0, 24000.0, Value::Int, 2000},
    {7, 1, Title::Fixed, "PWM调节率", 3, nullptr, 0.0, 65535.0, Value::Int, 0},
    LEVEL(8, "PWM信号默认电平", 0),
    {9, 1, Title::Fixed, "PWM信号占空比", 13, nullptr, 0.0, 0.0, Value::None, 0.0},
    {10, 1, Title::Fixed, "PWM调节状态", 4, "调节中...<<到位", 0.0, 0.0, Value::None, 0.0},
    PORT(11, "主轴正转M3输出端口"),
    LEVEL(12, "主轴正转M3输出端口有效电平", 1),
    PORT(13, "主轴反转M4输出端口"),
    LEVEL(14, "主轴反转M4输出端口有效电平", 1),
    {15, 1, Title::Fixed, "多段数接口总段数", 3, nullptr, 2.0, 4.0, Value::Int, 4},
    PORT(16, "多段数端口1"),
    PORT(17, "多段数端口2"),
    PORT(18, "多段数端口3"),
    PORT(19, "多段数端口4"),
    LEVEL(20, "多段数端口有效电平", 1),
    {21, 1, Title::Fixed, "主轴期望转速", 3, "prm", 0.0, 0.0, Value::Int, 0},
    {22, 1, Title::Fixed, "主轴M代码解析方式", 4, "NC定制代码(由slib-m.nc内子程序定义)<<内置代码", 0.0, 0.0,
     Value::Int, 0},
};

// Has the same item order as kLubrication: on delay, off delay, port, active level.
const ItemRun kCoolant[] = {
    DELAY(0, "冷却液开启M8等待延时"),
    DELAY(1, "冷却液关闭M9等待延时"),
    PORT(2, "冷却液控制(M8/M9)端口"),
    LEVEL(3, "冷却液控制端口(M8/M9)有效电平", 1),
};

const ItemRun kLubrication[] = {
    DELAY(0, "润滑油开启M10等待延时"),
    DELAY(1, "润滑油关闭M11等待延时"),
    PORT(2, "润滑油控制(M10/M11)端口"),
    LEVEL(3, "润滑油控制(M10/M11)端口有效电平", 1),
};

// Ports and levels alternate: lamp n, counted from 0, has its port at item 2n and its level at
// 2n+1, so the fault lamp (n = 2) uses items 4 and 5. Item 6 is a state and breaks this pattern.
const ItemRun kSignalLamps[] = {
    PORT(0, "就绪指示灯端口"),
    LEVEL(1, "就绪指示灯端口有效电平", 1),
    PORT(2, "工作指示灯端口"),
    LEVEL(3, "工作指示灯端口有效电平", 1),
    PORT(4, "故障指示灯端口"),
    LEVEL(5, "故障指示灯端口有效电平", 1),
    {6, 1, Title::Fixed, "运动卡状态", 4, "就绪<<工作<<复位", 0.0, 0.0, Value::Int, 0},
};

// By default the reset has no port, is active low and is disabled.
const ItemRun kExternalReset[] = {
    PORT(0, "外部复位端口"),
    LEVEL(1, "外部复位端口有效电平", 0),
    {2, 1, Title::Fixed, "外部复位端口使能", 4, "禁用<<使能", 0.0, 0.0, Value::Int, 0},
};

#undef PORT
#undef LEVEL
#undef DELAY

// Angles in degrees between the machine axes, then of the rotary axes.
const ItemRun kModelAdjust[] = {
    {0, 1, Title::Fixed, "XY轴夹角", 2, nullptr, 0.0, 0.0, Value::Real, 90.0},
    {1, 1, Title::Fixed, "XZ轴夹角", 2, nullptr, 0.0, 0.0, Value::Real, 90.0},
    {2, 1, Title::Fixed, "YZ轴夹角", 2, nullptr, 0.0, 0.0, Value::Real, 90.0},
    {3, 1, Title::Fixed, "第五轴夹角1", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {4, 1, Title::Fixed, "第五轴夹角2", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {5, 1, Title::Fixed, "第四轴夹角1", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {6, 1, Title::Fixed, "第四轴夹角2", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
};

// Must be used on the arrays themselves, since std::size rejects a plain pointer. Group 361
// differs from the other rows in having kNotSet as its record type.
#define RUNS(table) table, std::size(table)

// number, title, items, group value kind and value, record type, classify, special, runs
const GroupLayout kGroups[] = {
    {338, "主轴", 23, Value::Int, 0, 4, 1, Special::None, RUNS(kSpindle)},
    {339, "冷却液配置", 4, Value::Int, 0, 4, 1, Special::None, RUNS(kCoolant)},
    {340, "润滑油配置", 4, Value::Int, 0, 4, 1, Special::None, RUNS(kLubrication)},
    {341, "三色灯配置", 7, Value::Int, 0, 4, 1, Special::None, RUNS(kSignalLamps)},
    {342, "外部复位配置", 3, Value::Int, 0, 4, 1, Special::None, RUNS(kExternalReset)},
    {361, "机床模型调节", 7, Value::Int, 0, kNotSet, 1, Special::None, RUNS(kModelAdjust)},
};

#undef RUNS

} // namespace

// These titles have no %1 and their group value is 0, unlike the interpreter groups from 300 on,
// whose value is 1.
GroupList outputGroups() { return {kGroups, std::size(kGroups)}; }

} // namespace machinegroups
