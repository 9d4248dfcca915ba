// Built-in functions of part programs on the machine interpreter: the plain rows, the files,
// the extension script, the Modbus rows without a service, the widget rows on the sys
// dialog's form, and the measured surface and calibration through the shell's hooks.
#include "machine/vorn1system.h"

#include "cam/surfacemesh.h"
#include "machine/constants.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QPlainTextEdit>
#include <QTime>
#include <QToolTip>
#include <QVector3D>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using vornvtest::setItem;

class MachineBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        setItem(kRunFlagsParam, kRunTerminatedItem, false);
        previousFolder = QDir::currentPath();
        QDir::setCurrent(workingFolder.path());
        qputenv("VORNV_APP_DIR", QFile::encodeName(appFolder.path()));
    }
    void TearDown() override
    {
        machineSystem.form = nullptr;
        QDir::setCurrent(previousFolder);
        qunsetenv("VORNV_APP_DIR");
        vornvtest::resetParamTable();
    }
    static QVariant call(const char *name, const QString &widgetName = QString(),
                         const QString &widgetFunc = QString(), const QVariant &widgetParam = QVariant())
    {
        return machineSystem.widgetFunc(QString::fromLatin1(name), widgetName, widgetFunc, widgetParam);
    }
    static bool terminated() { return ParamHandle(kRunFlagsParam, kRunTerminatedItem).toBool(); }
    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    vornvtest::TempAppFolder appFolder;
    vornvtest::TempAppFolder workingFolder;
    QString previousFolder;
};

TEST_F(MachineBuiltins, PlainRowsAndUnknownNames)
{
    EXPECT_EQ(call("toString", {}, {}, 2.5), QVariant(QStringLiteral("2.5")));
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[::kToStringTextParam].title, QStringLiteral("2.5"));
    }
    EXPECT_EQ(call("newTime"), QVariant(QTime(0, 0, 0, 0)));
    const QVariant now = call("currentTime");
    EXPECT_EQ(now.userType(), int(QMetaType::QTime));
    EXPECT_TRUE(now.toTime().isValid());
    EXPECT_EQ(call("getFileName", {}, {}, QStringLiteral("/a/b/part.nc")), QVariant(QStringLiteral("part.nc")));
    EXPECT_EQ(call("beep"), QVariant(0));
    // Names are compared case-sensitively; other names and "SysFunc" sub-functions do nothing.
    for (const char *name : {"javascript", "tostring", "nosuch", ""})
        EXPECT_EQ(call(name, QStringLiteral("x"), QStringLiteral("y"), 1), QVariant(0)) << name;
    EXPECT_EQ(call("SysFunc", QStringLiteral("1"), QStringLiteral("ncParser"), QStringLiteral("/env/x")), QVariant(0));
    EXPECT_FALSE(terminated());
}

TEST_F(MachineBuiltins, SaveAndAppendWriteTheNamedFile)
{
    const QString path = workingFolder.filePath(QStringLiteral("out.txt"));
    EXPECT_EQ(call("savefile", path, {}, QStringLiteral("点 1\n")), QVariant(1));
    EXPECT_EQ(call("appendfile", path, {}, QStringLiteral("2\n")), QVariant(1));
    EXPECT_EQ(contentOf(path), QByteArray("点 1\n2\n"));
    EXPECT_EQ(call("savefile", path, {}, QStringLiteral("new")), QVariant(1));
    EXPECT_EQ(contentOf(path), QByteArray("new"));

    const QString missing = workingFolder.filePath(QStringLiteral("none/out.txt"));
    EXPECT_EQ(call("savefile", missing, {}, QStringLiteral("x")), QVariant(0));
    EXPECT_EQ(call("appendfile", missing, {}, QStringLiteral("x")), QVariant(0));
    EXPECT_FALSE(QFile::exists(missing));
}

// #9980 item 6 = 1: files of 1000 bytes or more are not counted.
TEST_F(MachineBuiltins, LineCountStopsBelowTheLimit)
{
    setItem(kDisplaySettingsParam, ::kFileSizeLimitItem, 1);
    const QByteArray lines = QByteArray(332, 'x') + '\n' + QByteArray(332, 'y') + '\n' + QByteArray(332, 'z') + '\n';
    ASSERT_EQ(lines.size(), 999);
    const struct {
        const char *name;
        QByteArray content;
        int count;
    } rows[] = {
        {"below", lines, 3},
        {"exact", lines + 'w', -1},
        {"empty", QByteArray(), 0},
    };
    for (const auto &row : rows) {
        const QString path = workingFolder.writeFile(QString::fromLatin1(row.name), row.content);
        EXPECT_EQ(call("getFileLineNum", {}, {}, path), QVariant(row.count)) << row.name;
    }
    EXPECT_EQ(call("getFileLineNum", {}, {}, workingFolder.filePath(QStringLiteral("absent"))), QVariant(-1));
}

