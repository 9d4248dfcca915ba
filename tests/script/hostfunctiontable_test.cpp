/*
 * Checks how a host function name is turned into a call: which body runs, what it receives and
 * what comes back when nothing matches. Most tests fill a private table with recorders that note
 * the call and answer their own name, so the result and the recorded call can be compared. Others
 * use an unfilled table, evaluate expression lists, or run a script that reaches the process-wide
 * table. Interpreters 1 and 3 are shared by the whole process, so the tests that change their
 * forms put them back.
 */
#include "param/systemparam.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Warnings logged while an instance lives.
class WarningLog {
public:
    // The handler is a plain function without an object, so it finds the log through the static
    // pointer. One log may live at a time, since the destructor sets the pointer to null rather
    // than back to an earlier log.
    WarningLog() : previous(qInstallMessageHandler(&WarningLog::handler)) { active = this; }
    ~WarningLog()
    {
        // The former handler goes back in before the pointer is cleared, so later messages take
        // their usual way again.
        qInstallMessageHandler(previous);
        active = nullptr;
    }
    QStringList warnings;

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // Messages are not passed on to the former handler, so other kinds disappear while a log
        // lives.
        if (active && type == QtWarningMsg)
            active->warnings << text;
    }
    static WarningLog *active;
    QtMessageHandler previous;
};
WarningLog *WarningLog::active = nullptr;

// Keeps a copy of the call, because the body receives it by reference and the tests look at it
// after the call has returned.
struct Recorded {
    QString name;
    HostCall call;
};

// A table whose every row and sub-function records its call and answers its own name.
class HostFunctionTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called with a name, this returns a body that carries its own copy of that name.
        // Answering the name makes the result show which row was reached.
        auto recorder = [this](const QString &name) {
            return [this, name](const HostCall &call, QVariant &result) {
                calls.append({name, call});
                result = name;
            };
        };
        // SysFunc is left out because the table refuses a body for it; its sub-functions are
        // filled in the next loop.
        for (const QString &name : HostFunctionTable::plainNames())
            if (name != QLatin1String("SysFunc"))
                EXPECT_TRUE(table.setBody(name, recorder(name))) << name.toStdString();
        for (const QString &name : HostFunctionTable::sysFuncNames())
            EXPECT_TRUE(table.setSysFuncBody(name, recorder(QStringLiteral("SysFunc/") + name))) << name.toStdString();
        EXPECT_TRUE(table.setBody(QStringLiteral("setWidgetAttribute"), recorder(QStringLiteral("setWidgetAttribute"))));
        for (const QString &name : HostFunctionTable::formNames())
            EXPECT_TRUE(table.setBody(name, recorder(name))) << name.toStdString();
        // Tests start without a form, and those that need one set their own.
        interpreter.form = nullptr;
    }
    // The first interpreter outlives the test, and its form may have been pointed at a widget on
    // the test's stack.
    void TearDown() override { interpreter1.form = savedMainForm; }

    QVariant call(const QString &func, const QString &widgetName = QString(), const QString &widgetFunc = QString())
    {
        return table.call(interpreter, func, widgetName, widgetFunc, QVariant(5));
    }

    HostFunctionTable table;
    QTExecute interpreter;
    QList<Recorded> calls;
    // Taken when the fixture is built, before a test can change the form. A QPointer turns null
    // should that widget be destroyed in the meantime.
    QPointer<QWidget> savedMainForm = interpreter1.form;
};

TEST_F(HostFunctionTableTest, EveryRowAndSubFunctionIsReachedByItsName)
{
    const QStringList plain = HostFunctionTable::plainNames();
    ASSERT_EQ(plain.size(), 79);
    EXPECT_EQ(plain.last(), QStringLiteral("SysFunc"));
    ASSERT_EQ(HostFunctionTable::sysFuncNames().size(), 39);
    ASSERT_EQ(HostFunctionTable::formNames().size(), 13);

    // SysFunc is the last of the 79 names, so the first 78 are the rows with a body of their own.
    for (const QString &name : plain.mid(0, 78)) {
        calls.clear();
        // A name of the first rows wins over a sub-function name in `widgetFunc`.
        EXPECT_EQ(call(name, QStringLiteral("w"), QStringLiteral("saveParam")), QVariant(name));
        ASSERT_EQ(calls.size(), 1) << name.toStdString();
        EXPECT_EQ(calls.at(0).name, name);
        EXPECT_EQ(calls.at(0).call.interpreter, &interpreter);
        EXPECT_EQ(calls.at(0).call.widgetName, QStringLiteral("w"));
        EXPECT_EQ(calls.at(0).call.widgetFunc, QStringLiteral("saveParam"));
        EXPECT_EQ(calls.at(0).call.widgetParam, QVariant(5));
        EXPECT_EQ(calls.at(0).call.form, nullptr);
    }
    for (const QString &sub : HostFunctionTable::sysFuncNames()) {
        calls.clear();
        EXPECT_EQ(call(QStringLiteral("SysFunc"), QString(), sub), QVariant(QStringLiteral("SysFunc/") + sub));
        ASSERT_EQ(calls.size(), 1) << sub.toStdString();
    }
    // SysFunc itself takes no body, and names that are not in the table are refused with false
    // instead of being added.
    EXPECT_FALSE(table.setBody(QStringLiteral("SysFunc"), [](const HostCall &, QVariant &) {}));
    EXPECT_FALSE(table.setBody(QStringLiteral("nosuch"), [](const HostCall &, QVariant &) {}));
    EXPECT_FALSE(table.setSysFuncBody(QStringLiteral("nosuch"), [](const HostCall &, QVariant &) {}));
}

