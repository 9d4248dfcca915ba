#pragma once
// The Modbus master for peripheral I/O boards; lives on the link thread.
#include <QList>
#include <QModbusClient>
#include <QMutex>
#include <QObject>
#include <QVector>
#include <QWaitCondition>

class ModBusService : public QObject {
    Q_OBJECT
public:
    explicit ModBusService(QObject *parent = nullptr);
    ~ModBusService() override;

    // (Re)connects every endpoint and returns 1. From another thread it runs on the
    // service's thread and the caller waits for it; on that thread it runs directly.
    int connectModbus();

    // Lock and condition of a synchronous requester; woken when a request ends.
    QMutex replyMutex;
    QWaitCondition replyWait;
    bool lastResult = false;
    QList<quint16> readValues;

    // Number of endpoints with a live client (link thread).
    int connectedClientCount() const;

public slots:
    void disconnnectModbus();
    // Takes the pending request of #9044 and clears its pending mark.
    void opModbus();

private slots:
    int reconnectEndpoints();

private:
    QVector<QModbusClient *> clients;
};
