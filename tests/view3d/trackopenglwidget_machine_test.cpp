// The built-in machine drawn through the draw recorder: the table side, the head side, the
// spindle head with the tool setter and the tool changers, in the three switch sets. Each
// drawing step is called on its own with the identity as scene matrix, so the recorded
// matrices are the chains themselves.
#include "framefixture.h"
#include "view3d/machinepose.h"
#include "view3d/viewbuildswitches.h"

#include <QOpenGLShaderProgram>
#include <cmath>
#include <functional>

using namespace machinepose;
using viewtest::setUpGroup;

namespace {

// The recorded matrices are float products with lengths in the hundreds, so rounding errors call
// for a wider margin than a unit-size comparison would.
constexpr float kTolerance = 2e-3f;

// Maps one model point and compares where it lands. This suits cases in which the place matters
// and not how the chain was built up.
void expectMaps(const DrawRecord &record, const QVector3D &point, const QVector3D &expected, const std::string &what)
{
    const QVector3D got = record.matrix.map(point);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], expected[k], kTolerance) << what << ", component " << k;
}

// Compares all sixteen entries, so scale and turn are checked as well as place. Qt stores them by
// column: entries 12 to 14 are the translation.
void expectMatrix(const DrawRecord &record, const QMatrix4x4 &expected, const std::string &what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(record.matrix.constData()[i], expected.constData()[i], kTolerance) << what << ", entry " << i;
}

// Length of the image of the unit vector along `axis`.
float stretch(const DrawRecord &record, const QVector3D &axis)
{
    // Subtracting the image of the origin removes the translation, which leaves the scale along
    // the axis.
    return (record.matrix.map(axis) - record.matrix.map(QVector3D())).length();
}

// Pointers to the shared sets, so a loop can install them in turn and read from the same object
// which result to expect.
const ViewBuildSwitches *const kAllSets[] = {&ViewBuildSwitches::full, &ViewBuildSwitches::tool,
                                             &ViewBuildSwitches::operator_};

// Runs single drawing steps of the machine instead of whole frames. A test stores parameters,
// calls table(), spindle(), arm() or links(), then filters the recorded draws by model with of().
// Parameters keep their values from one step to the next within a test, so later cases build on
// earlier stores.
class MachineDrawing : public viewtest::FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // A skip in the base class returns only from the base SetUp, so this one has to stop by
        // itself before it touches the parameters.
        if (IsSkipped())
            return;
        // Ten zero items each give the tool and spindle tables room for the indices used below,
        // and a test overwrites just the ones it needs.
        for (int number = 310; number <= 313; ++number)
            setUpGroup(number, 10, 0.0);
        setUpGroup(353, 10, 0.0);
        setUpGroup(354, 10, 0.0);
        setUpGroup(901, 3, 0);
    }

    // One drawing step with the identity as scene matrix; the recorder holds its draws.
    QVector<DrawRecord> draw(const std::function<void()> &step)
    {
        // Clearing first makes the recording hold this step alone. The parameters are captured
        // after that, so values stored before the call are seen by the step and values stored
        // later need another call.
        recorder.clear();
        view.makeCurrent();
        view.frameParams = FrameParams::capture();
        view.modelProgram->bind();
        step();
        view.modelProgram->release();
        view.doneCurrent();
        // The returned list is a copy, so a test can keep it, or append to it, while further steps
        // refill the recorder.
        return recorder.records;
    }
    QVector<DrawRecord> table()
    {
        return draw([this] { view.drawTableParts(QMatrix4x4()); });
    }
    QVector<DrawRecord> spindle(bool picking = false, bool selected = false)
    {
        return draw([&] { view.drawSpindleHead(QMatrix4x4(), picking, selected); });
    }
    QVector<DrawRecord> arm(bool picking = false, bool selected = false)
    {
        return draw([&] { view.drawArmAndTool(QMatrix4x4(), picking, selected); });
    }
    QVector<DrawRecord> links(bool picking = false, bool selected = false)
    {
        return draw([&] { view.drawRotaryLinks(QMatrix4x4(), picking, selected); });
    }
    // Looks at the recorder and not at a returned list, so it reflects the latest step; read it
    // before calling the next one.
    QVector<DrawRecord> of(const Model *model) const { return recorder.ofModel(model); }

    // Six different sizes, so that a chain which picks the wrong diameter or length gives a wrong
    // number instead of passing by chance.
    void setTableSizes()
    {
        ParamHandle(331, 8).store(50.0);   // dX
        ParamHandle(331, 9).store(100.0);  // lX
        ParamHandle(331, 10).store(30.0);  // dY
        ParamHandle(331, 11).store(80.0);  // lY
        ParamHandle(331, 12).store(200.0); // dC
        ParamHandle(331, 13).store(40.0);  // hC
    }
};

} // namespace

// ---- Table side ----

