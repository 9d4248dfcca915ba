#include "script/qtexecute.h"

QTExecute::QTExecute(QObject *parent) : GExecute(parent) {}

QTExecute::~QTExecute() = default;
