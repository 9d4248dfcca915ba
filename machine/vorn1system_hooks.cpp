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

void VORN1System::updateLayoutStatistics(const PARSELIST *) { VORNV_NOT_BUILT(); }
void VORN1System::updateTrackView() { VORNV_NOT_BUILT(); }

// The base keeps #320 in step; the view's share of the directions is still to come.
void VORN1System::setAxisDirections(const PARSELIST *segment)
{
    GExecute::setAxisDirections(segment);
    VORNV_NOT_BUILT();
}