TEST_F(MachineDrawing, SingleXTableTurnsItsDiskButNotItsSupport)
{
    setTableSizes();
    // The table turns against the axis value: 90 degrees shows as Rx(-90), because the part moves
    // and the tool stands still.
    ParamHandle(300, 3).store(90.0);
    table();
    ASSERT_EQ(of(view.supportModel).size(), 1);
    ASSERT_EQ(of(view.diskModel).size(), 1);
    // The support sits 2.5 beyond the length of 100 and the disk 5 beyond it, hence -102.5 and
    // -105. The disk is also stretched to 105 to fill its gap.
    expectMatrix(of(view.supportModel)[0], T(-102.5, 0, 0) * S(100, 50, 50), "support");
    expectMatrix(of(view.diskModel)[0], Rx(-90) * T(-105, 0, 0) * S(105, 50, 50), "disk");
    // The point scales to (0, 50, 0), moves to x -105 and then swings from +Y to -Z. This pins the
    // sign of the turn, which the size checks alone would miss.
    expectMaps(of(view.diskModel)[0], QVector3D(0, 1, 0), QVector3D(-105, 0, -50), "the disk turns by -90 about X");
    EXPECT_EQ(of(view.supportModel)[0].colour, QVector3D(0, 0, 0.8f));
    EXPECT_EQ(of(view.diskModel)[0].colour, QVector3D(0.125f, 0.4f, 0.5f));
    EXPECT_EQ(of(view.cylinderModel).size(), 3) << "one axis triad";
    // The triad measures 0.1 x 50 = 5 and its shaft takes 0.8 of that.
    EXPECT_NEAR(stretch(of(view.cylinderModel)[0], QVector3D(0, 0, 1)), 5.0f * 0.8f, kTolerance) << "triad at 0.1 dX";
}

TEST_F(MachineDrawing, TailstockAndPlateOfTheSingleAndDoubleTables)
{
    // The rows with -20 separate the two conditions: configuration 0 draws a tailstock for e > 0,
    // while 14 and 15 draw it for e other than 0. The plate needs its flag in configurations 0 and
    // 2 but not in 14 to 17.
    setTableSizes();
    const struct {
        const char *name;
        int cfg;
        double e;
        bool plateFlag;
        int supports, disks, plates;
    } rows[] = {
        {"cfg 0, no tailstock", 0, 0, false, 1, 1, 0},
        {"cfg 0, tailstock 20", 0, 20, false, 2, 2, 0},
        {"cfg 0, tailstock 20 with the plate", 0, 20, true, 2, 2, 1},
        {"cfg 0, tailstock -20: the test is e > 0", 0, -20, true, 1, 1, 0},
        {"cfg 14, tailstock -20: the test is e != 0, plate without the flag", 14, -20, false, 2, 2, 1},
        {"cfg 16, tailstock 20", 16, 20, false, 2, 3, 1},
        {"cfg 2, tailstock 20 with the plate", 2, 20, true, 2, 2, 1},
        {"cfg 15, tailstock -20", 15, -20, false, 2, 2, 1},
        {"cfg 17, tailstock 20", 17, 20, false, 2, 3, 1},
    };
    for (const auto &row : rows) {
        ParamHandle(330, 36).store(row.cfg);
        ParamHandle(331, 14).store(row.e);
        ParamHandle(331, 16).store(row.plateFlag);
        table();
        EXPECT_EQ(of(view.supportModel).size(), row.supports) << row.name;
        EXPECT_EQ(of(view.diskModel).size(), row.disks) << row.name;
        EXPECT_EQ(of(view.tableModel).size(), row.plates) << row.name;
    }
    // The plate of cfg 0 sits at e / 2 along X and is stretched by e along its own axis.
    ParamHandle(330, 36).store(0);
    ParamHandle(331, 14).store(20.0);
    ParamHandle(331, 16).store(true);
    table();
    const DrawRecord plate = of(view.tableModel)[0];
    // With e = 20 the origin lands at 10 and the model's unit Z at 10 + 20 = 30, so the plate's
    // own Z has been turned onto X and stretched by e.
    expectMaps(plate, QVector3D(), QVector3D(10, 0, 0), "plate origin");
    expectMaps(plate, QVector3D(0, 0, 1), QVector3D(30, 0, 0), "plate length axis");
}

