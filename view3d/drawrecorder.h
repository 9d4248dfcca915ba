#pragma once
// What the 3D view hands to GL, call by call: a recorder set on the view receives one record
// per draw with the uniforms and the blend and depth state in force, so tests check a frame
// by its draws instead of by pixels. A view without a recorder pays one pointer test per draw.
#include <QMatrix4x4>
#include <QString>
#include <QStringList>
#include <QVector3D>
#include <QVector>

class Model;

struct DrawRecord {
    enum class Kind {
        Model,      // a Model drawn with the model program
        Box,        // a wire box of the tool-path program
        PointGrid,  // a lattice of points
        Track,      // a range of a tool-path chunk
        Icon,       // an icon button quad
        Text,       // a hint line painted over the frame
        ToolTip,    // a tool tip shown by the tool-path pick
    };
    Kind kind = Kind::Model;
    const Model *model = nullptr;
    QString name;              // the model's file name, or the hint text
    QMatrix4x4 matrix;         // mvMatrix, or the tool-path program's "matrix" (without projection)
    QVector3D colour;          // vertColor; the box's line colour
    QMatrix4x4 colourMatrix;   // colMatrix of the program in use
    QMatrix4x4 selectMatrix;   // selectMatrix (model program) or indexMatrix (tool-path program)
    bool blend = false;
    bool depthWrite = true;
    bool depthTest = true;
    float lineWidth = 1.0f;
    float bounds[6] = {};      // box: x min, x max, y min, y max, z min, z max; grid: two corners
    bool picking = false;
    int state = 0;             // box state; icon index
    int sequence = -1;         // track: the workpiece sequence
    int chunk = -1;            // track: the chunk's position in its path
    int first = 0;             // track: first segment; grid: point count
    int count = 0;             // track: segments
    bool strips = false;       // track: drawn from the line-strip buffer
};

class DrawRecorder {
public:
    void clear()
    {
        records.clear();
        steps.clear();
    }
    // Records of one kind, in draw order.
    QVector<DrawRecord> ofKind(DrawRecord::Kind kind) const
    {
        QVector<DrawRecord> result;
        for (const DrawRecord &record : records) {
            if (record.kind == kind)
                result.append(record);
        }
        return result;
    }
    QVector<DrawRecord> ofModel(const Model *model) const
    {
        QVector<DrawRecord> result;
        for (const DrawRecord &record : records) {
            if (record.kind == DrawRecord::Kind::Model && record.model == model)
                result.append(record);
        }
        return result;
    }

    QVector<DrawRecord> records;
    QStringList steps;  // named drawing steps the frame entered, in order
};
