// The controller built-ins against the simulated controller: FRAM, the flash image of the
// axis groups, parameter messages and the factory password.
#include "builtinsfixture.h"

#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "param/paramgroups.h"
#include "support/simprocess.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

using namespace std::chrono_literals;
using builtinstest::BuiltinsTest;
using vornvtest::waitFor;

namespace {

bool online()
{
    // Item 12 of group 324 is the flag that connectLink waits for before a test uses the link.
    return ParamHandle(324, 12).toBool();
}

QVector<QVariant> groupItems(int number)
{
    // The copy is made under the lock, so a test can compare it later without holding the mutex.
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number].item;
}

void setGroupItems(int number, const QVector<QVariant> &items)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    // The whole vector is replaced, so the group also takes on the size of the new list.
    systemParam[number].item = items;
}

// An image of `length` bytes: #1010 holds one byte array, the other groups are empty. The
// fixed part is 36 bytes (length, magic, version, six counts), the array 9 bytes more than
// its content.
void setImageLength(int length)
{
    // For a length of 4100 the content is 4055 bytes: 36 + 9 + 4055. Lengths below 45 cannot be
    // built this way.
    setGroupItems(1010, {QByteArray(length - 45, 'x')});
    for (int number = 1011; number <= 1015; ++number)
        setGroupItems(number, {});
}

// The link on its own thread connected to the simulated controller, as start-up runs it.
class ControllerBuiltins : public BuiltinsTest {
protected:
    void SetUp() override
    {
        BuiltinsTest::SetUp();
        // Port 0 is passed here, and the port actually in use is asked from the simulator below.
        ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0, {QStringLiteral("--no-stream")}));
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            // The groups need their full size before single items are assigned, and address and
            // port must be stored before connectLink starts the link.
            for (const auto &group : {std::pair<int, int>{324, 16}, {319, 23}, {1008, 30}, {1021, 24}, {1028, 8}})
                resizeParamGroup(group.first, group.second);
            systemParam[1008].item[9] = QStringLiteral("127.0.0.1");
            systemParam[1008].item[16] = int(sim.tcpPort());
        }
    }
    void TearDown() override
    {
        // The pointer stays null in a test that never calls connectLink, and then no thread has to
        // be stopped.
        if (link) {
            TCPTool *ending = link;
            // The link ends on its own thread, which owns its sockets.
            QMetaObject::invokeMethod(ending, [ending] { delete ending; }, Qt::BlockingQueuedConnection);
            // The loop may stop only after the blocking call above, which needs it to run the
            // deletion. Waiting is required because a QThread must not be destroyed while it runs.
            thread.quit();
            thread.wait();
        }
        BuiltinsTest::TearDown();
    }
    void connectLink()
    {
        link = new TCPTool;
        // The move comes before the thread starts, so initLink, called through the started signal,
        // runs on the link's own thread.
        link->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, link, &TCPTool::initLink);
        thread.start();
        machineSystem.connectLink(link);
        ASSERT_TRUE(waitFor(online));
    }
    // Frames the simulator received with one of these commands, as "command:field:field".
    QStringList framesOf(std::initializer_list<int> commands, int skip = 0)
    {
        QStringList described;
        for (const auto &frame : sim.frames()) {
            const int command = frame.command();
            if (std::find(commands.begin(), commands.end(), command) == commands.end())
                continue;
            // Four bytes in front and two at the end are framing; what remains is the payload.
            const QByteArray data = frame.bytes.mid(4, frame.bytes.size() - 6);
            QString text = QString::number(command);
            // A read (72) carries a 32-bit address and a 16-bit length, a chunk (73) a 16-bit
            // offset in the page and a length, a commit (74) a page number. "73:1024:1024" is thus
            // the second chunk of a page.
            if (command == 72)
                text += QStringLiteral(":%1:%2").arg(qFromLittleEndian<quint32>(data.constData()))
                            .arg(qFromLittleEndian<quint16>(data.constData() + 4));
            else if (command == 73)
                text += QStringLiteral(":%1:%2").arg(qFromLittleEndian<quint16>(data.constData()))
                            .arg(qFromLittleEndian<quint16>(data.constData() + 2));
            else if (command == 74)
                text += QStringLiteral(":%1").arg(qFromLittleEndian<quint16>(data.constData()));
            described << text;
        }
        return described.mid(skip);
    }
    bool waitForFrames(std::initializer_list<int> commands, int count)
    {
        // The count covers all frames since the simulator started, so a caller that has sent some
        // before must add them to the number it waits for.
        return waitFor([&] { return framesOf(commands).size() >= count; });
    }
    QByteArray fileBytes(const QString &key)
    {
        QFile file(appFile(key));
        // The marker text tells a missing file from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    vornvtest::SimProcess sim;
    QThread thread;
    TCPTool *link = nullptr;
};

} // namespace