TEST_F(MachineDrawing, TableSideRecipesOfTheOtherConfigurations)
{
    setTableSizes();
    // The angles and offsets are all different, so a swapped axis or a missing term in a chain
    // changes the expected matrix.
    ParamHandle(300, 4).store(20.0);   // B
    ParamHandle(300, 5).store(50.0);   // C
    ParamHandle(361, 3).store(5.0);    // f3
    ParamHandle(361, 4).store(7.0);    // f4
    for (int k = 0; k < 3; ++k)
        ParamHandle(330, 40 + k).store(10.0 * (k + 1));

    // cfg 4 sizes its triad by dX although its models use dY and lY.
    ParamHandle(330, 36).store(4);
    table();
    // The disk runs along Y by 80 + 5 = 85; Rz(90) turns the X-directed mesh that way before the
    // shift. The triad keeps the length 0.1 x 50 x 0.8 = 4, where dY would have given 2.4.
    expectMatrix(of(view.diskModel)[0], Ry(0) * T(0, -85, 0) * Rz(90) * S(85, 30, 30), "cfg 4 disk");
    EXPECT_NEAR(stretch(of(view.cylinderModel)[0], QVector3D(0, 0, 1)), 5.0f * 0.8f, kTolerance);

    // cfg 8 and 9 differ in the support's cross scale and the plate's turn.
    ParamHandle(330, 36).store(8);
    table();
    // The cross scales are dC = 200 and 1.5 dC = 300, exchanged between the two configurations,
    // and the height is 3 x 40 = 120.
    expectMatrix(of(view.supportcModel)[0], T(0, 0, -40) * S(200, 300, 120), "cfg 8 support");
    expectMatrix(of(view.platcModel)[0], Rz(-50) * Rz(-90) * S(200, 200, 40), "cfg 8 plate");
    EXPECT_EQ(of(view.platcModel)[0].colour, QVector3D(0, 0.5f, 0));
    ParamHandle(330, 36).store(9);
    table();
    expectMatrix(of(view.supportcModel)[0], T(0, 0, -40) * S(300, 200, 120), "cfg 9 support");
    expectMatrix(of(view.platcModel)[0], Rz(-50) * Rz(-180) * S(200, 200, 40), "cfg 9 plate");

    // cfg 18: no support; the disk is offset by o without the 5th-axis angles, the plate has
    // the angles but no offset.
    ParamHandle(330, 36).store(18);
    table();
    EXPECT_TRUE(of(view.supportModel).isEmpty());
    expectMatrix(of(view.diskModel)[0], Rz(-50) * T(10, 20, 30) * Rx(0) * T(-105, 0, 0) * S(105, 50, 50), "cfg 18 disk");
    expectMatrix(of(view.platcModel)[0], Rz(-50) * Ry(7) * Rx(5) * Rz(-180) * S(200, 200, 40), "cfg 18 plate");
    EXPECT_EQ(of(view.platcModel)[0].colour, QVector3D(0, 0.4f, 0));

    // cfg 16's second table: a Y disk behind T(o) and the 5th-axis group.
    ParamHandle(330, 36).store(16);
    ParamHandle(331, 14).store(0.0);
    table();
    ASSERT_EQ(of(view.diskModel).size(), 2);
    expectMatrix(of(view.diskModel)[1],
                 Rx(0) * T(10, 20, 30) * Rz(7) * Rx(5) * Ry(-20) * T(0, -80, 0) * Rz(90) * Rx(90) * S(80, 60, 60),
                 "cfg 16 second disk");
    EXPECT_EQ(of(view.diskModel)[1].colour, QVector3D(0.5f, 0.5f, 0));
}

TEST_F(MachineDrawing, TableSideOffsetsAndUnits)
{
    setTableSizes();
    // The placement c sums values from different items: 1 comes from the axis-centre offset along
    // X, 2 from the tool offset along Y.
    ParamHandle(308, 0).store(1.0);    // axis-centre offset X
    ParamHandle(308, 7).store(2.0);    // tool offset Y
    table();
    expectMaps(of(view.supportModel)[0], QVector3D(), QVector3D(1 - 102.5f, 2, 0), "table side placed at c");

    ParamHandle(330, 8).store(true);   // inch: only the gaps change
    table();
    // The gaps become 2.5 / 25.4 and 5 / 25.4, while 100 and 50 are taken as they are, being
    // parameters already in the active unit.
    expectMatrix(of(view.supportModel)[0], T(1, 2, 0) * T(-100 - 2.5 / 25.4, 0, 0) * S(100, 50, 50), "inch gaps");
    expectMatrix(of(view.diskModel)[0], T(1, 2, 0) * T(-100 - 5 / 25.4, 0, 0) * S(100 + 5 / 25.4, 50, 50), "inch disk");
}

TEST_F(MachineDrawing, TableSideTransparencyAndHiding)
{
    setTableSizes();
    // Configuration 14 draws two tables with triads between blended parts, so blending has to be
    // switched off for a triad and on again afterwards. Depth writing goes the opposite way, so a
    // transparent part does not hide what is drawn behind it later.
    ParamHandle(330, 36).store(14);
    ParamHandle(331, 15).store(true);
    table();
    for (const DrawRecord &record : recorder.records) {
        const bool triad = record.model == view.cylinderModel || record.model == view.coneModel;
        EXPECT_EQ(record.blend, !triad) << record.name.toStdString() << ": the triads are opaque";
        EXPECT_EQ(record.depthWrite, triad);
    }
    EXPECT_TRUE(of(view.platcModel)[0].blend) << "blending again for the second table";

    ParamHandle(331, 29).store(true);
    EXPECT_TRUE(table().isEmpty()) << "item 29 hides the table side, item 15 notwithstanding";

    ParamHandle(331, 29).store(false);
    // These configurations put nothing on the table side; 19 and -3 check that values outside the
    // handled ones also end in no draw.
    for (int cfg : {1, 3, 5, 10, 11, 12, 13, 19, -3}) {
        ParamHandle(330, 36).store(cfg);
        EXPECT_TRUE(table().isEmpty()) << "cfg " << cfg;
    }
}

// ---- Head side ----

