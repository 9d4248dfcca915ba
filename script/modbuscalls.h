#pragma once
// Synchronous Modbus requests on endpoint 0 as the built-ins name them: slave, start address
// and count as texts ("0x" hexadecimal, else decimal), write values joined by "<<". Any
// thread but the link's; without the Modbus service every request fails.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace script {

// The built-ins' number texts; no number reads 0.
int modbusNumberText(const QString &text);

// `registerType` is a QModbusDataUnit::RegisterType value. The wait ends at the service's
// bound, or at once when `cancelled` turns true.
bool modbusWrite(const QString &slave, int registerType, const QString &start, const QVariant &valueList,
                 const std::function<bool()> &cancelled = nullptr);
bool modbusRead(const QString &slave, int registerType, const QString &start, const QVariant &count,
                QList<quint16> *values, const std::function<bool()> &cancelled = nullptr);

// The values of the last synchronous read, taken under the service's lock; false without the
// service.
bool modbusLastValues(QList<quint16> *values);

} // namespace script
