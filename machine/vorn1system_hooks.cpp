// Overrides of the machine interpreter that other parts of it supply. Until they exist each
// one says so once in the log and returns its failure value: a remote call or dialog stops
// the program.
#include "machine/vorn1system.h"

#include "interp/language/languageconstants.h"
#include "platform/notbuilt.h"

using gcode::ResultStopped;


QVariant VORN1System::widgetFunc(const QString &, const QString &, const QString &, const QVariant &)
{
    VORNV_NOT_BUILT(QVariant());
}
int VORN1System::callRemoteParser(const QVariantList &) { VORNV_NOT_BUILT(ResultStopped); }
int VORN1System::setRemoteParam(const QVariantList &) { VORNV_NOT_BUILT(ResultStopped); }
QVariant VORN1System::getRemoteParam(const QVariantList &) { VORNV_NOT_BUILT(QVariant()); }
int VORN1System::showDialog(const QString &) { VORNV_NOT_BUILT(ResultStopped); }


