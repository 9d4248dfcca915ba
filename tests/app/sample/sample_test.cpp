// The sample application end to end: the program's own start-up on a copy of sample/, its main
// window and forms, and the simulated controller as a separate process. Buttons are pressed
// with real mouse events on the real buttons. Runs on a virtual X display, so that the 3D view
// has a GL context and keeps the tool path.
#include "app/environmentstartup.h"
#include "app/widget.h"
#include "machine/vorn1system.h"
#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "script/qtexecute.h"
#include "support/simprocess.h"
#include "support/testsupport.h"
#include "view3d/trackopenglwidget.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr double kPulsesPerMm = 1000.0;  // the sample's gear ratio on every axis
constexpr auto kRunDeadline = 90s;       // generous: the machine may be loaded

// Messages of the program's own making; the platform's complaints about a missing sound
// server or session bus are not the sample's.
QStringList &logged()
{
    static QStringList messages;
    return messages;
}
QtMessageHandler previousHandler = nullptr;
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    static const char *const environmentNoise[] = {"PulseAudio", "pa_context", "QStandardPaths", "XDG_RUNTIME_DIR",
                                                   "libEGL", "MESA", "QSoundEffect(pulseaudio)", "D-Bus", "dbus",
                                                   "propagateSizeHints", "Failed to create context",
                                                   "QOpenGLContext creation failed", "makeCurrent() failed"};
    bool noise = false;
    for (const char *word : environmentNoise)
        noise = noise || text.contains(QLatin1String(word));
    if (type != QtDebugMsg && type != QtInfoMsg && !noise)
        logged().append(text);
    if (previousHandler)
        previousHandler(type, context, text);
}

bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

std::string describe(const QMap<int, int> &lines)
{
    std::string text = "segments per line:";
    for (auto it = lines.begin(); it != lines.end(); ++it)
        text += " " + std::to_string(it.key()) + "x" + std::to_string(it.value());
    return text;
}

bool flag(int item) { return ParamHandle(kRunFlagsParam, item).toBool(); }
bool runActive() { return flag(kRunRequestItem) || machineSystem.passRunning.load(); }

