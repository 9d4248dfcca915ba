/*
 * Runs the Modbus server as a child process and collects the requests it prints. start() must come
 * first: it takes the "ready PORT" line off the output and keeps the port, which leaves only
 * request lines for requests() to parse. The destructor ends the child by closing its input and
 * kills it only if that fails.
 */
#include "modbusserverprocess.h"

#include <gtest/gtest.h>

namespace vornvtest {

ModbusServerProcess::~ModbusServerProcess()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();  // the server ends when its input closes
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

bool ModbusServerProcess::start(const QStringList &arguments)
{
    process.setProgram(QStringLiteral(VORNV_MODBUS_SERVER_PATH));
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(5000))
        return false;
    while (!process.canReadLine()) {
        // The 5 s apply to each wait for output, not to the whole start.
        if (process.state() != QProcess::Running || !process.waitForReadyRead(5000)) {
            ADD_FAILURE() << "Modbus server did not start: "
                          << qPrintable(QString::fromLocal8Bit(process.readAllStandardError()));
            return false;
        }
    }
    const QString line = QString::fromLatin1(process.readLine()).trimmed();
    if (!line.startsWith(QLatin1String("ready "))) {
        ADD_FAILURE() << "Modbus server said: " << qPrintable(line);
        return false;
    }
    listenPort = quint16(line.section(QLatin1Char(' '), 1, 1).toUInt());
    return listenPort != 0;
}

// "request SLAVE FUNCTION ADDRESS COUNT [V,V..]"
QList<ModbusServerProcess::Request> ModbusServerProcess::requests()
{
    // A wait of 0 ms takes in what has arrived without blocking, so callers must poll for a
    // request just sent.
    process.waitForReadyRead(0);
    pending.append(process.readAllStandardOutput());
    int end;
    // A line still without its end stays in pending until the rest comes.
    while ((end = pending.indexOf('\n')) >= 0) {
        const QStringList words = QString::fromLatin1(pending.left(end)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        pending.remove(0, end + 1);
        if (words.size() < 5 || words.first() != QLatin1String("request"))
            continue;
        Request request;
        request.slave = words.at(1).toInt();
        request.function = words.at(2).toInt();
        request.address = words.at(3).toInt();
        request.count = words.at(4).toInt();
        if (words.size() > 5) {
            for (const QString &value : words.at(5).split(QLatin1Char(',')))
                request.values.append(value.toInt());
        }
        received.append(request);
    }
    // All requests since the start, not only the new ones.
    return received;
}

} // namespace vornvtest