TEST_F(ControllerBuiltins, OfflineBuiltinsSendNothingAndReturnZero)
{
    // connectLink is not called here, so these built-ins run without a connection.
    for (const char *name : {"readFram", "setFactoryPassword", "writeParamToSpiflash", "readParamToSpiflash",
                             "readSpiflash"})
        EXPECT_EQ(call(QString::fromLatin1(name), QStringLiteral("/f"), QStringLiteral("4"), 0), QVariant(0)) << name;
    EXPECT_EQ(call(QStringLiteral("vibrate"), {}, {}, 3), QVariant(0));
}

// Full pages go as four chunks and a commit; the last partial page as its chunks, one
// remainder chunk and its commit.
TEST_F(ControllerBuiltins, ImageIsWrittenInChunksAndCommittedPages)
{
    struct Row {
        int length;
        QStringList expected;
    };
    const QStringList fullPage{QStringLiteral("73:0:1024"), QStringLiteral("73:1024:1024"),
                               QStringLiteral("73:2048:1024"), QStringLiteral("73:3072:1024"), QStringLiteral("74:0")};
    // 4100 bytes fill page 0 and leave 4 for page 1, so offsets begin at 0 again there. 2048 bytes
    // are two whole chunks, and no empty remainder chunk may follow them.
    const Row rows[] = {
        {4096, fullPage},
        {4100, fullPage + QStringList{QStringLiteral("73:0:4"), QStringLiteral("74:1")}},
        {2048, {QStringLiteral("73:0:1024"), QStringLiteral("73:1024:1024"), QStringLiteral("74:0")}},
    };
    connectLink();
    for (const Row &row : rows) {
        // Earlier rows have left their frames in the list, so this row is compared from here on.
        const int before = framesOf({73, 74}).size();
        setImageLength(row.length);
        EXPECT_EQ(call(QStringLiteral("writeParamToSpiflash")), QVariant(0));
        // The simulator receives the frames in its own time, so the comparison has to wait for
        // them.
        ASSERT_TRUE(waitForFrames({73, 74}, before + row.expected.size())) << row.length;
        EXPECT_EQ(framesOf({73, 74}, before), row.expected) << row.length;
    }
}

