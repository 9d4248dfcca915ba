#pragma once
// The simulated controller as a separate process, driven through its control lines, and
// its frame log read back.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>

namespace vornvtest {

class SimProcess {
public:
    struct LoggedFrame {
        double ms = 0;        // since the simulator started
        QString transport;    // "tcp" or "udp"
        QString sender;
        QByteArray bytes;     // the whole frame
        quint8 command() const { return bytes.size() > 1 ? quint8(bytes.at(1)) : 0; }
    };

    SimProcess() = default;
    ~SimProcess();

    // Starts vornv-ctrlsim and waits for it to listen; false when it did not come up.
    bool start(const QString &listenAddress = QStringLiteral("127.0.0.1"), quint16 udpPort = 4000,
               const QStringList &extraArguments = {});
    quint16 tcpPort() const { return port; }
    quint16 udpPort() const { return boundUdpPort; }
    bool running() const;

    // Sends one control line and waits for its "ok"; the lines before it go to `output`.
    bool control(const QString &line, QStringList *output = nullptr,
                 std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

    QStringList logLines() const;
    QList<LoggedFrame> frames() const;
    // Times of "event <name>" lines, in order.
    QList<double> eventTimes(const QString &name) const;
    QString logPath() const;

private:
    bool readLine(QString &line, std::chrono::milliseconds deadline);

    QTemporaryDir folder;
    QProcess process;
    quint16 port = 0;
    quint16 boundUdpPort = 0;
};

// Runs the current test again as a child process in a network namespace of its own, where it
// may add interfaces. Returns true in that child, where the test goes on; in the caller it
// reports the child's result and returns false. Skips when no namespace can be made.
bool runInOwnNetworkNamespace();

// Runs a command; false (with its output in `error`) when it fails.
bool runCommand(const QString &program, const QStringList &arguments, QString *error = nullptr);

} // namespace vornvtest
