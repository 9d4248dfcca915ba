#pragma once
// A live 3D view with its GL set-up done, a draw recorder, and a table set up for frames:
// travel limits X +-600, Y +-300, Z +-100, the camera at distance -2 looking down -Z.
// Skips where the platform has no OpenGL.
#include "machine/vorn1system.h"
#include "param/sequencetemplate.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "view3d/drawrecorder.h"
#include "view3d/model.h"
#include "view3d/trackopenglwidget.h"
#include "viewtestsupport.h"

#include <QImage>
#include <QOpenGLContext>
#include <gtest/gtest.h>

namespace viewtest {

inline void setSequenceRecords(const QVector<SEQUENCETEMPLATE> &records)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[334] = SystemParamStruct();
    systemParam[334].type = 9;
    for (const SEQUENCETEMPLATE &record : records)
        systemParam[334].item.append(QVariant::fromValue(record));
}

// An enabled workpiece without layout rotation and with a valid box.
inline SEQUENCETEMPLATE workpiece()
{
    SEQUENCETEMPLATE record;
    record.selected = true;
    for (int k = 0; k < 3; ++k) {
        record.minCoordinate[k] = 0.0;
        record.maxCoordinate[k] = 20.0;
    }
    return record;
}

inline void setCamera(float distance)
{
    machineSystem.viewRotation = QQuaternion();
    machineSystem.viewPan[0] = 0.0f;
    machineSystem.viewPan[1] = 0.0f;
    machineSystem.viewDistance = distance;
    for (auto &coordinate : machineSystem.viewOrigin)
        coordinate = 0.0f;
}

class FrameFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    void SetUp() override
    {
        QOpenGLContext probe;
        if (!probe.create())
            GTEST_SKIP() << kNoGlMessage;
        vornvtest::resetParamTable();
        setUpGroup(300, 57, 0.0);
        for (int number = 301; number <= 309; ++number)
            setUpGroup(number, 12, 0.0);
        setUpGroup(322, 18, 0.0);
        const double half[3] = {600.0, 300.0, 100.0};
        for (int k = 0; k < 3; ++k) {
            ParamHandle(322, 6 + k).store(-half[k]);
            ParamHandle(322, 12 + k).store(half[k]);
        }
        setUpGroup(324, 14, 0);
        setUpGroup(330, 60, 0);
        setUpGroup(331, 51, 0);
        ParamHandle(331).store(0);
        setUpGroup(361, 7, 0.0);
        setUpGroup(419, 25, 0);
        setUpGroup(9980, 8, 1000);
        setCamera(-2.0f);
        view.resize(kWidth, kHeight);
        view.show();
        view.grabFramebuffer();
        ASSERT_TRUE(vornvtest::waitFor([this] { return view.trackProgram != nullptr; }));
        view.drawRecorder = &recorder;
    }
    void TearDown() override
    {
        view.drawRecorder = nullptr;
        // Hidden before it goes: the painter's GL resources are cleaned up with a surface whose
        // creation, on the offscreen platform, delivers pending window events, and a visible
        // half-destroyed view would be painted.
        view.hide();
        view.selectedWorkpiece = -1;
        setCamera(-2.0f);
        vornvtest::resetParamTable();
    }

    // One frame; the recorder holds its draws.
    QImage render()
    {
        recorder.clear();
        return view.grabFramebuffer();
    }

    trackOpenGLwidget view;
    DrawRecorder recorder;
};

} // namespace viewtest