TEST_F(MachineDrawing, SwingHeadTurnsAboutTheHeadOrigin)
{
    // P, J and C place the pivot at (10, 5, 3), one per coordinate, and the head then swings by A
    // about that point.
    ParamHandle(330, 36).store(1);
    ParamHandle(330, 37).store(120.0);
    ParamHandle(300, 3).store(30.0);
    ParamHandle(300, 6).store(10.0);   // P
    ParamHandle(300, 25).store(5.0);   // J
    ParamHandle(308, 2).store(3.0);    // C
    setUpGroup(310, 10, 80.0);
    setUpGroup(312, 10, 6.352);
    ParamHandle(324, 7).store(1);
    ParamHandle(324, 10).store(80.0);  // Lz
    arm();
    const QMatrix4x4 head = T(10, 5, 3) * Rx(30);
    ASSERT_EQ(of(view.armModel).size(), 1);
    // The tip lies 120 + 80 = 200 below the pivot. The arm goes down by that and back up by the
    // same amount, so it hangs at the pivot, stretched from its mesh length of 90 to 120.
    expectMatrix(of(view.armModel)[0], head * T(0, 0, -200) * T(0, 0, 200) * S(1, 1, 120.0 / 90), "arm");
    ASSERT_EQ(of(view.quillettoolModel).size(), 1);
    // The tool stays at the tip. Its diameter is 2 x 3.176 and its length 2 x 40, hence the factor
    // of 2 on each axis.
    expectMatrix(of(view.quillettoolModel)[0], head * T(0, 0, -200) * S(2, 2, 2), "tool 6.352 x 80 scales by 2");
    EXPECT_EQ(of(view.armModel)[0].colour, QVector3D(0.9f, 0, 0.92f));

    links();
    ASSERT_EQ(of(view.diskModel).size(), 2);
    expectMatrix(of(view.diskModel)[0], head * T(20, 0, 0) * S(5, 40, 40), "joint disk");
    expectMatrix(of(view.diskModel)[1], head * T(-25, 0, 0) * S(5, 40, 40), "joint disk");
    EXPECT_EQ(of(view.cylinderModel).size(), 3) << "shafts of s50..s52";

    // Configuration 3 swings about Y instead of X. B was not set, so what changes in the arm's
    // matrix is the quarter turn of the mesh.
    ParamHandle(330, 36).store(3);
    arm();
    expectMatrix(of(view.armModel)[0], T(10, 5, 3) * Ry(0) * S(1, 1, 120.0 / 90) * Rz(90), "cfg 3 arm turned");
}

TEST_F(MachineDrawing, HeadColoursAndThePickIndex)
{
    ParamHandle(330, 36).store(10);
    ParamHandle(330, 37).store(120.0);
    ParamHandle(324, 7).store(1);
    // Both flags are tried together because picking has to win: the index colour must not be
    // replaced by the red of a selected head, or the pick would be read wrongly.
    for (bool picking : {true, false}) {
        for (bool selected : {true, false}) {
            QVector<DrawRecord> records = arm(picking, selected);
            records += links(picking, selected);
            records += spindle(picking, selected);
            const QVector3D expected = picking ? QVector3D(4 / 255.0f, 0, 0) : QVector3D(0.8f, 0, 0);
            // With neither flag the parts have different colours, which are checked one by one
            // after the loop.
            if (!picking && !selected)
                continue;
            for (const DrawRecord &record : records) {
                // The tool setter is recorded with the spindle head but has a colour of its own,
                // so it is left out.
                if (record.model != view.toolSetterModel) {
                    EXPECT_EQ(record.colour, expected) << record.name.toStdString() << " picking " << picking;
                }
            }
        }
    }
    links();
    const QVector<DrawRecord> disks = of(view.diskModel);
    ASSERT_EQ(disks.size(), 3);
    EXPECT_EQ(disks[0].colour, QVector3D(0.6f, 0.6f, 0.6f));
    EXPECT_EQ(disks[2].colour, QVector3D(1, 1, 0)) << "the second joint disk of cfg 10 shows the last shaft's colour";
    const QVector<DrawRecord> shafts = of(view.cylinderModel);
    ASSERT_EQ(shafts.size(), 6);
    EXPECT_EQ(shafts[0].colour, QVector3D(0.25f, 0.8f, 1)) << "X pattern starts along X";
    EXPECT_EQ(shafts[1].colour, QVector3D(0, 0.8f, 0));

    ParamHandle(330, 36).store(12);
    links();
    EXPECT_EQ(of(view.cylinderModel)[0].colour, QVector3D(0.6f, 0.6f, 0.6f)) << "a Z pattern starts grey";
}

TEST_F(MachineDrawing, SecondGroupsOfCfg13)
{
    ParamHandle(330, 36).store(13);
    ParamHandle(330, 37).store(120.0);
    ParamHandle(361, 3).store(5.0);    // f3
    ParamHandle(361, 5).store(2.0);    // t5
    for (int k = 0; k < 3; ++k)
        ParamHandle(330, 40 + k).store(10.0);
    arm();
    // The first group turns by -t5 = -2, and the terms in B and C are 0 but stay in the chain to
    // show its order.
    const QMatrix4x4 first = Ry(0) * Rx(-2) * Rz(0);
    // The arm's second group gives 2 - 5 = -3 degrees, whereas the links use the plain -5 below.
    expectMatrix(of(view.armModel)[0], first * T(10, 10, 10) * Rz(0) * Rx(2 - 5) * Ry(0) * T(0, 0, -120)
                                           * T(0, 0, 120) * S(1, 1, 120.0 / 90) * Rz(90),
                 "the arm turns by t5 - f3");
    links();
    const QVector<DrawRecord> disks = of(view.diskModel);
    ASSERT_EQ(disks.size(), 1);
    expectMatrix(disks[0], first * T(10, 11, 10) * Rz(0) * Rx(-5) * Ry(0) * Rz(90) * S(6, 40, 40),
                 "the links turn by -f3");
    ASSERT_EQ(of(view.linkagecModel).size(), 1);
    // The linkage is stretched by |r| / 40, here 10 / 40 = 0.25.
    expectMatrix(of(view.linkagecModel)[0], first * S(1, 1, 10.0 / 40) * S(1, 1, 1) * Rz(90), "linkage");
}