// 5000 bytes: #1010 a byte array of 4931 bytes (4940 streamed), #1012 a double (13) and a
// text (11); the second page is read back from flash addresses 4096 to 4999.
TEST_F(ControllerBuiltins, ImageRoundTripRestoresTheGroupsAndKeepsTheFile)
{
    connectLink();
    // This call also empties groups 1011 to 1015. The 24 bytes left free are the double and the
    // text that go into #1012 below.
    setImageLength(5000 - 24);
    QByteArray content(4931, '\0');
    // Multiplying by 7 makes the bytes repeat only every 256 positions, so swapped or shifted
    // 1024-byte chunks need more than this pattern: the chunk addresses are checked separately
    // below.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    setGroupItems(1010, {content});
    setGroupItems(1012, {1.5, QStringLiteral("z")});
    call(QStringLiteral("writeParamToSpiflash"));
    // Two commits mean that both pages are in the simulated flash before they are read back.
    ASSERT_TRUE(waitForFrames({74}, 2));
    const QVector<QVariant> written1010 = groupItems(1010), written1012 = groupItems(1012);
    // Both groups are overwritten so that equal values afterwards can only come from the flash.
    setGroupItems(1010, {QStringLiteral("old")});
    setGroupItems(1012, {});

    EXPECT_EQ(call(QStringLiteral("readParamToSpiflash"), QStringLiteral("/flash.bin")), QVariant(0));
    EXPECT_EQ(groupItems(1010), written1010);
    EXPECT_EQ(groupItems(1012), written1012);
    // The first request fetches just the 12 header bytes; the image is then read from address 0
    // again, in four full chunks and the last 5000 - 4096 = 904 bytes.
    EXPECT_EQ(framesOf({72}), (QStringList{QStringLiteral("72:0:12"), QStringLiteral("72:0:1024"),
                                           QStringLiteral("72:1024:1024"), QStringLiteral("72:2048:1024"),
                                           QStringLiteral("72:3072:1024"), QStringLiteral("72:4096:904")}));
    const QByteArray file = fileBytes(QStringLiteral("/flash.bin"));
    ASSERT_EQ(file.size(), 4996);  // the image without its length
    EXPECT_EQ(qFromBigEndian<quint32>(file.constData()), 23130u);
    EXPECT_EQ(qFromBigEndian<quint32>(file.constData() + 4), 539300401u);
    constexpr int kContentAt = 12 + 9;  // magic, version, count, then the variant's header
    EXPECT_EQ(file.mid(kContentAt, 16), content.left(16));
    // Without the 4-byte length, file offset 4092 is image offset 4096, so these eight bytes are
    // the first of the second page.
    EXPECT_EQ(file.mid(4092, 8), content.mid(4092 - kContentAt, 8));
}

// A header that is not ours ends the read after one request: groups and file stay.
TEST_F(ControllerBuiltins, BadHeaderLeavesGroupsAndFileUnchanged)
{
    struct Row {
        const char *name;
        QByteArray header;  // empty: blank flash
    };
    auto header = [](quint32 length, quint32 magic, quint32 version) {
        QByteArray bytes(12, '\0');
        // The length is stored low byte first, but magic and version high byte first, as
        // QDataStream writes them by default.
        qToLittleEndian<quint32>(length, bytes.data());
        qToBigEndian<quint32>(magic, bytes.data() + 4);
        qToBigEndian<quint32>(version, bytes.data() + 8);
        return bytes;
    };
    // The blank row must come first, because each later row commits a header to page 0. The two
    // length rows lie just outside the limits: one byte above 1 MiB, and one below the 12 bytes of
    // the header itself.
    const Row rows[] = {
        {"blank", {}},
        {"magic", header(100, 23131, 539300401)},
        {"version", header(100, 23130, 1)},
        {"too long", header((1 << 20) + 1, 23130, 539300401)},
        {"too short", header(11, 23130, 539300401)},
    };
    connectLink();
    appFolder.writeFile(QStringLiteral("flash.bin"), "keep");
    for (const Row &row : rows) {
        if (!row.header.isEmpty()) {
            const int commits = framesOf({74}).size();
            machineSystem.sendSpiFlashWrite(0, row.header.constData(), row.header.size());
            machineSystem.sendSpiFlashCommit(0);
            // The commit must have arrived before the read starts, or the read could still see the
            // header of the previous row.
            ASSERT_TRUE(waitForFrames({74}, commits + 1)) << row.name;
        }
        setGroupItems(1010, {7});
        const int before = framesOf({72}).size();
        EXPECT_EQ(call(QStringLiteral("readParamToSpiflash"), QStringLiteral("/flash.bin")), QVariant(0));
        // One request is the header alone; a second would mean that the read went on to the image.
        EXPECT_EQ(framesOf({72}).size() - before, 1) << row.name;
        EXPECT_EQ(groupItems(1010), QVector<QVariant>{7}) << row.name;
        EXPECT_EQ(fileBytes(QStringLiteral("/flash.bin")), QByteArray("keep")) << row.name;
    }
}

