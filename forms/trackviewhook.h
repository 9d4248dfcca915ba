#pragma once
// The 3D view sits above the forms, so a form asks the shell for it: the shell installs a
// maker that builds the process's view under `parent`, hands it to the machine interpreter and
// grabs its gestures. Without a maker no view is built.
#include <functional>

class QWidget;

namespace formhooks {

using TrackViewMaker = std::function<QWidget *(QWidget *parent)>;

void setTrackViewMaker(TrackViewMaker maker);
// The new view, or null when no maker is installed.
QWidget *makeTrackView(QWidget *parent);
// The process's view as a plain widget, or null.
QWidget *currentTrackView();

} // namespace formhooks