TEST_F(MachineDrawing, HiddenMachineKeepsModelSizesButNotShaftOffsets)
{
    // The same lengths, 240 and 80, scale the carrier by 2 and by a further 2 along Z when the
    // machine is shown. A whole frame skips these steps under item 18; called directly, they run
    // and show which sizes still follow the parameters.
    ParamHandle(330, 36).store(10);
    ParamHandle(330, 37).store(240.0);
    ParamHandle(330, 42).store(80.0);
    ParamHandle(330, 52).store(30.0);
    ParamHandle(331, 18).store(true);
    arm();
    // The arm keeps its place, 80 + 30 = 110 up, but loses the stretch from its length of 240.
    expectMatrix(of(view.armModel)[0], T(0, 0, 80 + 30) * Rz(90), "arm at model size");
    links();
    expectMatrix(of(view.linkageModel)[0], S(1, 1, 2), "linkage keeps only the |r| / 40 stretch");
    expectMatrix(of(view.diskModel)[0], T(70, 0, 0), "joint disk at model size, still placed by Ls");
    const QVector<DrawRecord> shafts = of(view.cylinderModel);
    ASSERT_EQ(shafts.size(), 6);
    expectMatrix(shafts[1], T(0, 0, 80) * Rx(180) * S(3, 3, 80), "shafts follow #330 item 42");
    expectMatrix(shafts[4], T(0, 0, 80) * T(0, 0, 30) * Rx(180) * S(3, 3, 30), "and item 52");
    spindle();
    expectMatrix(of(view.carrierabModel)[0], Rz(90), "carrier at model size");
}

TEST_F(MachineDrawing, ArmAndToolInEachSwitchSet)
{
    ParamHandle(330, 36).store(1);
    ParamHandle(330, 37).store(100.0);
    for (const ViewBuildSwitches *set : kAllSets) {
        viewtest::SwitchSet installed(*set);
        arm();
        // The arm mesh is taken as 90 long with the mesh tool and 120 long without it, so a length
        // of 100 gives about 1.11 or 0.83. The cone belongs to the tool built from primitives and
        // is absent whenever the mesh tool is used.
        const float divisor = set->toolMesh ? 90.0f : 120.0f;
        EXPECT_NEAR(stretch(of(view.armModel)[0], QVector3D(0, 0, 1)), 100.0f / divisor, kTolerance) << set->name;
        EXPECT_EQ(of(view.coneModel).isEmpty(), set->toolMesh) << set->name;
        EXPECT_TRUE(of(view.quillettoolModel).isEmpty()) << set->name << ": tool 0 has no mesh tool";
    }
}

TEST_F(MachineDrawing, OperatorToolIsBuiltFromPrimitives)
{
    viewtest::SwitchSet installed(ViewBuildSwitches::operator_);
    ParamHandle(330, 36).store(1);
    // The total lengths are 5, 20, 60 and 100, which covers the three forms of the tool: cone
    // alone up to 7, cone and shank up to 40, and a holder on top beyond that.
    const struct {
        double arm, lz;
        int cylinders;
    } rows[] = {{5, 0, 0}, {0, 20, 1}, {60, 0, 2}, {100, 0, 2}};
    for (const auto &row : rows) {
        ParamHandle(330, 37).store(row.arm);
        ParamHandle(324, 10).store(row.lz);
        arm();
        const double l = row.arm + row.lz;
        // The nose is the tip at -l, and the parts are stacked upwards from there.
        const QMatrix4x4 nose = T(0, 0, -l);
        ASSERT_EQ(of(view.coneModel).size(), 1) << l;
        const QVector<DrawRecord> cylinders = of(view.cylinderModel);
        ASSERT_EQ(cylinders.size(), row.cylinders) << l;
        EXPECT_EQ(of(view.coneModel)[0].colour, QVector3D(0.8f, 0.8f, 0.8f));
        if (l <= 7) {
            // A tool of 7 or less is all cone, so its height is l and not the fixed 7.
            expectMatrix(of(view.coneModel)[0], nose * T(0, 0, l) * Rx(180) * S(1.5625, 1.5625, l), "cone only");
            continue;
        }
        expectMatrix(of(view.coneModel)[0], nose * T(0, 0, 7) * Rx(180) * S(1.5625, 1.5625, 7), "cone 7");
        if (l <= 40) {
            expectMatrix(cylinders[0], nose * T(0, 0, l) * Rx(180) * S(1.5625, 1.5625, l - 7), "shank");
            continue;
        }
        // A shank of full length covers 7 to 40, which is 33. The holder takes the rest: for l =
        // 60 that is 20, at radius scale 3.
        expectMatrix(cylinders[0], nose * T(0, 0, 40) * Rx(180) * S(1.5625, 1.5625, 33), "shank 33");
        expectMatrix(cylinders[1], nose * T(0, 0, l) * Rx(180) * S(3, 3, l - 40), "holder");
    }
}