// The program as `make run` starts it, once per test process.
struct SampleProgram {
    SampleProgram()
    {
        previousHandler = qInstallMessageHandler(recordMessage);
        if (!copyFolder(QStringLiteral(VORNV_SAMPLE_DIR), folder.path()) || !sim.start(QStringLiteral("127.0.0.1"), 0))
            return;
        // The simulated machine runs five times faster than real time; pulses are unchanged.
        if (!sim.control(QStringLiteral("timescale 5")))
            return;
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        QDir::setCurrent(folder.path());
        runMode = kStandaloneMode;
        environmentStartup(QStringLiteral("127.0.0.1"), sim.tcpPort(), QString(), vornvtest::uniqueShareMemKey());
        window = std::make_unique<Widget>(nullptr);
        window->show();
        started = vornvtest::waitFor([this] {
            return window->mainFormWidget() && window->mainFormWidget()->isVisible()
                   && ParamHandle(kMotionStatusParam, kControllerOnlineItem).toBool() && find<QLabel>("onlineState")
                   && find<QLabel>("onlineState")->text() == QStringLiteral("已联机");
        }, 30s);
    }
    ~SampleProgram()
    {
        window.reset();
        machineSystem.stopWorkerThreads();
        stopLink();
        qInstallMessageHandler(previousHandler);
        qunsetenv("VORNV_APP_DIR");
    }
    template <typename T>
    T *find(const char *name) const
    {
        QWidget *form = window ? window->mainFormWidget() : nullptr;
        return form ? form->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void click(const char *name)
    {
        QPushButton *button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A value of the simulator's "motion" line.
    qint64 motion(const QString &name, int offset = 0)
    {
        QStringList output;
        if (!sim.control(QStringLiteral("motion"), &output) || output.isEmpty())
            return -1;
        const QStringList words = output.first().split(QLatin1Char(' '));
        const int at = words.indexOf(name);
        return at >= 0 && at + 1 + offset < words.size() ? words.at(at + 1 + offset).toLongLong() : -1;
    }
    double label(const char *name) const
    {
        QLabel *widget = find<QLabel>(name);
        return widget ? widget->text().toDouble() : std::nan("");
    }
    QString text(const char *name) const
    {
        QLabel *widget = find<QLabel>(name);
        return widget ? widget->text() : QString();
    }
    // Tool-path segments of the view that go down by more than 1 mm: the plunges.
    int viewPlunges() const
    {
        int count = 0;
        if (!machineSystem.trackView)
            return count;
        for (const WorkpieceTrack &track : machineSystem.trackView->workpieceTracks())
            for (const TrackChunk &chunk : track.chunks)
                for (const TrackSegmentInfo &info : chunk.infos)
                    count += info.end[2] < info.start[2] - 1.0f ? 1 : 0;
        return count;
    }
    // Lines of the tool-path segments the 3D view holds (the parse sequence of the run, which
    // is the file's line in a program without loops and calls), with their count.
    QMap<int, int> viewLines() const
    {
        QMap<int, int> lines;
        if (!machineSystem.trackView)
            return lines;
        for (const WorkpieceTrack &track : machineSystem.trackView->workpieceTracks())
            for (const TrackChunk &chunk : track.chunks)
                for (int line : chunk.lines)
                    ++lines[line];
        return lines;
    }
    int viewSegments() const
    {
        int count = 0;
        for (int n : viewLines())
            count += n;
        return count;
    }
    // Chooses a program of sample/nc as the machining program, as the open dialog would.
    void choose(const QString &name)
    {
        ParamHandle(kMachiningFileParam).store(folder.path() + QStringLiteral("/nc/") + name);
    }
    bool waitIdle() { return vornvtest::waitFor([] { return !runActive(); }, kRunDeadline); }

    vornvtest::TempAppFolder folder;
    vornvtest::SimProcess sim;
    std::unique_ptr<Widget> window;
    bool started = false;
};

class SampleApplication : public ::testing::Test {
protected:
    static void SetUpTestSuite() { program = new SampleProgram; }
    static void TearDownTestSuite()
    {
        delete program;
        program = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(program->started) << logged().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(program->waitIdle());
        // The view starts each test empty; its tool path is the test's own.
        if (machineSystem.trackView)
            machineSystem.trackView->clearTrack();
    }
    // Without a GL context (no virtual display) the view keeps no tool path to look at.
    static bool viewHasGl() { return machineSystem.trackView && machineSystem.trackView->isValid(); }
    static SampleProgram *program;
};
SampleProgram *SampleApplication::program = nullptr;

// Start-up runs every script of the sample without an error, every tagged widget of the main
// form and of the settings dialog is bound, and the error texts are in place.
TEST_F(SampleApplication, LoadsWithoutErrorsAndBindsEveryTaggedWidget)
{
    EXPECT_TRUE(logged().isEmpty()) << logged().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ParamHandle(kLastErrorParam).value().toString().trimmed(), QString());
    EXPECT_EQ(ParamHandle(kErrorTextParam, 89).toString(), QStringLiteral("控制器应答超时"));

    const auto unboundIn = [](QWidget *root, int *bound) {
        QStringList unbound;
        for (QWidget *widget : root->findChildren<QWidget *>()) {
            if (widget->accessibleDescription().isEmpty())
                continue;
            if (widget->property("WidgetAttributeStruct").isValid())
                ++*bound;
            else
                unbound.append(widget->objectName());
        }
        return unbound;
    };
    int bound = 0;
    EXPECT_EQ(unboundIn(program->window->mainFormWidget(), &bound), QStringList());
    EXPECT_GE(bound, 30);
    EXPECT_NE(machineSystem.trackView.data(), nullptr) << "the \"track\" frame holds the 3D view";
    EXPECT_TRUE(vornvtest::waitFor([] {
        return program->find<QPlainTextEdit>("programView")->toPlainText().contains(QStringLiteral("WHILE"));
    })) << "mainInit offers the bolt circle: " << program->find<QPlainTextEdit>("programView")->toPlainText().toStdString();

    program->click("settingsButton");
    ASSERT_TRUE(vornvtest::waitFor([] { return program->window->auxDialogWidget() != nullptr; }, 10s));
    QDialog *dialog = program->window->auxDialogWidget();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("机床设置"));
    int dialogBound = 0;
    EXPECT_EQ(unboundIn(dialog, &dialogBound), QStringList());
    auto *motion = dialog->findChild<QTableWidget *>(QStringLiteral("motionTable"));
    ASSERT_NE(motion, nullptr);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(motion->rowCount(), paramItemCount(systemParam[kMotionParam]));
    }
    auto *errors = dialog->findChild<QTableWidget *>(QStringLiteral("errorsTable"));
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->rowCount(), 90);
    dialog->reject();
    EXPECT_TRUE(vornvtest::waitFor([] { return program->window->auxDialogWidget() == nullptr; }, 10s));
}

