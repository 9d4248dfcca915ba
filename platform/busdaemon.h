#pragma once
// The session bus the instances talk over. An existing session bus is kept; otherwise a bus
// daemon is started with the application folder's "session.conf" and its address exported,
// so that this process and the child instances it starts find it.
#include <QString>

class QProcess;

class BusDaemon {
public:
    BusDaemon() = default;
    ~BusDaemon();
    BusDaemon(const BusDaemon &) = delete;
    BusDaemon &operator=(const BusDaemon &) = delete;

    // Returns the bus address in use; empty when none could be started (start-up goes on).
    QString start(const QString &applicationFolder);
    // The daemon this object started, or null when it kept an existing bus.
    QProcess *process() const { return daemon; }

private:
    QProcess *daemon = nullptr;
};
