#pragma once
// Programs run online: the machine interpreter's worker threads, the real link on its own
// thread and the simulated controller as a separate process that executes what it receives.
// The test thread stands in for the main window's tick (the status refresh).
#include "interp/language/support/programrunfixture.h"
#include "link/qvtparser.h"
#include "link/tcptool.h"
#include "machine/motionitems.h"
#include "machine/vorn1system.h"
#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "recordinglink.h"
#include "support/paramtable.h"
#include "support/simprocess.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"

#include <QFile>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace onlinerun {

using namespace std::chrono_literals;
using vornvtest::setItem;

constexpr double kGear = 1000.0;       // pulses per mm
constexpr double kMaxSpeed = 6000.0;   // mm/min
constexpr int kCoolantPort = 5;

inline bool runFlag(int item) { return ParamHandle(kRunFlagsParam, item).toBool(); }
inline bool online() { return ParamHandle(kMotionStatusParam, kControllerOnlineItem).toBool(); }

// The link on its own thread, made and started there and connected to the machine
// interpreter as start-up connects it.
class LinkThread {
public:
    LinkThread()
        : thread([] {
              auto *made = new TCPTool;
              made->initLink();
              return made;
          }),
          link(thread.object)
    {
        machineSystem.connectLink(link);
    }
    ~LinkThread() { machineSystem.connectLink<TCPTool>(nullptr); }
    machinetest::EventLoopThread<TCPTool> thread;
    TCPTool *link = nullptr;
};

// The payload (command and data) of a logged frame.
inline QByteArray payloadOf(const vornvtest::SimProcess::LoggedFrame &frame)
{
    const int length = frame.bytes.size() - qvtframe::kHeaderBytes - qvtframe::kTrailerBytes;
    return length < 0 ? QByteArray() : frame.bytes.mid(1, 1) + frame.bytes.mid(qvtframe::kHeaderBytes, length);
}

class OnlineRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0));
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        programrun::configureParameters();
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            const std::pair<int, int> groups[] = {{299, 12}, {1004, 0}, {1008, 30}, {1020, 52}, {1021, 24},
                                                  {1022, 16}, {1023, 12}, {1024, 18}, {1025, 6}, {1027, 0},
                                                  {1028, 8}, {9989, 0}, {339, 4}, {340, 4}};
            for (const auto &group : groups)
                resizeParamGroup(group.first, group.second);
            systemParam[kNetworkParam].item[9] = QStringLiteral("127.0.0.1");
            systemParam[kNetworkParam].item[16] = int(sim.tcpPort());
            for (int number = 8000; number < 9000; ++number)
                systemParam[number].value = int(-1);
            systemParam[kLibraryPathParam].value = QString(folder.path() + QStringLiteral("/env/"));
        }
        for (int axis = 0; axis < 6; ++axis) {
            setItem(kGearRatioParam, axis, kGear);
            setItem(1010 + axis, 36, 1);  // axis in use: its homing states are reported
        }
        setItem(kMotionParam, machine::kMaxSpeedItem, kMaxSpeed);
        setItem(1021, 11, 100);  // spindle override, percent
        setItem(::kCoolantParam, machine::kSwitchPortItem, kCoolantPort);
        setItem(::kCoolantParam, machine::kSwitchLevelItem, 1);
        machineSystem.updateAxisMap();
        machineSystem.clearLastErrorCode();
        machineSystem.statusSilenceLimitMs = machine::kStatusSilenceLimitMs;
        machineSystem.replyAfterMotionLimitMs = machine::kReplyAfterMotionLimitMs;
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        // The special programs that follow a finished or paused run do nothing here.
        for (const char *name : {"env/end.nc", "env/safez.nc", "env/pause.nc"})
            folder.writeFile(QString::fromLatin1(name), "G90\n");
        link = std::make_unique<LinkThread>();
        ASSERT_TRUE(vornvtest::waitFor(online, 5s));
        ASSERT_TRUE(vornvtest::waitFor([] { return !runFlag(kSimulationItem); }, 5s));
    }
    void TearDown() override
    {
        machineSystem.stopWorkerThreads();
        link.reset();
        machineSystem.clearProgramIndex();
        machineSystem.clearSegments();
        qunsetenv("VORNV_APP_DIR");
        vornvtest::resetParamTable();
    }
    // Runs `program` as the machining file until the run request is taken and has ended;
    // the test thread refreshes the status as the main window's tick would.
    // Each run is a machining run on fresh worker threads and program index.
    bool run(const QByteArray &program, std::chrono::milliseconds deadline = 30s)
    {
        machineSystem.stopWorkerThreads();
        machineSystem.clearProgramIndex();
        machineSystem.clearSegments();
        ParamHandle(kMachiningFileParam).store(folder.writeFile(QStringLiteral("main%1.nc").arg(++runs), program));
        ParamHandle(kRunFlagsParam, kMdiItem).store(false);  // the special programs run as MDI
        machineSystem.startWorkerThreads();
        ParamHandle(kRunFlagsParam, kRunRequestItem).store(true);
        int tick = 0;
        return vornvtest::waitFor([&tick] {
            machineSystem.refreshStatus(tick++ % 100);
            return !runFlag(kRunRequestItem) && !machineSystem.passRunning.load();
        }, deadline);
    }
    int runs = 0;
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
    // Payloads the simulator received over TCP with the given opcode, in order.
    QList<QByteArray> received(quint8 opcode)
    {
        QList<QByteArray> payloads;
        for (const auto &frame : sim.frames()) {
            if (frame.transport == QLatin1String("tcp") && frame.command() == opcode)
                payloads.append(payloadOf(frame));
        }
        return payloads;
    }
    int lastError() const { return machineSystem.lastErrorCode.load(); }

    vornvtest::SimProcess sim;
    vornvtest::TempAppFolder folder;
    std::unique_ptr<LinkThread> link;
};

} // namespace onlinerun
