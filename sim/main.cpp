// vornv-ctrlsim: a simulated motion controller on TCP and UDP.
//
// Control lines are read from standard input; each is answered on standard output and ends
// with "ok <command>" or "error <reason>". The program ends when its input closes.
#include "sim/simconstants.h"
#include "sim/simcontroller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

// Runs the simulated controller as a command-line program. main parses the options, starts a
// SimController and prints a "ready" line with the ports in use; from then on the Qt event loop
// passes complete input lines to runControlLine and prints what it returns. Output is flushed
// after each group of lines, since a program reading through a pipe would otherwise wait on a full
// buffer. The exit code is 2 for bad options and 1 when the controller cannot start.
void writeLines(const QStringList &lines)
{
    for (const QString &line : lines)
        std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool parseOptions(const QCoreApplication &app, SimOptions &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated motion controller"));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("TCP address"), QStringLiteral("address"),
                                    QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port, 0 for any"), QStringLiteral("port"),
                                  QStringLiteral("0"));
    const QCommandLineOption udpPort(QStringLiteral("udp-port"), QStringLiteral("UDP port"), QStringLiteral("port"),
                                     QString::number(sim::kDefaultUdpPort));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("frame log file"), QStringLiteral("file"),
                                 QString::fromLatin1(sim::kDefaultLogFile));
    const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("model text of the device information"),
                                   QStringLiteral("text"), QString::fromLatin1(sim::kDefaultModel));
    const QCommandLineOption inUse(QStringLiteral("in-use"), QStringLiteral("report the controller as in use"));
    const QCommandLineOption noStream(QStringLiteral("no-stream"),
                                      QStringLiteral("send no motion status reports until \"stream on\""));
    parser.addOptions({listen, port, udpPort, log, model, inUse, noStream});
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // only a command line that parsed.
    parser.process(app);

    bool portOk = false;
    bool udpOk = false;
    options.listenAddress = QHostAddress(parser.value(listen));
    options.tcpPort = quint16(parser.value(port).toUInt(&portOk));
    options.udpPort = quint16(parser.value(udpPort).toUInt(&udpOk));
    options.logPath = parser.value(log);
    options.model = parser.value(model);
    options.inUse = parser.isSet(inUse);
    options.stream = !parser.isSet(noStream);
    // Host names are not looked up: "localhost" gives a null address and is refused, and a port
    // that is not a number clears its flag.
    if (options.listenAddress.isNull() || !portOk || !udpOk) {
        std::fprintf(stderr, "vornv-ctrlsim: bad address or port\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimOptions options;
    if (!parseOptions(app, options))
        return 2;
    SimController controller(options);
    if (!controller.start())
        return 1;
    // Printed only after start() so that port 0 has already become the port the system chose.
    writeLines({QStringLiteral("ready tcp %1 udp %2").arg(controller.tcpPort()).arg(controller.udpPort())});

    // Holds an unfinished line between reads: "stream o" followed by "n" and a newline becomes one
    // command. Text without a final newline is dropped when the input closes.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        // Reads the descriptor directly because the notifier watches only that; lines held in a
        // stdio buffer would not wake it again.
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) {
            // A closed input stays readable, so the notifier would keep firing until the loop
            // ends.
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(chunk, int(count));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            // Handled here without an answer line; lines after it in the same chunk are not run.
            if (line == QLatin1String("quit")) {
                app.quit();
                return;
            }
            writeLines(controller.runControlLine(line));
        }
    });
    return app.exec();
}
