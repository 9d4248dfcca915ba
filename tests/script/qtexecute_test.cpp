/*
 * Runs small programs through QTExecute and checks what they leave in the shared systemParam
 * table, in the error code and in the object itself. A typical test writes a script into a
 * temporary application folder, passes its path to runScript() and reads the results back through
 * ParamHandle. The table belongs to the whole process and is guarded by paramMutex, so SetUp()
 * empties the scratch records, and direct access holds the lock in a scope where no script runs.
 * Other tests cover nested runs, started programs, the slots and the poll timer.
 */
#include "param/systemparam.h"
#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "interp/language/languageconstants.h"
#include "script/qtexecute.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstring>
#include <iterator>
#include <limits>
#include <gtest/gtest.h>

namespace {

using vornvtest::TempAppFolder;

// The scripts below name the records literally as #500, #501 and #502, and one passes 600 as text,
// so a change to these constants needs the script texts changed as well.
constexpr int kFirstScratch = 500;
constexpr int kArgumentParam = 600;

// Replaces whole records under one lock, so a type or item list from an earlier test goes along
// with the value. A cleared record holds an invalid QVariant, which the tests take as proof that
// an assignment did not run.
void clearRecords(std::initializer_list<int> numbers)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int number : numbers)
        systemParam[number] = SystemParamStruct();
}

// An unreadable file gives empty bytes, which lets a test poll for output that the started program
// has not created yet.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Scripts live in a fresh application folder; the records the scripts use start empty.
class QTExecuteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        clearRecords({kFirstScratch, kFirstScratch + 1, kFirstScratch + 2, kArgumentParam,
                      kTickStateParam, kLastErrorParam, kDebugValueParam});
    }
    void TearDown() override { qunsetenv("VORNV_APP_DIR"); }

    QString script(const QString &key, const QByteArray &text) const { return folder.writeFile(key, text); }
    static QVariant value(int number) { return ParamHandle(number).value(); }

    TempAppFolder folder;
};

TEST_F(QTExecuteTest, StatusParameterOfInterpreter2)
{
    ASSERT_EQ(interpreter2.interpreterNumber(), 2);
    // The number is 419 plus the interpreter number: 419 + 2 = 421.
    EXPECT_EQ(interpreter2.runFlagsParameter(), 421);
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &record = systemParam[421];
    EXPECT_EQ(record.title, QStringLiteral("2号解释器状态"));
    EXPECT_EQ(record.value, QVariant(1));
    EXPECT_EQ(record.value.type(), QVariant::Int);
    EXPECT_EQ(record.channel, 2);
    EXPECT_EQ(record.type, 5);
    EXPECT_EQ(record.classify, 0);
    // Items 0 to 22; the next test reads item 22, the last one, on a new object.
    ASSERT_EQ(record.item.size(), 23);
    for (const QVariant &flag : record.item) {
        EXPECT_EQ(flag.type(), QVariant::Bool);
        EXPECT_FALSE(flag.toBool());
    }
}

TEST_F(QTExecuteTest, FreshObjectBindsItsOwnStatusParameter)
{
    QTExecute interpreter;
    const int number = interpreter.interpreterNumber();
    EXPECT_EQ(interpreter.runFlagsParameter(), 419 + number);
    EXPECT_EQ(ParamHandle(419 + number).value(), QVariant(1));
    EXPECT_EQ(ParamHandle(419 + number, 22).value(), QVariant(false));
}

TEST_F(QTExecuteTest, AssignmentsAndDebugReachTheParameterTable)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kFirstScratch].type = 2;      // real: displayed with decimals
        systemParam[kFirstScratch + 1].type = 1;  // text: keeps what it is given
    }
    QTExecute interpreter;
    // Debug puts its result in kDebugValueParam: 2.5 * 2 = 5.0.
    const QString path = script("/env/vars", "#500=2.5\n#501=#500\nDebug #500*2\n");
    EXPECT_EQ(interpreter.runScript(path), 1);
    EXPECT_DOUBLE_EQ(value(kFirstScratch).toDouble(), 2.5);
    // The raw value, not the display text "2.500".
    EXPECT_EQ(value(kFirstScratch + 1).toString(), QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(value(kDebugValueParam).toDouble(), 5.0);
}

TEST_F(QTExecuteTest, MotionBlockHasNoEffectAndNoError)
{
    QTExecute interpreter;
    interpreter.clearLastErrorCode();
    // The assignment stands after the motion blocks, so its value shows that the run went past
    // them.
    const QString path = script("/env/move", "G1 X10 Y20 F100\nG0 Z5\n#500=3\n");
    EXPECT_EQ(interpreter.runScript(path), 1);
    EXPECT_EQ(interpreter.lastErrorCode.load(), 0);
    // SetUp() emptied this record, so an invalid value means that no error was published to it.
    EXPECT_FALSE(value(kLastErrorParam).isValid());
    EXPECT_EQ(interpreter.segmentCount(), 0);
    EXPECT_EQ(value(kFirstScratch).toInt(), 3);
}

