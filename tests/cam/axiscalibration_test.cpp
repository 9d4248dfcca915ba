/*
 * Makes probe samples from known calibration parameters, runs axisCalibBuiltin on them and checks
 * that the result describes the same machine. The data passes through systemParam: the fixture
 * writes the reference point and configuration, writeSamples fills the sample record, the builtin
 * writes the result record and result() reads it back. Helpers that touch the table hold
 * paramMutex and release it before the builtin runs. The equation solver and the statistics are
 * also tested directly, without the table.
 */
#include "cam/axiscalibration.h"

#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"

#include <gtest/gtest.h>

#include <cmath>

using vornvtest::setItem;

namespace {

constexpr int kResultItems = 47;
// Must agree with the probe settings written in SetUp: the samples are solved for this point,
// while the builtin takes its reference from the table.
const QVector3D kReference(0, 0, 20);

class AxisCalibrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        setItem(kCalibResultParam, kResultItems - 1, 0);
        // The reference point (0, 0, 20).
        setItem(kProbeSettingsParam, 2, -20.0);
        setItem(kProbeSettingsParam, 3, -20.0);
    }
    void TearDown() override { vornvtest::resetParamTable(); }

    static void setConfig(int config) { setItem(kMotionParam, 36, config); }

    // Samples that a model with parameters `truth` maps exactly onto the reference point: the
    // map is affine in the probed point for fixed angles, so four probes give it.
    static QVector<AxisCalibSampleStruct> writeSamples(int config, const AxisCalibParams &truth,
                                                       const QVector3D &reference,
                                                       const QVector<QPair<double, double>> &angles)
    {
        QVector<AxisCalibSampleStruct> written;
        AxisCalibMachine machine;
        machine.config = config;
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &p = systemParam[kCalibSampleParam];
        // The record is emptied first, because the samples are appended and those of an earlier
        // case would otherwise stay in front.
        p = SystemParamStruct();
        for (const auto &ab : angles) {
            const auto f = [&](const QVector3D &x) { return machineTransform(x, ab.first, ab.second, truth, machine); };
            // The image of the zero point is the constant part of the map. If f only added (0, 0,
            // 5), the columns below would be the unit axes and reference (0, 0, 20) would give the
            // probe (0, 0, 15).
            const QVector3D origin = f(QVector3D());
            QVector<QVector<double>> a(3, QVector<double>(3));
            const QVector3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            for (int c = 0; c < 3; ++c) {
                // Subtracting the constant part leaves column c of the matrix, the effect of one
                // unit along axis c.
                const QVector3D column = f(axes[c]) - origin;
                for (int r = 0; r < 3; ++r)
                    a[r][c] = column[r];
            }
            const QVector3D rhs = reference - origin;
            QVector<double> x;
            EXPECT_TRUE(solveLinearSystem(a, {rhs.x(), rhs.y(), rhs.z()}, x));
            // A sample is spread over five parallel lists: x in item, the angles as text in
            // itemtitle and itemdesc, y and z in itemmin and itemmax. Seventeen digits carry a
            // double through text unchanged. The returned copy holds the same samples for direct
            // evaluation.
            written.append({ab.first, ab.second, float(x[0]), float(x[1]), float(x[2])});
            p.item << x[0];
            p.itemtitle << QString::number(ab.first, 'g', 17);
            p.itemdesc << QString::number(ab.second, 'g', 17);
            p.itemmin << float(x[1]);
            p.itemmax << float(x[2]);
        }
        return written;
    }

    static QVariant result(int item)
    {
        // An index past the end yields a default value that reads as 0, so a short result record
        // does not stop a test.
        std::lock_guard<std::mutex> lock(paramMutex);
        return systemParam[kCalibResultParam].item.value(item);
    }
};

QVector<QPair<double, double>> angleGrid()
{
    QVector<QPair<double, double>> angles;
    for (double a : {-60.0, -30.0, 0.0, 30.0, 60.0})
        for (double b : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0})
            angles << qMakePair(a, b);
    return angles;  // 40 samples
}

} // namespace

TEST(AxisCalibSolve, SolvesWithPivotingAndRefusesSingularSystems)
{
    // The zero in the top left corner makes elimination without a row swap impossible. The
    // solution is (1, 2, 1): 2 * 2 + 1 = 5, 1 + 2 + 1 = 4 and 2 + 2 + 3 = 7.
    QVector<QVector<double>> a = {{0, 2, 1}, {1, 1, 1}, {2, 1, 3}};
    QVector<double> x;
    ASSERT_TRUE(solveLinearSystem(a, {5, 4, 7}, x));  // the first pivot is row 3
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 2.0, 1e-12);
    EXPECT_NEAR(x[2], 1.0, 1e-12);
    // Row 2 is twice row 1. The right side fits that, 2 being twice 1, so solutions exist but no
    // single one, and the solver must still refuse.
    QVector<QVector<double>> singular = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
    EXPECT_FALSE(solveLinearSystem(singular, {1, 2, 3}, x));
}

TEST_F(AxisCalibrationTest, NoRunsLeaveZerosAndDescribeBothModels)
{
    setConfig(0);
    setItem(kAxisAngleParam, 5, 0.5);  // p0 of the machine model
    writeSamples(0, AxisCalibParams{}, kReference, {{10, 0}, {20, 0}});
    // With zero runs nothing is fitted. The statistics blocks start at items 14 and 29, with the
    // rms at offset 3 and the worst sample at offset 11, hence 17, 25 and 32 below.
    EXPECT_EQ(axisCalibBuiltin(0, false), 0);
    for (int item : {0, 1, 11, 12, 13})
        EXPECT_EQ(result(item).toDouble(), 0.0) << item;
    EXPECT_NEAR(result(17).toDouble(), 0.0, 1e-5);  // the all-zero model fits these samples
    EXPECT_GT(result(32).toDouble(), 1e-3);        // the machine's p0 of 0.5 degrees does not
    EXPECT_GE(result(25).toInt(), 1);              // worst sample, 1-based
}

