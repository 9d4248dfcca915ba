/*
 * Prepares the new content under a temporary name and switches it in with one rename(), which is
 * atomic only within a file system, hence the shared folder. The order carries the guarantee: the
 * content is synced before the rename, so the name does not reach unwritten data after a power
 * loss, and the folder after it, so the new entry lasts. A failure up to the rename removes the
 * temporary file.
 */
#include "platform/durablefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Returns false so that a caller can report and leave in one statement; errorText may be null.
bool fail(QString *errorText, const QString &what, int error)
{
    if (errorText)
        *errorText = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The field is octal: "0022" is read as 022, which makes a new file 0644.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

// The replaced file's permission bits, or for a new file what open() would give it: the
// temporary file is made 0600 and would otherwise pass that on.
mode_t replacementMode(const QByteArray &target)
{
    struct stat existing {};
    // 07777 carries over the set-user-ID, set-group-ID and sticky bits along with the nine
    // permission bits.
    if (::stat(target.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    return 0666 & ~currentUmask();
}

} // namespace

bool writeFileDurably(const QString &path, const QByteArray &content, QString *errorText)
{
    const QFileInfo target(path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    QByteArray temporary = QFile::encodeName(target.absoluteFilePath()) + ".tmp-XXXXXX";

    // mkstemp() replaces the X's in place, so `temporary` holds the real name afterwards, for the
    // rename and the clean-up.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(errorText, QStringLiteral("create ") + QFile::decodeName(temporary), errno);
    // The mode is set before the rename, so the target never appears with the temporary file's
    // 0600.
    const bool written = ::fchmod(fd, replacementMode(QFile::encodeName(target.absoluteFilePath()))) == 0
                         && writeAll(fd, content.constData(), content.size()) && ::fsync(fd) == 0;
    // Saved at once because close() may change errno; close() runs after a failed write too, to
    // release the descriptor.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporary.constData());
        return fail(errorText, QStringLiteral("write ") + path, written ? errno : writeError);
    }
    if (::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.constData());
        return fail(errorText, QStringLiteral("replace ") + path, renameError);
    }
    // The rename changed the folder's entries, which the file's own fsync() does not cover. The
    // new content is already in place here, even if this step fails.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (folderFd < 0)
        return fail(errorText, QStringLiteral("open folder of ") + path, errno);
    const bool folderSynced = ::fsync(folderFd) == 0;
    const int syncError = errno;
    ::close(folderFd);
    return folderSynced || fail(errorText, QStringLiteral("sync folder of ") + path, syncError);
}

} // namespace platform
