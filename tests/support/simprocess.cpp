/*
 * Runs the simulator as a child process and talks to it over standard input and output, while
 * frames and events are read back from a log file in a temporary folder. start() has to succeed
 * before control() is of use, because it launches the process and consumes the "ready" line that
 * would otherwise be taken for a reply. Both read through readLine(). The log readers parse the
 * file afresh on each call, so a later call can return more than an earlier one. The two free
 * functions at the end need no simulator.
 */
#include "simprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace vornvtest {

namespace {

constexpr char kOwnNamespaceVariable[] = "VORNV_OWN_NETNS";

// Marks the running test skipped; the caller returns on its own.
void skipTest(const QString &reason)
{
    // GTEST_SKIP() expands to a return without a value, which would not compile in a function
    // returning bool. Inside the lambda it leaves only the lambda, so callers still have to return
    // themselves.
    [&reason] { GTEST_SKIP() << qPrintable(reason); }();
}

} // namespace

SimProcess::~SimProcess()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();  // the simulator ends when its input closes
    // After 3 seconds without an exit the simulator is killed, and the second wait collects it
    // before the QProcess member is destroyed.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

bool SimProcess::start(const QString &listenAddress, quint16 udpPort, const QStringList &extraArguments)
{
    process.setProgram(QStringLiteral(VORNV_CTRLSIM_PATH));
    process.setArguments(QStringList{QStringLiteral("--listen"), listenAddress, QStringLiteral("--udp-port"),
                                     QString::number(udpPort), QStringLiteral("--log"), logPath()}
                         + extraArguments);
    // Standard output must carry only protocol lines, as readLine() parses it. Standard error
    // stays apart and is shown when the start fails.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(5000))
        return false;
    QString line;
    if (!readLine(line, std::chrono::milliseconds(5000)) || !line.startsWith(QLatin1String("ready "))) {
        ADD_FAILURE() << "simulator did not start: " << qPrintable(line)
                      << qPrintable(QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    // For "ready tcp 5020 udp 4000" the words at 2 and 4 are 5020 and 4000. value() yields an
    // empty string for a missing word, which converts to 0, so a line without a TCP port makes
    // start() fail.
    const QStringList words = line.split(QLatin1Char(' '));  // ready tcp N udp M
    port = quint16(words.value(2).toUInt());
    boundUdpPort = quint16(words.value(4).toUInt());
    return port != 0;
}

bool SimProcess::running() const
{
    return process.state() == QProcess::Running;
}

bool SimProcess::readLine(QString &line, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The buffer is checked before the process state, so a complete line that has already arrived
    // is still returned after the simulator has ended. Waiting in steps of 20 ms lets the loop
    // notice the deadline or an exit soon.
    while (!process.canReadLine()) {
        if (std::chrono::steady_clock::now() >= end || process.state() != QProcess::Running)
            return false;
        process.waitForReadyRead(20);
    }
    line = QString::fromUtf8(process.readLine()).trimmed();
    return true;
}

bool SimProcess::control(const QString &line, QStringList *output, std::chrono::milliseconds deadline)
{
    // The reply repeats only the first word: a line "drop 3" is complete when "ok drop" arrives.
    const QString name = line.section(QLatin1Char(' '), 0, 0);
    process.write((line + QLatin1Char('\n')).toUtf8());
    process.waitForBytesWritten(1000);
    QString reply;
    // The deadline starts again for each reply line, so a command with many output lines may take
    // longer than `deadline` in total.
    while (readLine(reply, deadline)) {
        if (reply == QLatin1String("ok ") + name)
            return true;
        if (reply.startsWith(QLatin1String("error ")))
            return false;
        if (output)
            output->append(reply);
    }
    return false;
}

QString SimProcess::logPath() const
{
    return folder.filePath(QStringLiteral("sim.log"));
}

QStringList SimProcess::logLines() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.endsWith('\n'))  // a line still being written is left for the next read
            lines.append(QString::fromUtf8(line).trimmed());
    }
    return lines;
}

// "<ms> tcp|udp <sender> AA 02 00 00 AC 55"
QList<SimProcess::LoggedFrame> SimProcess::frames() const
{
    QList<LoggedFrame> result;
    for (const QString &line : logLines()) {
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines with another second word, such as the "event" lines, are passed over, and so is a
        // line without any frame byte.
        if (words.size() < 4 || (words.at(1) != QLatin1String("tcp") && words.at(1) != QLatin1String("udp")))
            continue;
        LoggedFrame frame;
        frame.ms = words.at(0).toDouble();
        frame.transport = words.at(1);
        frame.sender = words.at(2);
        // The words from index 3 on are joined before decoding: "AA", "02", "00" become "AA0200"
        // and then three bytes.
        frame.bytes = QByteArray::fromHex(words.mid(3).join(QString()).toLatin1());
        result.append(frame);
    }
    return result;
}

QList<double> SimProcess::eventTimes(const QString &name) const
{
    QList<double> times;
    for (const QString &line : logLines()) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "812.5 event connect" adds 812.5 for the name "connect"; words after the name are
        // ignored.
        if (words.size() >= 3 && words.at(1) == QLatin1String("event") && words.at(2) == name)
            times.append(words.at(0).toDouble());
    }
    return times;
}

bool runCommand(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess command;
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(program, arguments);
    // A command still running after 10 seconds counts as failed, and the QProcess destructor kills
    // it on return.
    const bool finished = command.waitForStarted(5000) && command.waitForFinished(10000);
    const bool ok = finished && command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
    if (!ok && error)
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1String(": ")
                 + QString::fromLocal8Bit(command.readAll()).trimmed();
    return ok;
}

bool runInOwnNetworkNamespace()
{
    // The variable is set only for the child started below. Without this check the child would
    // start a further copy of itself, and so on.
    if (qEnvironmentVariable(kOwnNamespaceVariable) == QLatin1String("1"))
        return true;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                                      QString::fromLatin1(test->name()));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-n"), QStringLiteral("env"), QStringLiteral("%1=1").arg(kOwnNamespaceVariable),
                 QCoreApplication::applicationFilePath(), filter});
    if (!child.waitForStarted(5000)) {
        skipTest(QStringLiteral("no unshare program: cannot make a network namespace for this test"));
        return false;
    }
    child.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (output.contains(QLatin1String("unshare failed"))) {
        skipTest(QStringLiteral("cannot make a network namespace (needs root): test not run"));
        return false;
    }
    // A skipped test also exits with code 0, so only the output tells it from a passed one.
    if (output.contains(QLatin1String("[  SKIPPED ]")) && child.exitCode() == 0) {
        skipTest(QStringLiteral("skipped in its namespace:\n") + output);
        return false;
    }
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output);
    // The exit code alone is not enough: googletest also returns 0 when the filter matches no
    // test. This line proves that exactly one test ran and passed.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << qPrintable(output);
    return false;
}

} // namespace vornvtest