TEST_F(QTExecuteTest, SecondDialogStatementWins)
{
    QTExecute interpreter;
    const QString path = script("/env/dialogs", "MarcoDialog \"/env/a.ui\"\nMarcoDialog \"/env/b.ui\"\n");
    EXPECT_EQ(interpreter.runScript(path), 1);
    // The dialog statement leaves a request in formRequest and formPath and the script goes on, so
    // the second path replaces the first. The key is joined to the application folder.
    EXPECT_TRUE(interpreter.formRequest.load());
    EXPECT_EQ(interpreter.formPath, folder.path() + QStringLiteral("/env/b.ui"));
}

// A dialog statement that starts a second script on the same object, as a nested event loop
// may do, and then goes on.
class NestingExecute : public QTExecute {
public:
    // Called while the outer runScript() is still on the stack, so busy is sampled before the
    // nested call. The result 0 lets the outer script continue with its next line.
    int showDialog(const QString &path) override
    {
        busyInside = busy;
        nestedResult = runScript(path);
        return 0;
    }
    bool busyInside = false;
    // Starts at a value that neither a refusal (0) nor a run (1) gives, so an override that was
    // not called shows up.
    int nestedResult = -1;
};

TEST_F(QTExecuteTest, NestedRunOnBusyObjectIsRefused)
{
    const QString inner = script("/env/inner", "#502=7\n");
    const QString outer = script("/env/outer", "#500=1\nMarcoDialog \"" + inner.toUtf8() + "\"\n#501=2\n");
    NestingExecute interpreter;
    EXPECT_EQ(interpreter.runScript(outer), 1);
    EXPECT_TRUE(interpreter.busyInside);
    // 0 is the refusal. A run that was accepted gives 1 even when it fails, as
    // BusyClearsAfterFailedRuns shows.
    EXPECT_EQ(interpreter.nestedResult, 0);
    EXPECT_FALSE(value(kFirstScratch + 2).isValid());
    EXPECT_EQ(value(kFirstScratch + 1).toInt(), 2);  // the running script went on
    EXPECT_FALSE(interpreter.busy);

    // The same script runs once the object is free, so the refusal came from the busy state and
    // not from the script.
    EXPECT_EQ(interpreter.runScript(inner), 1);
    EXPECT_EQ(value(kFirstScratch + 2).toInt(), 7);
}

