#pragma once
// Collects the preview lines and clears the DXF code sends to the view, for one test.
#include "cam/dxfpreview.h"

namespace camtest {

class RecordingTrackSink {
public:
    RecordingTrackSink()
    {
        setDxfTrackSink({[this](const DxfTrackLine &line) { lines.append(line); },
                         [this] {
                             lines.clear();
                             ++clears;
                         }});
    }
    ~RecordingTrackSink() { setDxfTrackSink({}); }

    QVector<DxfTrackLine> lines;
    int clears = 0;
};

} // namespace camtest
