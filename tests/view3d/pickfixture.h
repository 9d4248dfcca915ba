#pragma once
// A live view for the pick passes: box models in place of the arrow and spindle models (the
// application folder holds no model files under test), three enabled workpieces, and a
// horizontal tool-path segment through the middle of the view.
#include "framefixture.h"

#include <QFile>

namespace viewtest {

// A box from (-1, -1, 0) to (1, 1, 1) as ASCII STL: a stand-in for the cylinder, cone and
// spindle models.
inline QByteArray boxStl()
{
    const float v[8][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                           {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    QByteArray text = "solid box\n";
    for (const auto &face : faces) {
        text += "facet normal 0 0 0\nouter loop\n";
        for (int corner : face)
            text += QByteArray("vertex ") + QByteArray::number(v[corner][0]) + ' ' + QByteArray::number(v[corner][1])
                    + ' ' + QByteArray::number(v[corner][2]) + '\n';
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid box\n";
}

class PickFixture : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        if (IsSkipped())
            return;
        boxPath = folder.filePath(QStringLiteral("box.stl"));
        QFile file(boxPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(boxStl());
        file.close();
        for (Model **member : {&view.cylinderModel, &view.coneModel, &view.spindleModel}) {
            delete *member;
            *member = new Model(boxPath);
            ASSERT_FALSE((*member)->meshes.isEmpty());
        }
        setUpGroup(330, 60, 0);
        ParamHandle(330, 53).store(2);            // tool axis Z
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            systemParam[9047] = SystemParamStruct();
            systemParam[9048] = SystemParamStruct();
            systemParam[9048].version = -1;
            systemParam[9048].itemmax = {0.0};
            systemParam[9997] = SystemParamStruct();
            systemParam[9997].value = QStringLiteral(" ");
            systemParam[9997].item = {QStringLiteral(" "), -1};
        }
        SEQUENCETEMPLATE record = workpiece();
        record.programPath = QStringLiteral("/udisk/part.nc");
        records = {record, record, record};
    }

    // Sets the records, then a segment of `sequence` from (-300, y, 0) to (300, y, 0) in mm.
    void segment(int sequence, int line, float y = 0.0f)
    {
        setSequenceRecords(records);
        view.clearTrack();
        QVector<TrackVertex> vertices(2);
        vertices[0].pos[0] = -300.0f;
        vertices[1].pos[0] = 300.0f;
        for (TrackVertex &vertex : vertices) {
            vertex.pos[1] = y;
            vertex.colour[1] = 1.0f;
        }
        QVector<TrackSegment> segments(1);
        segments[0].sequence = sequence;
        segments[0].line = line;
        view.appendTrack(vertices, segments);
    }

    QImage pick(float x, float y, bool click, bool scene = false)
    {
        view.pickPos[0] = x;
        view.pickPos[1] = y;
        view.pickIsClick = click ? 1 : 0;
        view.trackPickPending = true;
        view.scenePickPending = scene;
        return render();
    }

    static void setCameraOriginToZero()
    {
        for (auto &coordinate : machineSystem.viewOrigin)
            coordinate = 0.0f;
    }

    static QVector3D origin()
    {
        return QVector3D(machineSystem.viewOrigin[0].load(), machineSystem.viewOrigin[1].load(),
                         machineSystem.viewOrigin[2].load());
    }

    vornvtest::TempAppFolder folder;
    QString boxPath;
    QVector<SEQUENCETEMPLATE> records;
};

} // namespace viewtest