// Cycle start on the bolt circle: the run ends on the program's end point in the coordinate
// labels and in the simulator's pulse totals, the view holds the program's segments, and the
// run state returns to idle.
TEST_F(SampleApplication, CycleStartRunsTheBoltCircleOnTheSimulatedMachine)
{
    if (!viewHasGl())
        GTEST_SKIP() << "no GL context for the 3D view";
    program->choose(QStringLiteral("boltcircle.nc"));
    program->click("startButton");
    bool sawRunning = false;
    ASSERT_TRUE(vornvtest::waitFor([&sawRunning] {
        sawRunning = sawRunning || program->text("runState") == QStringLiteral("运行中");
        return sawRunning && !runActive();
    }, kRunDeadline)) << ParamHandle(kLastErrorParam).value().toString().toStdString();
    EXPECT_FALSE(flag(kRunTerminatedItem)) << ParamHandle(kLastErrorParam).value().toString().toStdString();
    EXPECT_FALSE(flag(kPauseItem));

    // End point X50 Y40 Z5, the centre of the circle above the work; on a loaded machine the
    // simulator may still be finishing the last move when the run state turns idle.
    vornvtest::waitFor([] {
        return program->motion(QStringLiteral("pulses"), 0) == 50000 && program->motion(QStringLiteral("pulses"), 1) == 40000
               && program->motion(QStringLiteral("pulses"), 2) == 5000;
    }, kRunDeadline);
    EXPECT_EQ(program->motion(QStringLiteral("pulses"), 0), 50000);
    EXPECT_EQ(program->motion(QStringLiteral("pulses"), 1), 40000);
    EXPECT_EQ(program->motion(QStringLiteral("pulses"), 2), 5000);
    ASSERT_TRUE(vornvtest::waitFor([] {
        return std::abs(program->label("machineX") - 50.0) < 1e-6 && std::abs(program->label("machineY") - 40.0) < 1e-6
               && std::abs(program->label("machineZ") - 5.0) < 1e-6 && program->text("runState") == QStringLiteral("空闲");
    }, 30s)) << program->text("machineX").toStdString() << " " << program->text("machineY").toStdString() << " "
             << program->text("machineZ").toStdString() << " " << program->text("runState").toStdString();
    EXPECT_NEAR(program->label("workX"), 50.0, 1e-6);

    // Six plunges, and in all the first rapid, three moves per hole and the last rapid.
    ASSERT_TRUE(vornvtest::waitFor([] { return program->viewPlunges() >= 6 && program->viewSegments() >= 20; }, 30s))
        << describe(program->viewLines());
    EXPECT_EQ(program->viewPlunges(), 6);
    EXPECT_EQ(program->viewSegments(), 20) << describe(program->viewLines());

    const QByteArray screenshot = qgetenv("VORNV_SAMPLE_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        // A widget grab leaves GL children black: paint the view's own frame into it.
        QPixmap shot = program->window->grab();
        if (auto *view = program->window->findChild<trackOpenGLwidget *>()) {
            QPainter painter(&shot);
            painter.drawImage(view->mapTo(program->window.get(), QPoint()), view->grabFramebuffer());
        }
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(screenshot)));
    }
}