TEST(AxisCalibStatisticsTest, EqualLargestDeviationsReportTheEarlierSample)
{
    AxisCalibMachine machine;
    machine.config = 0;
    // The z values 1, 3 and -1 against a reference of 1 deviate by 0, 2 and -2. Samples 2 and 3
    // tie at length 2 and the earlier one is reported, counted from 1. The squares add up to 8 and
    // are divided by 9, not by the three samples.
    const AxisCalibStatistics s =
        evaluateAxisCalib({{0, 0, 0, 0, 1}, {0, 0, 0, 0, 3}, {0, 0, 0, 0, -1}}, AxisCalibParams{}, QVector3D(0, 0, 1),
                          machine);
    EXPECT_EQ(s.worstSample, 2);
    EXPECT_DOUBLE_EQ(s.largestLength, 2.0);
    EXPECT_FLOAT_EQ(s.largest[2], 2.0f);
    EXPECT_FLOAT_EQ(s.smallest[2], -2.0f);
    EXPECT_NEAR(s.rms, std::sqrt(8.0 / 9.0), 1e-12);
}

TEST_F(AxisCalibrationTest, EmptySampleTableGivesZeroStatistics)
{
    setConfig(10);
    EXPECT_EQ(axisCalibBuiltin(1, false), 0);
    // Both blocks must cope without samples: the rms is 0 instead of a division by zero, and -1
    // stands for no worst sample.
    for (int block : {14, 29}) {
        EXPECT_EQ(result(block + 3).toDouble(), 0.0) << block;
        EXPECT_EQ(result(block + 11).toInt(), -1) << block;
    }
}

TEST_F(AxisCalibrationTest, SynthesisedSamplesCalibrate)
{
    struct Case {
        int config;
        AxisCalibParams truth;
    } cases[] = {
        {0, {0.4, -0.3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2, -0.1, 0.3}},
        {10, {0.3, -0.2, 0.25, 0.1, 0.5, -0.4, 0.3, 0.2, -0.3, 0.1, 0.4, 0.1, -0.2, 0.15}},
    };
    for (const Case &c : cases) {
        // gtest runs SetUp once per test, so the loop calls it again to clear the results of the
        // previous case.
        SetUp();
        setConfig(c.config);
        writeSamples(c.config, c.truth, kReference, angleGrid());
        EXPECT_EQ(axisCalibBuiltin(20, false), 0);
        // The fit as a whole is judged by its rms; p0 is compared on its own and may be off by
        // 0.05.
        EXPECT_LT(result(17).toDouble(), 1e-3) << c.config;  // rms of the final model
        EXPECT_NEAR(result(0).toDouble(), c.truth[0], 0.05) << c.config;
    }
}

TEST_F(AxisCalibrationTest, HeadConfigurationsFoldP9IntoP10)
{
    setConfig(8);
    // Here p9 is 0.5 and p10 is 2.0. The result must have p9 = 0 and p10 near 1.5, which keeps p9
    // - p10 at -1.5.
    const AxisCalibParams truth{0.2, 0.1, -0.2, 0.1, 0, 0, 0, 0.3, -0.2, 0.5, 2.0, 0.1, 0.1, -0.1};
    const QVector<AxisCalibSampleStruct> samples = writeSamples(8, truth, kReference, angleGrid());
    axisCalibBuiltin(20, false);
    EXPECT_EQ(result(9).toDouble(), 0.0);
    EXPECT_LT(result(17).toDouble(), 1e-3);
    // Both forms give the same transform: p9 and p10 enter only as p9 - p10.
    AxisCalibParams folded{};
    for (int i = 0; i < 14; ++i)
        folded[i] = result(i).toDouble();
    AxisCalibMachine machine;
    machine.config = 8;
    // Evaluating the reported parameters afresh shows that the folded set itself fits the samples,
    // apart from the rms the builtin wrote.
    EXPECT_LT(evaluateAxisCalib(samples, folded, kReference, machine).rms, 1e-3);
    EXPECT_NEAR(folded[10], truth[10] - truth[9], 0.05);
}

TEST_F(AxisCalibrationTest, ShortTablesDoNotCrash)
{
    setConfig(0);
    {
        // The lists get different lengths and the probe settings none at all, so the builtin has
        // to check each index. The lock ends with the block, before the builtin runs.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kCalibResultParam].item.resize(5);
        SystemParamStruct &samples = systemParam[kCalibSampleParam];
        samples.item = {1.0, 2.0, 3.0};
        samples.itemtitle = {QStringLiteral("10"), QStringLiteral("x")};  // "x" reads as angle 0
        samples.itemdesc = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
        samples.itemmin = {0, 0, 0};
        samples.itemmax = {0};  // only one sample is present in all five lists
        systemParam[kProbeSettingsParam] = SystemParamStruct();
    }
    EXPECT_EQ(axisCalibBuiltin(1, true), 0);
    std::lock_guard<std::mutex> lock(paramMutex);
    // Results that do not fit are dropped; the builtin must not enlarge the record.
    EXPECT_EQ(systemParam[kCalibResultParam].item.size(), 5);
}
