// Coordinates, work offsets, tool tables, homed flags and reference points (#300 .. #318).
#include "machine/machinegroups.h"

#include <iterator>

namespace machinegroups {
namespace {

// Used as a symmetric pair, -9999.999 to 9999.999, in the min and max columns of the tables behind
// groups 300 to 307.
constexpr double kCoordinateLimit = 9999.999;   // mm or degrees
// Larger than kCoordinateLimit by 0.001 and used by kReferencePoint alone, so changing it leaves
// the coordinate tables as they are.
constexpr double kReferenceLimit = 10000.0;     // mm or degrees

// first, count, title kind, title, type, unit, min, max, value kind, value
#define COORDINATE_BLOCK(first, format) \
    {first, 6, Title::AxisFormat, format, 2, nullptr, -kCoordinateLimit, kCoordinateLimit, Value::Real, 0.0}

// Nine runs of six cover items 0 to 53 and three single runs cover 54 to 56, which gives the 57
// items of group 300. Item 20, for example, is the third entry of the block starting at 18.
const ItemRun kCoordinates[] = {
    COORDINATE_BLOCK(0, "%1机床坐标"),
    COORDINATE_BLOCK(6, "%1工件坐标"),
    COORDINATE_BLOCK(12, "%1 rtcp工件坐标"),
    COORDINATE_BLOCK(18, "%1 关节坐标"),
    COORDINATE_BLOCK(24, "%1 关节坐标偏置"),
    COORDINATE_BLOCK(30, "%1轴机床坐标(显示)"),
    COORDINATE_BLOCK(36, "%1轴工件坐标(显示)"),
    COORDINATE_BLOCK(42, "%1轴RTCP坐标(显示)"),
    COORDINATE_BLOCK(48, "%1轴暂停时编程坐标"),
    {54, 1, Title::Fixed, "欧拉角I", 2, nullptr, -kCoordinateLimit, kCoordinateLimit, Value::Real, 0.0},
    {55, 1, Title::Fixed, "欧拉角J", 2, nullptr, -kCoordinateLimit, kCoordinateLimit, Value::Real, 0.0},
    {56, 1, Title::Fixed, "欧拉角K", 2, nullptr, -kCoordinateLimit, kCoordinateLimit, Value::Real, 0.0},
};

#undef COORDINATE_BLOCK

// Groups 301 to 307 share this table, so an edit here reaches the current offset and G54 to G59
// together.
const ItemRun kWorkOffset[] = {
    {0, 6, Title::Axis, nullptr, 2, nullptr, -kCoordinateLimit, kCoordinateLimit, Value::Real, 0.0},
};

// Items 0 to 5 and 6 to 11 are separate shifts in the same axis order, so item 8 belongs to the
// same axis as item 2.
const ItemRun kFixedShifts[] = {
    {0, 6, Title::AxisFormat, "%1 4th-5th轴心偏置", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
    {6, 6, Title::AxisFormat, "%1 刀具偏置", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
};

const ItemRun kLocalShift[] = {
    {0, 6, Title::Axis, nullptr, 0, nullptr, 0.0, 0.0, Value::Real, 0.0},
};

// Serves groups 310 to 313, 353 and 354. The 16 here and the 16 in each of those rows have to
// change together.
const ItemRun kToolTable[] = {
    {0, 16, Title::ToolNumber, "%1号刀具:", 2, nullptr, 0.0, 0.0, Value::Real, 0.0},
};

const ItemRun kHomedFlags[] = {
    {0, 6, Title::AxisSuffix, "回机床零标志", 6, nullptr, 0.0, 0.0, Value::Bool, 0.0},
};

const ItemRun kReferencePoint[] = {
    {0, 6, Title::Axis, nullptr, 2, nullptr, -kReferenceLimit, kReferenceLimit, Value::Real, 0.0},
};

// Expands to two initializers, the array and its number of runs, so an added run is counted
// automatically. The items column is not derived from the runs.
#define RUNS(table) table, std::size(table)

// number, title, items, group value kind and value, record type, classify, special, runs
const GroupLayout kGroups[] = {
    {300, "%1号解释器坐标", 57, Value::Int, 1, 4, 1, Special::None, RUNS(kCoordinates)},
    {301, "%1号解释器当前工件坐标系零点偏置", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kWorkOffset)},
    {302, "%1号解释器G54零点偏置", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kWorkOffset)},
    {303, "%1号解释器G55坐标系零点偏置", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kWorkOffset)},
    {304, "%1号解释器G56坐标系零点偏置", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kWorkOffset)},
    {305, "%1号解释器G57坐标系零点偏置", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kWorkOffset)},
    {306, "%1号解释器G58坐标系零点偏置", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kWorkOffset)},
    {307, "%1号解释器G59坐标系零点偏置", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kWorkOffset)},
    {308, "%1号解释器坐标偏置", 12, Value::Int, 1, 4, 1, Special::None, RUNS(kFixedShifts)},
    {309, "%1号解释器G52偏置", 6, Value::Int, 1, 4, 1, Special::None, RUNS(kLocalShift)},
    {310, "%1号解释器刀具长度补偿值", 16, Value::Int, 1, 4, 1, Special::None, RUNS(kToolTable)},
    {311, "%1号解释器刀具长度磨损值", 16, Value::Int, 1, 4, 1, Special::None, RUNS(kToolTable)},
    {312, "%1号解释器刀具直径", 16, Value::Int, 1, 4, 1, Special::None, RUNS(kToolTable)},
    {313, "%1号解释器刀具直径磨损值", 16, Value::Int, 1, 4, 1, Special::None, RUNS(kToolTable)},
    {353, "%1号解释器刀具X轴偏置", 16, Value::Int, 1, 4, 1, Special::None, RUNS(kToolTable)},
    {354, "%1号解释器刀具Y轴偏置", 16, Value::Int, 1, 4, 1, Special::None, RUNS(kToolTable)},
    {314, "%1号解释器回机床零", 12, Value::Int, 1, 4, 1, Special::None, RUNS(kHomedFlags)},
    // The first of the reference-point groups; the others follow it.
    {315, "%1号解释器参考点%2", 6, Value::Int, 1, 4, 1, Special::ReferencePoints, RUNS(kReferencePoint)},
};

#undef RUNS

} // namespace

// The array has static storage, so its address stays valid while the program runs. Group numbers
// do not ascend throughout: 353 and 354 stand before 314.
GroupList coordinateGroups() { return {kGroups, std::size(kGroups)}; }

} // namespace machinegroups