TEST_F(ControllerBuiltins, LinkDropDuringAReadEndsIt)
{
    connectLink();
    setImageLength(5000);
    call(QStringLiteral("writeParamToSpiflash"));
    ASSERT_TRUE(waitForFrames({74}, 2));
    setGroupItems(1010, {7});
    // The connection closes part way through the image, after the header was accepted.
    ASSERT_TRUE(sim.control(QStringLiteral("flashclose 2")));  // the header and one chunk
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(call(QStringLiteral("readParamToSpiflash"), QStringLiteral("/flash.bin")), QVariant(0));
    // The read has to notice the lost link and return within 1.5 seconds.
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(groupItems(1010), QVector<QVariant>{7});
    // No partial file may be left, and the group above keeps its value.
    EXPECT_FALSE(QFile::exists(appFile(QStringLiteral("/flash.bin"))));
}

TEST_F(ControllerBuiltins, ReadFramGivesTheBytesOrEmptyText)
{
    connectLink();
    machineSystem.sendFramWrite(16, QStringLiteral("ABC"));
    // The text argument is the byte count and the number is the address, matching the write to 16
    // above.
    EXPECT_EQ(call(QStringLiteral("readFram"), {}, QStringLiteral("3"), 16), QVariant(QStringLiteral("ABC")));
    ASSERT_TRUE(sim.control(QStringLiteral("silent on")));
    const QVariant silent = call(QStringLiteral("readFram"), {}, QStringLiteral("3"), 16);
    // Without an answer the result is still a string, unlike the number 0 that the offline call
    // returns.
    EXPECT_EQ(silent.type(), QVariant::String);
    EXPECT_TRUE(silent.toString().isEmpty()) << qPrintable(silent.toString());
}

TEST_F(ControllerBuiltins, NetMessageAndFactoryPasswordBytes)
{
    connectLink();
    EXPECT_EQ(call(QStringLiteral("sendNetMessage"), QStringLiteral("12<<3"), {}, 5), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("sendNetMessage"), QStringLiteral("12<<3<<0"), {}, 5), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("setFactoryPassword"), QStringLiteral("abc"), QStringLiteral("123456789")),
              QVariant(0));
    // The password frame is sent last on the same connection, so once it has arrived, any message
    // frame sent before it has arrived too.
    ASSERT_TRUE(waitForFrames({245}, 1));
    QList<QByteArray> messages, passwords;
    for (const auto &frame : sim.frames()) {
        const QByteArray data = frame.bytes.mid(4, frame.bytes.size() - 6);
        if (frame.command() == 70)
            messages << data;
        if (frame.command() == 245)
            passwords << data;
    }
    ASSERT_EQ(messages.size(), 1);
    // After the bytes 0 and 3 comes 12, low byte first, then the data length 9. The data is the
    // number 5 as a streamed QVariant: type 2 (int), a null flag of 0 and the value, high byte
    // first.
    EXPECT_EQ(messages.first().toHex(), QByteArray("00030c00" "0900" "00000002" "00" "00000005"));
    ASSERT_EQ(passwords.size(), 1);
    // Each text takes eight bytes: "abc" is filled up with zeros and "123456789" loses its last
    // digit. The explicit size of 16 keeps the zeros, and the split literal stops "\0" from
    // absorbing the digit 1 as part of an octal escape.
    EXPECT_EQ(passwords.first(), QByteArray("abc\0\0\0\0\0" "12345678", 16));
}