TEST_F(HostFunctionTableTest, NamesMatchExactlyAndUnknownNamesGiveTheIntZero)
{
    WarningLog log;
    // The variants differ from real names in case or by a leading space, or are empty. Each call
    // also carries the valid sub-function name "saveParam", which must not be reached unless the
    // function is exactly "SysFunc".
    for (const char *name : {"readFile", "READFILE", "sysfunc", "label", " Label", "nosuch", ""}) {
        const QVariant result = call(QLatin1String(name), QStringLiteral("x"), QStringLiteral("saveParam"));
        // The type is checked as well because toInt() would also give 0 for an invalid QVariant or
        // for a text that is not a number.
        EXPECT_EQ(result.type(), QVariant::Int) << name;
        EXPECT_EQ(result.toInt(), 0) << name;
    }
    const QVariant sub = call(QStringLiteral("SysFunc"), QString(), QStringLiteral("saveparam"));
    EXPECT_EQ(sub.type(), QVariant::Int);
    EXPECT_EQ(sub.toInt(), 0);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(log.warnings.isEmpty());
}

TEST_F(HostFunctionTableTest, WidgetClassesOnlyWithAFormAndLookedUpByNameAndClass)
{
    // The bodies are registered, but without a form they must not run and the int zero comes back.
    for (const QString &name : HostFunctionTable::formNames()) {
        const QVariant result = call(name, QStringLiteral("label1"));
        EXPECT_EQ(result.type(), QVariant::Int) << name.toStdString();
    }
    EXPECT_TRUE(calls.isEmpty());

    // The label sits inside the frame, not directly in the form, so the lookup has to go below the
    // form's direct children.
    QWidget form;
    auto *frame = new QFrame(&form);
    frame->setObjectName(QStringLiteral("frame1"));
    auto *label = new QLabel(frame);
    label->setObjectName(QStringLiteral("label1"));
    interpreter.form = &form;

    EXPECT_EQ(call(QStringLiteral("Label"), QStringLiteral("label1")), QVariant(QStringLiteral("Label")));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.last().call.form, &form);
    EXPECT_EQ(calls.last().call.widget, label);
    // A label is a frame and a widget; a line edit it is not.
    call(QStringLiteral("QFrame"), QStringLiteral("label1"));
    EXPECT_EQ(calls.last().call.widget, label);
    call(QStringLiteral("Widget"), QStringLiteral("frame1"));
    EXPECT_EQ(calls.last().call.widget, frame);
    // The name matches but the class does not. The body still runs and gets a null widget, so
    // bodies of widget classes have to expect one.
    call(QStringLiteral("LineEdit"), QStringLiteral("label1"));
    EXPECT_EQ(calls.last().name, QStringLiteral("LineEdit"));
    EXPECT_EQ(calls.last().call.widget, nullptr);
    // PopMenu receives the form without a widget, even though label1 exists.
    call(QStringLiteral("PopMenu"), QStringLiteral("label1"));
    EXPECT_EQ(calls.last().call.form, &form);
    EXPECT_EQ(calls.last().call.widget, nullptr);
    // The fixture's interpreter outlives this local form.
    interpreter.form = nullptr;
}

TEST_F(HostFunctionTableTest, SetWidgetAttributeWorksOnTheMainForm)
{
    QWidget mainForm;
    QWidget ownForm;
    interpreter1.form = &mainForm;
    interpreter3.form = &ownForm;
    calls.clear();
    // The body must see the calling interpreter but the form of interpreter1, although the caller
    // has a form of its own.
    table.call(interpreter3, QStringLiteral("setWidgetAttribute"), QStringLiteral("w"), QString(), QStringLiteral("-D"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).call.interpreter, &interpreter3);
    EXPECT_EQ(calls.at(0).call.form, &mainForm);
    // The fixture's tear-down restores the form of interpreter1 but not this one.
    interpreter3.form = nullptr;

    // Without a form of its own the caller still reaches the main form.
    table.call(interpreter, QStringLiteral("setWidgetAttribute"), QStringLiteral("w"), QString(), QVariant());
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(1).call.form, &mainForm);
}