// ---- Spindle head, tool setter, tool changers ----

TEST_F(MachineDrawing, PairRackPocketsBesideTheDisplayedY)
{
    setUpGroup(505, 4, 0.0);
    // The list holds X and Z pairs, so four values make two pockets; Y is not stored but follows
    // the displayed Y.
    const double list[] = {100, -50, 130, -50};
    for (int i = 0; i < 4; ++i)
        ParamHandle(505, i).store(list[i]);
    ParamHandle(901, 0).store(2);
    ParamHandle(901, 1).store(2);
    ParamHandle(331, 36).store(2.0);   // k
    ParamHandle(300, 31).store(7.0);   // displayed Y
    for (const ViewBuildSwitches *set : kAllSets) {
        viewtest::SwitchSet installed(*set);
        spindle();
        const QVector<DrawRecord> clips = of(view.clipModel);
        ASSERT_EQ(clips.size(), 2) << set->name;
        // In the set without the mesh tool the clip is shifted by 20 within its pocket, so the
        // model point at z -20 is the one that lands on the pocket itself.
        const QVector3D clipPlace = set->toolMesh ? QVector3D() : QVector3D(0, 0, -20);
        // Y is the displayed 7 plus 20 x 2 = 47.
        expectMaps(clips[0], clipPlace, QVector3D(100, 47, -50), "pocket 1 at Y + 20 k");
        expectMaps(clips[1], clipPlace, QVector3D(130, 47, -50), "pocket 2");
        EXPECT_EQ(clips[0].colour, QVector3D(0.8f, 0.8f, 0.8f));
        EXPECT_EQ(of(view.hiltModel).size(), 1) << set->name << ": the active pocket shows only its clip";
    }

    {
        // The structure is written directly, so the lock is needed, and the block ends it before
        // the next step captures the parameters. The two values move the pocket to the minus side
        // and turn it by 180 degrees.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[505].channel = 1;
        systemParam[505].version = 1;
    }
    ParamHandle(330, 8).store(true);  // inch
    spindle();
    // In inch the spacing is 2 x 20 / 25.4, about 1.57, so the pocket sits near y 5.43. The mesh
    // shrinks by the same 25.4.
    expectMatrix(of(view.clipModel)[0], T(100, 7 - 2 * 20 / 25.4, -50) * Rz(180) * S(1.9, 1.9, 2) * S(1 / 25.4),
                 "inch spacing 20 / 25.4 on the minus side, turned");
    {
        viewtest::SwitchSet installed(ViewBuildSwitches::operator_);
        spindle();
        expectMatrix(of(view.clipModel)[0],
                     T(100, 7 - 40, -50) * Rz(180) * S(1.9, 1.9, 2) * S(1 / 25.4) * T(0, 0, 20),
                     "the operator build keeps 20 k and shrinks the pocket as a whole");
        // The tool lacks the clip's shift of 20, so the two meshes have different innermost terms
        // in the same pocket.
        expectMatrix(of(view.toolModel)[0], T(100, 7 - 40, -50) * Rz(180) * S(1.9, 1.9, 2) * S(1 / 25.4),
                     "tool mesh included");
    }
}

TEST_F(MachineDrawing, TripleRackTakesWholePocketsAndItsParkedTools)
{
    // A pocket takes three items here, so the seventh has no partners and must be dropped, not
    // read as the start of a third pocket.
    setUpGroup(508, 7, 10.0);
    ParamHandle(901, 0).store(3);
    ParamHandle(331, 36).store(1.0);
    setUpGroup(310, 3, 50.0);
    setUpGroup(312, 3, 3.176);
    spindle();
    EXPECT_EQ(of(view.clipModel).size(), 2) << "7 items give 2 pockets";
    EXPECT_EQ(of(view.quillettoolModel).size(), 2);

    // #511 names the tools parked from item 11 on: 0 names none, 9 is beyond the tables.
    setUpGroup(511, 13, 0);
    // The tables hold three tools, so 3 is the last valid number and 9 falls outside.
    ParamHandle(511, 11).store(3);
    ParamHandle(511, 12).store(9);
    spindle();
    ASSERT_EQ(of(view.quillettoolModel).size(), 1);
    EXPECT_EQ(of(view.hiltModel).size(), 1) << "a tool beyond the tables draws the pocket without holder and tool";
    EXPECT_EQ(of(view.clipModel).size(), 2);
}