TEST_F(QTExecuteTest, BusyClearsAfterFailedRuns)
{
    struct Case {
        const char *name;
        const char *text;  // null: no file
        int error;
    };
    const Case cases[] = {
        {"missing file", nullptr, gcode::ErrorProgramFile},
        {"syntax error", "#500=[1\n", gcode::ErrorSyntax},
        {"missing label", "GOTO 99\n#500=1\n", gcode::ErrorLabelNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps busy and the error code of one failure out of the next.
        QTExecute interpreter;
        interpreter.clearLastErrorCode();
        const QString path = c.text ? script("/env/fail", c.text) : folder.filePath("/env/none");
        // The return value is 1 here as well; the failure is told through lastErrorCode.
        EXPECT_EQ(interpreter.runScript(path), 1);
        EXPECT_FALSE(interpreter.busy);
        EXPECT_EQ(interpreter.lastErrorCode.load(), c.error);
        EXPECT_FALSE(value(kFirstScratch).isValid());
        QFile::remove(path);
    }
}

// Gives the dialog statement a positive result, which runScript() treats as an error code, where
// NestingExecute returns 0 and goes on.
class FailingDialog : public QTExecute {
public:
    int showDialog(const QString &) override { return gcode::ErrorMCodeRange; }
};

TEST_F(QTExecuteTest, PositiveResultIsReportedAndEndsTheRun)
{
    FailingDialog interpreter;
    const QString path = script("/env/stop", "#500=1\nMarcoDialog \"/x.ui\"\n#501=2\n");
    EXPECT_EQ(interpreter.runScript(path), 1);
    EXPECT_EQ(interpreter.lastErrorCode.load(), gcode::ErrorMCodeRange);
    EXPECT_EQ(interpreter.lastErrorLine, 1);
    EXPECT_EQ(value(kFirstScratch).toInt(), 1);
    EXPECT_FALSE(value(kFirstScratch + 1).isValid());
    EXPECT_FALSE(interpreter.busy);
}

// The started shell script writes its arguments, each in brackets, to a file.
TEST_F(QTExecuteTest, SystemStartsProgramWithArgumentList)
{
    const QString out = folder.filePath("/args.out");
    // printf repeats its format for each argument, so an empty argument stays visible as [] and a
    // wrongly split or joined one changes the brackets.
    const QString printer = script("/args.sh", "printf '[%s]' \"$@\" > '" + out.toUtf8() + "'\n");
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &record = systemParam[kArgumentParam];
        // The three lists run in parallel. With the chosen number 1, items 0 and 2 match
        // itemversion and item 1, with version 2, is left out. itemdesc goes in front of the item:
        // the empty text leaves the script path as it is, and "k=" with "c" gives k=c.
        record.item = {printer, QStringLiteral("b"), QStringLiteral("c")};
        record.itemdesc = {QString(), QStringLiteral("-x"), QStringLiteral("k=")};
        record.itemversion = {1, 2, 1};
    }
    struct Case {
        const char *name;
        QByteArray arguments;
        QByteArray expected;
    };
    const Case cases[] = {
        {"empty part kept", "\"" + printer.toUtf8() + "<<a<<<<b\"", "[a][][b]"},
        {"items of the chosen number", "600", "[k=c]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the wait below could read the output of the previous case.
        QFile::remove(out);
        QTExecute interpreter;
        const QString path = script("/env/sys", "#500=system[\"/bin/sh\"," + c.arguments + ",1]\n");
        EXPECT_EQ(interpreter.runScript(path), 1);
        EXPECT_EQ(value(kFirstScratch), QVariant(0));
        // The program is a separate process that may still be running when runScript() returns, so
        // its output is awaited.
        EXPECT_TRUE(vornvtest::waitFor([&] { return readAll(out) == c.expected; })) << readAll(out).constData();
        // The QProcess is a child of the interpreter and would be destroyed with it; waiting until
        // it is gone keeps the program from being cut off at the end of the case.
        EXPECT_TRUE(vornvtest::waitFor([&] { return interpreter.findChildren<QProcess *>().isEmpty(); }));
    }
}

TEST_F(QTExecuteTest, SystemWithNumberOutsideTableStartsNothing)
{
    QTExecute interpreter;
    // Neither 10000 nor -1 names a record. The expression still gives 0, the same as a successful
    // start, so it is the lack of a QProcess child that shows nothing was started.
    const QString path = script("/env/sys", "#500=system[\"/bin/sh\",10000,0]\n#501=system[\"/bin/sh\",-1,0]\n");
    EXPECT_EQ(interpreter.runScript(path), 1);
    EXPECT_EQ(value(kFirstScratch), QVariant(0));
    EXPECT_EQ(value(kFirstScratch + 1), QVariant(0));
    EXPECT_TRUE(interpreter.findChildren<QProcess *>().isEmpty());
}

TEST_F(QTExecuteTest, SystemProgramThatCannotStartIsNotReported)
{
    QTExecute interpreter;
    interpreter.clearLastErrorCode();
    // Called directly, without a script. The result is 0 although the program does not exist, so a
    // caller cannot tell a failed start from a good one by this value.
    EXPECT_EQ(interpreter.system({folder.filePath("/missing-program"), QStringLiteral("a"), 0}), QVariant(0));
    EXPECT_EQ(interpreter.lastErrorCode.load(), 0);
    // The process object has to go after a failed start too, or such objects would pile up on a
    // long-lived interpreter.
    EXPECT_TRUE(vornvtest::waitFor([&] { return interpreter.findChildren<QProcess *>().isEmpty(); }));
}

TEST_F(QTExecuteTest, SlotsRunTheirScripts)
{
    struct Case {
        void (QTExecute::*slot)();
        const char *key;
    };
    const Case cases[] = {
        {&QTExecute::netlink, "/env/netlink"},      {&QTExecute::xgotoPosition, "/env/gotox"},
        {&QTExecute::ygotoPosition, "/env/gotoy"},  {&QTExecute::zgotoPosition, "/env/gotoz"},
        {&QTExecute::agotoPosition, "/env/gotoa"},  {&QTExecute::bgotoPosition, "/env/gotob"},
        {&QTExecute::cgotoPosition, "/env/gotoc"},  {&QTExecute::extrst, "/env/extrst"},
        {&QTExecute::spindlectrl, "/env/spindlectrl"}, {&QTExecute::parseTimeOut, "/env/timer"},
    };
    QTExecute interpreter;
    int mark = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // The number rises with each case, so a slot that runs nothing, or the script of an
        // earlier case, leaves a smaller number in #500.
        ++mark;
        script(c.key, "#500=" + QByteArray::number(mark) + "\n");
        (interpreter.*c.slot)();
        EXPECT_EQ(value(kFirstScratch).toInt(), mark);
    }
}