TEST(HostFunctionTableBodies, UnbuiltRowsAnswerZeroAndWarnOncePerName)
{
    // No body is set, so this table shows what a row does before anything is registered.
    HostFunctionTable table;
    QTExecute interpreter;
    WarningLog log;
    // Three rounds over the same two names must leave one warning for each, not three.
    for (int i = 0; i < 3; ++i) {
        const QVariant result = table.call(interpreter, QStringLiteral("readfile"), QStringLiteral("/a"), QString(), QVariant());
        EXPECT_EQ(result.type(), QVariant::Int);
        EXPECT_EQ(result.toInt(), 0);
        table.call(interpreter, QStringLiteral("SysFunc"), QString(), QStringLiteral("saveParamBak"), QVariant());
    }
    table.call(interpreter, QStringLiteral("filexist"), QString(), QString(), QVariant());
    // Warnings stand in the order of first use, and a sub-function is reported with its "SysFunc/"
    // prefix.
    EXPECT_EQ(log.warnings, (QStringList{QStringLiteral("host function readfile is not available"),
                                         QStringLiteral("host function SysFunc/saveParamBak is not available"),
                                         QStringLiteral("host function filexist is not available")}));

    // "saveParam" is built: accepted, no effect, no warning.
    const QVariant saved = table.call(interpreter, QStringLiteral("SysFunc"), QString(), QStringLiteral("saveParam"), QVariant());
    EXPECT_EQ(saved.type(), QVariant::Int);
    EXPECT_EQ(saved.toInt(), 0);
    EXPECT_EQ(log.warnings.size(), 3);
}

TEST(HostExpressionArguments, ListsEvaluateWithTheFixedTable)
{
    vornvtest::resetParamTable();
    ParamHandle(510).store(QStringLiteral("ab"));
    // The parameter gives ab, the sum 3 and the quoted text x without its quotes. The trailing
    // "<<" opens a fourth, empty entry.
    EXPECT_EQ(hostExpressionTexts(QStringLiteral("#510<<1+2<<\"x\"<<")),
              (QStringList{QStringLiteral("ab"), QStringLiteral("3"), QStringLiteral("x"), QString()}));
    // The same expressions evaluated and joined without a separator: ab, 3 and x become "ab3x".
    EXPECT_EQ(hostExpressionText(QStringLiteral("#510<<1+2<<\"x\"")), QStringLiteral("ab3x"));
    vornvtest::resetParamTable();
}

// Through the language: a script's widgetFunc reaches the process-wide table.
class WidgetFuncScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
    }
    void TearDown() override
    {
        // The body set by the test refers to a local counter of that test, so it must leave the
        // process-wide table before another test can call it. An empty body takes its place.
        hostFunctionTable().setBody(QStringLiteral("currentTime"), HostBody());
        qunsetenv("VORNV_APP_DIR");
        vornvtest::resetParamTable();
    }
    vornvtest::TempAppFolder folder;
};

TEST_F(WidgetFuncScriptTest, ScriptsReadTheBodysResultAndZeroOtherwise)
{
    int runs = 0;
    hostFunctionTable().setBody(QStringLiteral("currentTime"), [&runs](const HostCall &call, QVariant &result) {
        ++runs;
        result = call.widgetParam.toInt() + 1;
    });
    // The first line passes 41 and its body adds 1, giving 42. An unknown name and the effect-free
    // saveParam both give zero, and adding 7 and 9 shows that this zero can be used in an
    // expression.
    const QString path = folder.writeFile(
        QStringLiteral("/env/host"),
        "#500=widgetFunc[\"currentTime\",\"\",\"\",41]\n"
        "#501=widgetFunc[\"nosuch\",\"\",\"\",1]+7\n"
        "#502=widgetFunc[\"SysFunc\",\"\",\"saveParam\",1]+9\n");
    QTExecute interpreter;
    // Cleared first so that the zero checked after the run belongs to this script.
    interpreter.clearLastErrorCode();
    EXPECT_EQ(interpreter.runScript(path), 1);
    EXPECT_EQ(interpreter.lastErrorCode.load(), 0);
    EXPECT_EQ(ParamHandle(500).value().toInt(), 42);
    EXPECT_EQ(runs, 1);  // the index pass calls nothing
    EXPECT_EQ(ParamHandle(501).value().toInt(), 7);
    EXPECT_EQ(ParamHandle(502).value().toInt(), 9);
    // "saveParam" wrote nothing.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);
}

} // namespace