// Pause in the middle of the pocket, then cycle start again: the program goes on from where it
// stopped (no line before the pause point is cut twice) and ends on its end point.
TEST_F(SampleApplication, PauseAndResumeContinueWhereTheProgramStopped)
{
    if (!viewHasGl())
        GTEST_SKIP() << "no GL context for the 3D view";
    program->choose(QStringLiteral("pocket.nc"));
    program->click("startButton");
    // Somewhere in the zig-zag passes.
    ASSERT_TRUE(vornvtest::waitFor([] { return program->viewLines().value(7) >= 1; }, kRunDeadline));
    program->click("pauseButton");
    ASSERT_TRUE(vornvtest::waitFor([] { return flag(kPauseItem) && !runActive(); }, kRunDeadline))
        << ParamHandle(kLastErrorParam).value().toString().toStdString();
    EXPECT_TRUE(vornvtest::waitFor([] { return program->text("runState") == QStringLiteral("暂停"); }, 10s));
    const QMap<int, int> beforeResume = program->viewLines();
    const int pausedAt = beforeResume.lastKey();
    EXPECT_LT(pausedAt, 22) << "paused before the end";

    program->click("startButton");
    ASSERT_TRUE(vornvtest::waitFor([] { return runActive(); }, 10s));
    ASSERT_TRUE(program->waitIdle());
    EXPECT_FALSE(flag(kRunTerminatedItem)) << ParamHandle(kLastErrorParam).value().toString().toStdString();
    EXPECT_FALSE(flag(kPauseItem));
    EXPECT_EQ(program->motion(QStringLiteral("pulses"), 0), 0);
    EXPECT_EQ(program->motion(QStringLiteral("pulses"), 1), 0);
    EXPECT_EQ(program->motion(QStringLiteral("pulses"), 2), 5000);
    const QMap<int, int> lines = program->viewLines();
    for (auto it = beforeResume.begin(); it != beforeResume.end(); ++it) {
        if (it.key() < pausedAt) {
            EXPECT_EQ(lines.value(it.key()), it.value()) << "line " << it.key() + 1 << " was cut again";
        }
    }
    EXPECT_GE(lines.value(19), 1) << "the finish pass ran";
}

// Stop ends a running program at once; the next cycle start runs the program from its top.
TEST_F(SampleApplication, StopEndsTheRunAndTheNextStartWorks)
{
    if (!viewHasGl())
        GTEST_SKIP() << "no GL context for the 3D view";
    program->choose(QStringLiteral("boltcircle.nc"));
    program->click("startButton");
    ASSERT_TRUE(vornvtest::waitFor([] { return program->viewPlunges() >= 1; }, kRunDeadline));
    program->click("stopButton");
    ASSERT_TRUE(program->waitIdle());
    EXPECT_TRUE(flag(kRunTerminatedItem));
    EXPECT_TRUE(vornvtest::waitFor([] { return program->text("runState") == QStringLiteral("已停止"); }, 10s));
    EXPECT_LT(program->viewPlunges(), 6) << "stopped before the last hole";
    // The stop request is cleared once the machine is at rest; cycle start waits for that.
    ASSERT_TRUE(vornvtest::waitFor([] { return !flag(kResetRequestItem); }, 10s));

    machineSystem.trackView->clearTrack();
    program->click("startButton");
    ASSERT_TRUE(vornvtest::waitFor([] { return runActive(); }, 10s));
    ASSERT_TRUE(program->waitIdle());
    EXPECT_FALSE(flag(kRunTerminatedItem)) << ParamHandle(kLastErrorParam).value().toString().toStdString();
    EXPECT_EQ(program->motion(QStringLiteral("pulses"), 0), 50000);
    EXPECT_EQ(program->motion(QStringLiteral("pulses"), 1), 40000);
    EXPECT_TRUE(vornvtest::waitFor([] { return program->viewPlunges() == 6; }, 10s)) << "all six holes, from the top";
}

} // namespace