TEST_F(QTExecuteTest, PollTimerPublishesElapsedTimeAndRunsTimerScript)
{
    script("/env/timer", "#500=#500+1\n");
    // SetUp() leaves the record without a value, so the count is given a definite start.
    ParamHandle(kFirstScratch).store(0);
    QTExecute interpreter;
    interpreter.working();
    ASSERT_NE(interpreter.pollTimer, nullptr);
    EXPECT_EQ(interpreter.pollTimer->interval(), 40);
    // A count of 2 shows that the timer repeats; a single shot would stop at 1.
    EXPECT_TRUE(vornvtest::waitFor([] { return ParamHandle(kFirstScratch).toInt() >= 2; }));
    std::lock_guard<std::mutex> lock(paramMutex);
    EXPECT_GT(systemParam[kTickStateParam].channel, 0);
}

// The index pass records the script under its own path, so a call finds its subprogram.
TEST_F(QTExecuteTest, SubprogramCallInsideScript)
{
    // The call jumps to O100, sets #500 and comes back through M99 to the second line, which sets
    // #501. M30 then ends the run, so it does not enter O100 a second time from above.
    const QString path = script("/env/call", "M98 P100\n#501=2\nM30\nO100\n#500=1\nM99\n");
    // interpreter3 is a global object and may carry an error code from an earlier run.
    interpreter3.clearLastErrorCode();
    EXPECT_EQ(interpreter3.runScript(path), 1);
    EXPECT_EQ(interpreter3.lastErrorCode.load(), 0);
    EXPECT_EQ(value(kFirstScratch).toInt(), 1);
    EXPECT_EQ(value(kFirstScratch + 1).toInt(), 2);
}

// A script reads the words of the current segment (#332) as the block holds them: each value
// keeps its type and, for reals, its bits (signed zero, denormal, infinity), and a text stays a
// text, in both the block's given and its modal-before rows.
TEST_F(QTExecuteTest, ScriptReadsTheCurrentSegmentsWordsAsTheBlockHoldsThem)
{
    constexpr int kWordsField = 99;        // first field of the block's words
    constexpr int kWordsBeforeField = 24;  // first field of the words before the statement
    const QVariant values[] = {
        QVariant(2.5), QVariant(-0.0), QVariant(std::numeric_limits<double>::denorm_min()),
        QVariant(-std::numeric_limits<double>::infinity()), QVariant(7), QVariant(true),
        QVariant(QStringLiteral("刀具")),
    };
    const int count = int(std::size(values));
    PARSELIST segment;
    for (int i = 0; i < count; ++i) {
        segment.block.words[i] = values[i];
        // The reversed order makes a mix-up of the two rows visible: index 0 holds 2.5 in one and
        // the text in the other. With seven values, the middle index 3 is the one place where both
        // hold the same.
        segment.block.wordsBefore[i] = values[count - 1 - i];
    }
    registerParseListMetaType();
    SystemParamStruct saved;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // This record is not among those that SetUp() clears, so the test keeps a copy and puts it
        // back itself.
        saved = systemParam[kCurrentSegmentParam];
        systemParam[kCurrentSegmentParam] = SystemParamStruct();
        initParamGroup(kCurrentSegmentParam, 185);  // 185 fields over one item: the segment
        systemParam[kCurrentSegmentParam].item = {QVariant::fromValue(segment)};
        initParamGroup(kFirstScratch, count);
        initParamGroup(kFirstScratch + 1, count);
    }
    QByteArray text;
    // For i = 0 the lines copy field 99 to #500 item[0] and field 24 to #501 item[0]; for the
    // last, i = 6, they copy fields 105 and 30.
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("#500 item[%1] = #332 item[%2]\n#501 item[%1] = #332 item[%3]\n")
                    .arg(i).arg(kWordsField + i).arg(kWordsBeforeField + i).toUtf8();
    }
    QTExecute interpreter;
    interpreter.clearLastErrorCode();
    EXPECT_EQ(interpreter.runScript(script("/env/segment", text)), 1);
    EXPECT_EQ(interpreter.lastErrorCode.load(), 0);
    // A plain comparison takes -0.0 and 0.0 as equal, so the type is checked by itself and reals
    // are compared by their bytes.
    auto expectSame = [](const QVariant &seen, const QVariant &held) {
        EXPECT_EQ(seen.userType(), held.userType());
        if (held.userType() == QMetaType::Double) {
            const double a = seen.toDouble();
            const double b = held.toDouble();
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " against " << b;
        } else {
            EXPECT_EQ(seen, held);
        }
    };
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        expectSame(ParamHandle(kFirstScratch, i).value(), values[i]);
        expectSame(ParamHandle(kFirstScratch + 1, i).value(), values[count - 1 - i]);
    }
    std::lock_guard<std::mutex> lock(paramMutex);
    // The checks above are EXPECT, which do not leave the function, so the record is restored
    // after a mismatch too.
    systemParam[kCurrentSegmentParam] = saved;
}

} // namespace