// The application folder's script runs, whatever the working folder holds; its bytes are
// Latin-1, and the parameter expressions reach it evaluated and joined.
TEST_F(MachineBuiltins, JavaScriptRunsTheApplicationFoldersScript)
{
    workingFolder.writeFile(QStringLiteral("extScripts/extendWidgetFunc.js"), "'working folder'");
    const QString script = appFolder.writeFile(QStringLiteral("extScripts/extendWidgetFunc.js"),
                                               "widgetName + '|' + widgetFunc + '|' + widgetParam + '|\xe9'");
    EXPECT_EQ(call("JavaScript", QStringLiteral("n"), QStringLiteral("f"), QStringLiteral("1+2<<7")),
              QVariant(QStringLiteral("n|f|3<<7|\u00e9")));

    appFolder.writeFile(QStringLiteral("extScripts/extendWidgetFunc.js"), "throw new Error('x')");
    EXPECT_EQ(call("JavaScript"), QVariant(-1));
    QFile::remove(script);
    EXPECT_EQ(call("JavaScript"), QVariant(-1));
}

// Without the Modbus service no request succeeds: each ends the run, as a failed one does.
// An index reader finds no values, which is an index out of range.
TEST_F(MachineBuiltins, ModbusRowsWithoutTheServiceEndTheRun)
{
    for (const char *name : {"writeModbusHoldReg", "writeModbusCoil", "readModbusHoldReg", "readModbusCoil",
                             "readModbusInputStatus", "readModbusInputReg", "readmodbus_int16", "readmodbus_uint16",
                             "readmodbus_int32", "readmodbus_uint32"}) {
        setItem(kRunFlagsParam, kRunTerminatedItem, false);
        EXPECT_EQ(call(name, QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")), QVariant(0)) << name;
        EXPECT_TRUE(terminated()) << name;
    }
}

// A run being paused: the Modbus rows return 0 at once and leave the run flags alone.
TEST_F(MachineBuiltins, ModbusRowsSendNothingWhileThePlannerReportsAPause)
{
    machineSystem.planningActive = true;
    PARSELIST *marker = machineSystem.appendSegment();
    ASSERT_NE(marker, nullptr);
    marker->segmentType = 2;
    setItem(kRunFlagsParam, kPauseItem, true);
    for (const char *name : {"writeModbusHoldReg", "readModbusHoldReg", "readmodbus_uint16"})
        EXPECT_EQ(call(name, QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")), QVariant(0)) << name;
    EXPECT_FALSE(terminated());
    machineSystem.planningActive = false;
    machineSystem.clearSegments();
}

// The tip names the hidden child inside the frame that shows; other methods of the widget
// classes than the machine's own do nothing; without the sys dialog nothing happens.
TEST_F(MachineBuiltins, WidgetRowsActOnTheSysDialogsForm)
{
    QFrame frame;
    frame.setObjectName(QStringLiteral("f"));
    frame.resize(200, 100);
    auto *child = new QWidget(&frame);
    child->setObjectName(QStringLiteral("c"));
    auto *edit = new QPlainTextEdit(&frame);
    edit->setObjectName(QStringLiteral("e"));
    frame.show();
    child->hide();
    ASSERT_TRUE(vornvtest::waitFor([&frame] { return frame.isVisible() && !frame.visibleRegion().isEmpty(); }));

    EXPECT_EQ(call("Widget", QStringLiteral("c"), QStringLiteral("tag")), QVariant(0));
    EXPECT_FALSE(QToolTip::isVisible()) << "no sys dialog yet";
    machineSystem.form = &frame;
    EXPECT_EQ(call("Widget", QStringLiteral("c"), QStringLiteral("tag")), QVariant(0));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("f[c]"));
    QToolTip::hideText();

    EXPECT_EQ(call("PlainTextEdit", QStringLiteral("e"), QStringLiteral("insertText"), QStringLiteral("ab")),
              QVariant(0));
    EXPECT_EQ(call("PlainTextEdit", QStringLiteral("e"), QStringLiteral("plainText")), QVariant(QStringLiteral("ab")));
    EXPECT_EQ(call("PlainTextEdit", QStringLiteral("e"), QStringLiteral("clear")), QVariant(0));
    EXPECT_EQ(edit->toPlainText(), QString());
    child->show();
    EXPECT_EQ(call("Widget", QStringLiteral("c"), QStringLiteral("setFoucs")), QVariant(0));
    EXPECT_FALSE(child->hasFocus()) << "not one of the machine's methods";
    EXPECT_EQ(call("Label", QStringLiteral("missing"), QStringLiteral("playMovie")), QVariant(0));
}

TEST_F(MachineBuiltins, MeasuredSurfaceAndCalibrationThroughTheHooks)
{
    const QString points = workingFolder.writeFile(QStringLiteral("points.csv"), "0,0,1\n10,0,1\n0,10,1\n");
    EXPECT_EQ(call("bulidMeshFromFile", {}, {}, points), QVariant(1));
    EXPECT_EQ(measuredSurfaceFaceCount(), 1);
    EXPECT_EQ(call("bulidMeshFromFile", {}, {}, workingFolder.filePath(QStringLiteral("none.csv"))), QVariant(0));
    EXPECT_EQ(measuredSurfaceFaceCount(), 1) << "a missing file keeps the surface";
    buildSurfaceMesh({});

    // No samples and no search pass: the calibration still answers 0.
    EXPECT_EQ(call("AxisCalib", {}, {}, 0), QVariant(0));
}

} // namespace
