#pragma once
// The bus service's client operations with the argument lists of the remote-call statements
// (target, then the numbers and the script or value). Without the service (before start-up,
// in tests) they give the failure values of an unknown target: 0, -1 and the int -1.
#include <QVariant>
#include <QVariantList>

int busCallRemoteParser(const QVariantList &arguments);
int busSetRemoteParam(const QVariantList &arguments);
QVariant busGetRemoteParam(const QVariantList &arguments);
