/*
 * Supplies parameter-file tests with data that can be worked out again: sampleRecord derives a
 * whole record from its number and a fill, so a test can save one fill, overwrite the table with
 * another, load and see which fill each record carries. The helpers that touch the global table
 * lock paramMutex on each call and must not be called with it held. ParamFileTest gives each test
 * its own folder and resets the global state around it.
 */
#pragma once
// Shared ground of the parameter-file tests: a temporary application folder, the run mode, a
// table filled with recognisable records and byte-level helpers.
#include "param/runmode.h"
#include "param/systemparam.h"
#include "param/viewstate.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>

namespace paramfiletest {

// A record that tells its number and the fill it came from.
inline SystemParamStruct sampleRecord(int number, int fill, int itemCount = 3)
{
    SystemParamStruct r;
    // Distinct only while fill stays below 10: number 300 with fill 1 gives 3001, but number 5
    // with fill 12 and number 6 with fill 2 both give 62.
    r.value = number * 10 + fill;
    r.title = QStringLiteral("标题%1-%2").arg(number).arg(fill);
    r.unit = QStringLiteral("mm");
    r.description = QStringLiteral("d%1").arg(fill);
    r.classify = fill;
    r.channel = number % 7;
    r.permission = 2;
    r.type = 3;
    r.min = -fill;
    r.max = number + 0.5;
    r.version = fill;
    for (int k = 0; k < itemCount; ++k) {
        r.item.append(QVariant(number + k * 0.25 + fill));
        r.itemtitle.append(QStringLiteral("t%1").arg(k));
        r.itemdesc.append(QStringLiteral("s%1-%2").arg(k).arg(fill));
        r.itemunit.append(QString());
        r.itemmin.append(-k - fill);
        r.itemmax.append(k + fill);
        r.itemtype.append(2);
        r.itemversion.append(k + fill);
    }
    return r;
}

inline void fillTable(int fill)
{
    // One lock for the whole loop, so a reader that takes the mutex cannot find a half-filled
    // table.
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int number = 0; number < kParamCount; ++number)
        systemParam[number] = sampleRecord(number, fill);
}

inline SystemParamStruct record(int number)
{
    // The copy is made under the lock, so the caller can inspect it while other threads go on
    // writing.
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number];
}

inline void setRecord(int number, const SystemParamStruct &r)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number] = r;
}

inline bool sameRecord(const SystemParamStruct &a, const SystemParamStruct &b)
{
    // QString's == holds a null and an empty text equal, so a null unit that comes back empty
    // still matches.
    return a.value == b.value && a.title == b.title && a.unit == b.unit
           && a.description == b.description && a.classify == b.classify && a.channel == b.channel
           && a.permission == b.permission && a.type == b.type && a.min == b.min && a.max == b.max
           && a.version == b.version && a.item == b.item && a.itemtitle == b.itemtitle
           && a.itemdesc == b.itemdesc && a.itemunit == b.itemunit && a.itemmin == b.itemmin
           && a.itemmax == b.itemmax && a.itemtype == b.itemtype && a.itemversion == b.itemversion;
}

// True when every listed record equals the sample of `fill`.
inline bool recordsFromFill(const QVector<int> &numbers, int fill)
{
    for (int number : numbers) {
        if (!sameRecord(record(number), sampleRecord(number, fill)))
            return false;
    }
    return true;
}

inline ViewStateBlock sampleView(float base)
{
    ViewStateBlock view;
    view.viewPan = QVector2D(base, base + 1);
    view.viewDistance = -base * 10;
    view.viewOrigin = QVector3D(base + 2, base + 3, base + 4);
    view.viewRotation = QQuaternion(0.5f, base, 0.25f, -0.125f);
    return view;
}

inline bool sameView(const ViewStateBlock &a, const ViewStateBlock &b)
{
    return a.viewPan == b.viewPan && a.viewDistance == b.viewDistance
           && a.viewOrigin == b.viewOrigin && a.viewRotation == b.viewRotation;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one look the same here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT leaves this helper only; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // ReadWrite opens without truncating, so the content survives the new time stamp.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The records of `numbers` as the files stream them.
inline QByteArray streamedRecords(const QVector<int> &numbers)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The byte layout depends on the stream version, so it is set before the first record.
    out.setVersion(kParamStreamVersion);
    for (int number : numbers)
        out << record(number);
    return bytes;
}

// Random bytes from a fixed seed that VORNV_TEST_SEED overrides.
inline QByteArray randomBytes(int size, unsigned *seedUsed = nullptr)
{
    const QByteArray env = qgetenv("VORNV_TEST_SEED");
    // A value that is no number turns into seed 0, as toUInt gives 0 on failure.
    const unsigned seed = env.isEmpty() ? 20251231u : env.toUInt();
    if (seedUsed)
        *seedUsed = seed;
    std::mt19937 generator(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(generator() & 0xFF);
    return bytes;
}

// Runs `write` with the file size limited to `limitBytes`, as a full disk would cut it short.
inline bool underFileSizeLimit(rlim_t limitBytes, const std::function<bool()> &write)
{
    rlimit previous{};
    if (::getrlimit(RLIMIT_FSIZE, &previous) != 0)
        return false;
    // SIGXFSZ ends the process by default; ignored, it lets the write fail with an error instead.
    // So it is ignored before the limit drops and restored after the limit is back.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit moves, as an unprivileged process could not raise a lowered hard limit
    // again.
    small.rlim_cur = limitBytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool result = write();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    return result;
}

// A temporary application folder, standalone mode and an empty table for every test.
class ParamFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VORNV_APP_DIR", folder.path().toUtf8());
        runMode = kStandaloneMode;
        appClosing = false;
        vornvtest::resetParamTable();
        setMachineViewState(ViewStateBlock());
    }

    void TearDown() override
    {
        qunsetenv("VORNV_APP_DIR");
        runMode = kStandaloneMode;
        appClosing = false;
        vornvtest::resetParamTable();
    }

    QString path(const QString &name) const { return folder.filePath(name); }
    // Sorted plain file names without folders or hidden files, ready to compare with an expected
    // list.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    vornvtest::TempAppFolder folder;
};

} // namespace paramfiletest