TEST_F(MachineDrawing, ToolSetterSitsLowerOnSwingHeads)
{
    // On a swing head the setter drops by the arm less item 52, 300 - 50 = 250, so from -10 it
    // ends at -260.
    ParamHandle(330, 36).store(1);
    ParamHandle(330, 37).store(300.0);
    ParamHandle(330, 52).store(50.0);
    ParamHandle(331, 44).store(-10.0);
    for (const ViewBuildSwitches *set : kAllSets) {
        viewtest::SwitchSet installed(*set);
        spindle();
        if (!set->toolSetter) {
            EXPECT_TRUE(view.toolSetterModel == nullptr || of(view.toolSetterModel).isEmpty()) << set->name;
            continue;
        }
        if (!view.toolSetterModel)
            continue;  // loaded only when the view was set up under a tool-setter set
        ASSERT_EQ(of(view.toolSetterModel).size(), 1) << set->name;
        expectMaps(of(view.toolSetterModel)[0], QVector3D(), QVector3D(0, 0, -260), "250 lower than item 44");
        EXPECT_EQ(of(view.toolSetterModel)[0].colour, QVector3D(0.8f, 0.8f, 0));
    }
}

TEST_F(MachineDrawing, CarrierByConfigurationAndColour)
{
    ParamHandle(330, 36).store(10);
    ParamHandle(330, 37).store(240.0);
    ParamHandle(330, 42).store(80.0);
    spindle(true);
    ASSERT_EQ(of(view.carrierabModel).size(), 1);
    // 240 / 120 = 2 scales the whole carrier and 80 / 40 = 2 stretches it again along Z, which
    // makes 4 in that direction.
    expectMatrix(of(view.carrierabModel)[0], S(2) * S(1, 1, 2) * Rz(90), "Ls / 120 and |r| / 40, turned");
    EXPECT_EQ(of(view.carrierabModel)[0].colour, QVector3D(4 / 255.0f, 0, 0)) << "picks the head";

    // Drawing the rack replaces the colour in use, so the carrier after it is grey even in a
    // picking pass. The list of 0 items shows that this depends on the changer kind and not on a
    // pocket being drawn.
    ParamHandle(901, 0).store(2);
    setUpGroup(505, 0, 0.0);
    spindle(true);
    EXPECT_EQ(of(view.carrierabModel)[0].colour, QVector3D(0.8f, 0.8f, 0.8f)) << "grey after a rack, also an empty one";

    ParamHandle(330, 36).store(12);
    spindle();
    EXPECT_EQ(of(view.carriercModel).size(), 1);
    ParamHandle(330, 36).store(5);
    spindle();
    ASSERT_EQ(of(view.carrierModel).size(), 1);
    expectMatrix(of(view.carrierModel)[0], S(2) * Rz(90), "cfg 5 turned");
}

TEST_F(MachineDrawing, SingleSpindleTurnsToTheToolAxis)
{
    // Axis 0 is X and item 54 reverses it. The turn is wrapped in shifts of 40, the length
    // compensation, so it pivots about the tip at z -40, which stays in place.
    ParamHandle(330, 53).store(0);
    ParamHandle(330, 54).store(true);  // X negative
    ParamHandle(331, 36).store(1.0);
    ParamHandle(324, 10).store(40.0);
    spindle();
    ASSERT_EQ(of(view.spindleModel).size(), 1);
    expectMatrix(of(view.spindleModel)[0], T(0, 0, -40) * Ry(-90) * T(0, 0, 40), "X negative: -90 about Y");
    EXPECT_EQ(of(view.spindleModel)[0].colour, QVector3D(0.8f, 0.4f, 0.2f));
    EXPECT_TRUE(of(view.quillettoolModel).isEmpty()) << "T = 0: no tool in the full build";

    ParamHandle(330, 8).store(true);
    spindle();
    // The inch factor stands last and so shrinks the mesh before it is shifted; the pivot at 40 is
    // not scaled.
    expectMatrix(of(view.spindleModel)[0], T(0, 0, -40) * Ry(-90) * T(0, 0, 40) * S(1 / 25.4), "inch shrinks it");
}

TEST_F(MachineDrawing, SingleSpindleToolInEachSwitchSet)
{
    ParamHandle(330, 53).store(2);     // Z positive
    ParamHandle(331, 36).store(2.0);
    ParamHandle(324, 10).store(40.0);
    for (const ViewBuildSwitches *set : kAllSets) {
        viewtest::SwitchSet installed(*set);
        // Tool 0 means no tool. The mesh set then draws nothing, while the other sets fall back to
        // a fixed tool scaled by k.
        ParamHandle(324, 7).store(0);
        spindle();
        if (set->toolMesh) {
            EXPECT_TRUE(of(view.toolModel).isEmpty()) << set->name;
        } else {
            ASSERT_EQ(of(view.toolModel).size(), 1) << set->name << ": T = 0 draws the fixed tool mesh";
            expectMatrix(of(view.toolModel)[0], T(0, 0, -40) * S(2), "scaled by k");
        }
        ParamHandle(324, 7).store(2);
        // Tool numbers count from 1, so tool 2 reads item 1. The diameter ratio 6.352 / 3.176 = 2
        // sets the width in all sets; they differ only along Z, with 1 against 2.
        ParamHandle(312, 1).store(6.352);
        spindle();
        ASSERT_EQ(of(view.quillettoolModel).size(), 1) << set->name;
        const QMatrix4x4 expected = set->toolMesh ? T(0, 0, -40) * S(2, 2, 1) : T(0, 0, -40) * S(2, 2, 2);
        expectMatrix(of(view.quillettoolModel)[0], expected, set->name);
    }
}

