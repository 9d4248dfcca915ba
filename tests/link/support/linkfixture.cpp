/*
 * Gives link tests their surroundings: a filled parameter table, a capture of Qt's log messages, a
 * TCPTool running on its own thread and a simulated controller to talk to. The simulator starts
 * first, because its port must be in the parameters before the link starts. The link then connects
 * from its own thread, and the test thread follows it through parameters and machineSystem. Bodies
 * that must run on the link's thread go through LinkThread::run(), which waits for them to end.
 */
#include "linkfixture.h"

#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "link/qvtparser.h"
#include "machine/vorn1system.h"
#include "support/paramtable.h"

#include <QMetaObject>

namespace linktest {

namespace {

// Shared by all MessageLog objects, because the installed handler is a static function.
// Constructing a second log empties what the first one collected.
std::mutex logMutex;
QStringList logged;

} // namespace

// The small set-up, without the machine's groups. Items 9 and 16 of #1008 are the host and port
// the link connects to.
void setUpLinkParams(const QString &host, quint16 port)
{
    vornvtest::resetParamTable();
    std::lock_guard<std::mutex> lock(paramMutex);
    for (const auto &group : {std::pair<int, int>{324, 16}, {319, 23}, {1008, 30}, {1021, 24}, {1004, 0}, {1028, 8}})
        resizeParamGroup(group.first, group.second);
    systemParam[1008].item[9] = host;
    systemParam[1008].item[16] = int(port);
}

// Adds the machine's groups and the axis map to the set-up. The inner block keeps paramMutex to
// the table writes, so both machineSystem calls run without it, and the map is updated once the
// groups have their sizes.
void setUpControllerParams(const QString &host, quint16 port)
{
    vornvtest::resetParamTable();
    machineSystem.defineMachineGroups();
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        const std::pair<int, int> groups[] = {{299, 12}, {1004, 0}, {1008, 30}, {1020, 52}, {1021, 24}, {1022, 16},
                                              {1023, 12}, {1024, 18}, {1025, 6},  {1027, 0}, {1028, 8}, {9989, 0}};
        for (const auto &group : groups)
            resizeParamGroup(group.first, group.second);
        systemParam[1008].item[9] = host;
        systemParam[1008].item[16] = int(port);
    }
    machineSystem.updateAxisMap();
}

// Expects the command as the first payload byte. An empty or oversized payload gives an empty
// array.
QByteArray frameOf(const QByteArray &payload)
{
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(payload, frame);
    return QByteArray(reinterpret_cast<const char *>(frame), length);
}

// Locks for itself, so it must not be called with paramMutex held; online() and itemCount() share
// that rule.
QVariant item(int number, int index)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramHandleValueLocked(ParamHandle(number, index));
}

int itemCount(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramItemCount(systemParam[number]);
}

bool online()
{
    return item(324, 12).toBool();
}

// Empties the list before installing the handler, so the log holds only messages since this point.
MessageLog::MessageLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    logged.clear();
    previous = qInstallMessageHandler(handler);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(previous);
}

// Runs on the thread that logs. It does not pass the message on to the previous handler, so
// nothing is printed while a log exists.
void MessageLog::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logged.append(message);
}

// A list of its own: a shared copy released by this thread would look, to the race checker,
// unordered with the logging thread's next append.
QStringList MessageLog::messages() const
{
    std::lock_guard<std::mutex> lock(logMutex);
    QStringList copy;
    copy.reserve(logged.size());
    for (const QString &message : logged)
        copy.append(message);
    return copy;
}

bool MessageLog::contains(const QString &text) const
{
    std::lock_guard<std::mutex> lock(logMutex);
    for (const QString &message : logged) {
        if (message.contains(text))
            return true;
    }
    return false;
}

// The link is created without a parent, since Qt moves only parentless objects to another thread.
// The connection is made before start(), so the signal cannot be missed, and initLink() then runs
// on the new thread.
LinkThread::LinkThread()
{
    link = new TCPTool;
    link->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, link, &TCPTool::initLink);
    thread.start();
    machineSystem.connectLink(link);
}

