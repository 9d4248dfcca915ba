#pragma once
// The bus service through which the instances of the program talk to each other.
#include <QObject>

class DBusService : public QObject {
    Q_OBJECT
public:
    explicit DBusService(QObject *parent = nullptr);

    // Sends the bus signal close_service with this instance's service name.
    void announceClose();
    // Sends the bus signal register_service with this instance's name, device id and address.
    void announceService();
};

// The one bus service, set by the main function; null until then and in tests.
extern DBusService *dbusService;