TEST_F(MachineDrawing, MultiSpindleHeads)
{
    // Three spindles at different places with lengths 50, 51 and 52, the second one active, so a
    // mixed-up index shows in the coordinates.
    ParamHandle(331, 36).store(1.0);
    ParamHandle(331, 37).store(15.0);  // r
    ParamHandle(901, 2).store(3);
    ParamHandle(901, 1).store(2);
    for (int j = 0; j < 3; ++j) {
        ParamHandle(353, j).store(10.0 * (j + 1));
        ParamHandle(354, j).store(5.0 * (j + 1));
        ParamHandle(310, j).store(50.0 + j);
        ParamHandle(312, j).store(3.176);
    }
    ParamHandle(901, 0).store(1);
    spindle();
    QVector<DrawRecord> tools = of(view.toolModel);
    ASSERT_EQ(tools.size(), 3);
    // Kind 1 retracts an idle spindle along Z: 15 - 50 = -35. The active one stays down at its own
    // length, -51.
    expectMaps(tools[0], QVector3D(), QVector3D(-10, -5, 15 - 50), "idle: tool 1's length, retracted");
    expectMaps(tools[1], QVector3D(), QVector3D(-20, -10, -51), "active");

    ParamHandle(901, 0).store(5);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The version list may be shorter than the index needs, so it is resized before item 2 is
        // written.
        systemParam[310].itemversion.resize(10);
        systemParam[310].itemversion[2] = 1;
    }
    spindle();
    tools = of(view.quillettoolModel);
    ASSERT_EQ(tools.size(), 3);
    // Kind 5 keeps every idle spindle at r - Y0.
    expectMaps(tools[0], QVector3D(), QVector3D(-10, 15 - 5, -50), "idle at r - Y0");
    expectMaps(tools[2], QVector3D(), QVector3D(-30, 15 - 5, -52), "idle at r - Y0");
    // Turning by -90 about X takes the tool's +Z to +Y, so the unit point lies 1 further along Y.
    expectMaps(tools[2], QVector3D(0, 0, 1), QVector3D(-30, 15 - 5 + 1, -52), "version 1 turns -90 about X");

    // In inch the operator build also shrinks the kind-5 tools; the others only the spindles.
    ParamHandle(330, 8).store(true);
    for (const ViewBuildSwitches *set : kAllSets) {
        viewtest::SwitchSet installed(*set);
        spindle();
        // A factor of 1 means the tool keeps its size in inch; 1 / 25.4 means it shrinks along
        // with its spindle.
        const float across = set->toolMesh ? 1.0f : float(1 / 25.4);
        EXPECT_NEAR(stretch(of(view.quillettoolModel)[0], QVector3D(1, 0, 0)), across, 1e-5f) << set->name;
        EXPECT_NEAR(stretch(of(view.spindleModel)[0], QVector3D(1, 0, 0)), float(1 / 25.4), 1e-5f) << set->name;
    }
}

TEST_F(MachineDrawing, TableIndicesOutOfRangeDrawWithoutReadingOutside)
{
    // T beyond the tables, a spindle count beyond the position lists, an active pocket beyond
    // the count, short rack lists and a rack tool number of 0.
    setUpGroup(310, 2, 50.0);
    setUpGroup(312, 1, 3.0);
    setUpGroup(353, 2, 0.0);
    setUpGroup(354, 1, 0.0);
    setUpGroup(505, 1, 0.0);
    setUpGroup(508, 5, 0.0);
    setUpGroup(511, 12, 0);
    ParamHandle(901, 1).store(1000);
    // A count of 1 << 30 has to be cut to the shorter list before the loop over spindles starts,
    // or the step would not end in useful time.
    ParamHandle(901, 2).store(1 << 30);
    for (const ViewBuildSwitches *set : kAllSets) {
        viewtest::SwitchSet installed(*set);
        // The tool numbers cover none, in one table but not the other, far beyond both, and
        // negative.
        for (int tool : {0, 2, 999, -4}) {
            ParamHandle(324, 7).store(tool);
            for (int changer : {0, 1, 2, 3, 5}) {
                // Most of these 180 combinations assert nothing about the draws; the point is that
                // the three steps return for each of them.
                ParamHandle(901, 0).store(changer);
                for (int cfg : {0, 1, 10}) {
                    ParamHandle(330, 36).store(cfg);
                    ParamHandle(330, 37).store(cfg == 0 ? 0.0 : 100.0);
                    spindle();
                    arm();
                    links();
                }
                if (changer == 1 || changer == 5) {
                    // Configuration 0 is set again because the loop above ended with 10, and the
                    // spindles are counted on a machine without a head-side arm.
                    ParamHandle(330, 36).store(0);
                    spindle();
                    EXPECT_EQ(of(view.spindleModel).size(), 1) << "one spindle held by both position lists";
                }
            }
        }
    }
    // Checks the mixed case for a single spindle: the length table knows tool 2, but without a
    // diameter no tool may be drawn.
    ParamHandle(901, 0).store(0);
    ParamHandle(330, 36).store(0);
    ParamHandle(324, 7).store(2);
    spindle();
    EXPECT_TRUE(of(view.quillettoolModel).isEmpty()) << "tool 2 is beyond the diameter table";
}