LinkThread::~LinkThread()
{
    TCPTool *ending = link;
    // The link is destroyed on its own thread, which owns its sockets and timers.
    QMetaObject::invokeMethod(ending, [ending] { delete ending; }, Qt::BlockingQueuedConnection);
    // Only after the deletion: the blocking call needs the thread's event loop and would wait
    // forever once that had ended.
    thread.quit();
    thread.wait();
}

// Returns when the body has finished, so it may capture locals by reference. Called from the
// link's own thread it would deadlock.
void LinkThread::run(const std::function<void()> &body)
{
    QMetaObject::invokeMethod(link, body, Qt::BlockingQueuedConnection);
}

// Port 0 lets the system pick a free port, which is read back and stored for the link.
void ControllerTest::SetUp()
{
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0, {QStringLiteral("--no-stream")}));
    setUpControllerParams(QStringLiteral("127.0.0.1"), sim.tcpPort());
}

void ControllerTest::TearDown()
{
    link.reset();
}

// Waits until the link is online and the replies have filled items 0 and 14 of #1008. Only then is
// "drop on" sent, so it cannot disturb the start-up requests.
void ControllerTest::connectLink()
{
    using namespace std::chrono_literals;
    link = std::make_unique<LinkThread>();
    ASSERT_TRUE(vornvtest::waitFor(online, 5s));
    ASSERT_TRUE(vornvtest::waitFor([] {
        return !item(1008, 0).toString().isEmpty() && !item(1008, 14).toString().isEmpty();
    }, 5s)) << "the start-up requests were not answered";
    ASSERT_TRUE(sim.control(QStringLiteral("drop on")));
}

// Sends the frame and a marker frame behind it. Frames are handled in order, so once the marker's
// value shows, the injected command is done. The marker is command 39, or 8 if 39 itself is under
// test. Marker 300 travels as 2C 01 and is expected as 300 in cardQueueCount; with command 8 only
// the low byte goes out, and item 0 of #1021 becomes 44.
void ControllerTest::inject(quint8 command, const QByteArray &data)
{
    using namespace std::chrono_literals;
    ++marker;
    const quint8 markerCommand = command == 39 ? 8 : 39;
    QByteArray markerData(1, char(marker & 0xFF));
    if (markerCommand == 39)
        markerData.append(char(marker >> 8));
    const QByteArray bytes = frameOf(QByteArray(1, char(command)) + data)
                             + frameOf(QByteArray(1, char(markerCommand)) + markerData);
    ASSERT_TRUE(sim.control(QStringLiteral("send ") + QString::fromLatin1(bytes.toHex())));
    const int expected = markerCommand == 39 ? marker & 0xFFFF : marker & 0xFF;
    ASSERT_TRUE(vornvtest::waitFor([&] {
        return markerCommand == 39 ? machineSystem.cardQueueCount.load() == expected
                                   : item(1021, 0).toInt() == expected;
    }, 5s)) << "the link did not handle command " << int(command);
}

// Returns the TCP frames the simulator received during one connection, counted from 0, without the
// keep-alives of command 2. The next connection's time ends the series; the last one is
// open-ended, hence 1e300. A connection that never happened gives an empty list.
QList<QByteArray> ControllerTest::receivedSeries(int connection)
{
    const QList<double> connected = sim.eventTimes(QStringLiteral("connected"));
    if (connection >= connected.size())
        return {};
    const double from = connected.at(connection);
    const double to = connection + 1 < connected.size() ? connected.at(connection + 1) : 1e300;
    QList<QByteArray> frames;
    for (const auto &frame : sim.frames()) {
        if (frame.transport == QLatin1String("tcp") && frame.command() != 0x02 && frame.ms > from && frame.ms < to)
            frames.append(frame.bytes);
    }
    return frames;
}

} // namespace linktest
