/*
 * Turns a fatal signal into a short text report and an exit status. installCrashHandler() fills
 * the static buffers first and registers the handler last, because a signal may arrive as soon as
 * the first registration succeeds. From then on the handler reads those buffers, so they must not
 * change. It ends with _exit(), which skips destructors and exit handlers that could touch damaged
 * state.
 */
#include "platform/crashhandler.h"

#include "platform/constants.h"

#include <QByteArray>
#include <QFile>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared before it is installed: a signal handler may
// only use async-signal-safe calls, so no allocation, formatting or Qt happens in it.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// After a stack overflow the normal stack has no room left for the handler, so it gets memory of
// its own.
constexpr size_t kAlternateStackBytes = 64 * 1024;

QByteArray dumpPathBytes;  // constData() is zero-terminated
QByteArray dumpHeader;
QByteArray reportText;
char alternateStack[kAlternateStackBytes];

void writeAll(int fd, const char *data, size_t length)
{
    // write() may take only part of the data; the rest follows in further turns, and an error
    // gives up silently.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

// Writes `label` followed by `value` in hexadecimal and a line feed.
void writeHexLine(int fd, const char *label, unsigned long long value)
{
    // Room for "0x", the 16 digits of a 64-bit value and the line feed. It is filled from the
    // back: 0x1F stores 'F', then '1', then the prefix. Zero still yields one digit, as the loop
    // body runs before its test.
    char digits[2 + 16 + 1];
    char *end = digits + sizeof digits;
    char *p = end;
    *--p = '\n';
    do {
        *--p = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    *--p = 'x';
    *--p = '0';
    writeAll(fd, label, std::strlen(label));
    writeAll(fd, p, size_t(end - p));
}

void writeDecimalLine(int fd, const char *label, int value)
{
    char digits[16];
    char *end = digits + sizeof digits;
    char *p = end;
    *--p = '\n';
    unsigned magnitude = value < 0 ? unsigned(-value) : unsigned(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The sign is stored last because the buffer fills backwards: -6 stores '6', then '-'.
    if (value < 0)
        *--p = '-';
    writeAll(fd, label, std::strlen(label));
    writeAll(fd, p, size_t(end - p));
}

void crashSignalHandler(int signalNumber, siginfo_t *info, void *)
{
    // An earlier report is overwritten. When the file cannot be opened, the text for standard
    // error still goes out.
    const int fd = ::open(dumpPathBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeAll(fd, dumpHeader.constData(), size_t(dumpHeader.size()));
        writeDecimalLine(fd, "signal: ", signalNumber);
        writeDecimalLine(fd, "code: ", info ? info->si_code : 0);
        writeHexLine(fd, "address: ", info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
        writeDecimalLine(fd, "pid: ", int(::getpid()));
        ::close(fd);
    }
    // The exit status follows the shell's convention, 128 plus the signal number: 134 for SIGABRT
    // (6).
    writeAll(STDERR_FILENO, reportText.constData(), size_t(reportText.size()));
    ::_exit(128 + signalNumber);
}

} // namespace

QString crashDumpPath(const QString &programPath)
{
    // Without a slash lastIndexOf() gives -1, so the name starts at 0. "/opt/app.bin" loses
    // ".bin", while "/opt/v1.2/app" and "/opt/.app" stay whole, since their last dot is not past
    // the name's first character.
    const int nameStart = programPath.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = programPath.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > nameStart ? programPath.left(dot) : programPath;
    return stem + QLatin1String(kCrashDumpSuffix);
}

bool installCrashHandler(const QString &programPath, const CrashReportTexts &texts)
{
    const QString path = crashDumpPath(programPath);
    dumpPathBytes = QFile::encodeName(path);
    dumpHeader = QByteArrayLiteral("crash report\nprogram: ") + QFile::encodeName(programPath) + '\n';
    reportText = QByteArray(texts.title) + ": " + texts.head + texts.pathLead + path.toUtf8() + texts.tail + '\n';

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = crashSignalHandler;
    // SA_SIGINFO supplies the code and address for the report; SA_RESETHAND restores the default
    // action on entry, so the handler runs once per signal kind.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    bool installed = true;
    // The call stands before `&&` so that one failure does not skip the remaining signals.
    for (int signalNumber : kCrashSignals)
        installed = ::sigaction(signalNumber, &action, nullptr) == 0 && installed;
    return installed;
}
