/*
 * Collects a drawing as text in one buffer: each call appends its group codes at the end and
 * returns the builder, so a chain of calls reads in file order. Nothing is checked, which lets
 * tests write malformed drawings too. The caller must therefore open and close sections and blocks
 * in the right order, and take the bytes from finish.
 */
#pragma once
// Builds small ASCII DXF drawings for the tests, group code by group code.
#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QVector>
#include <initializer_list>

namespace camtest {

struct Vertex {
    double x;
    double y;
    // Belongs to the segment from this vertex to the next; 0 is straight, 1 a half circle run
    // counter-clockwise.
    double bulge = 0.0;
};

class DxfDrawing {
public:
    DxfDrawing &pair(int code, const QString &value)
    {
        text += QByteArray::number(code) + "\n" + value.toUtf8() + "\n";
        return *this;
    }
    // Integers take this overload as well, and 'g' writes 70 as plain 70. Seventeen digits bring a
    // double back exactly, and QString::number ignores the default locale.
    DxfDrawing &pair(int code, double value) { return pair(code, QString::number(value, 'g', 17)); }
    // The bytes must form whole code and value lines, or the pairs after them shift.
    DxfDrawing &raw(const QByteArray &bytes)
    {
        text += bytes;
        return *this;
    }

    DxfDrawing &beginSection(const char *name) { return pair(0, "SECTION").pair(2, name); }
    DxfDrawing &endSection() { return pair(0, "ENDSEC"); }
    // Writes a section of its own, so call it outside any other section.
    DxfDrawing &layerTable(std::initializer_list<QString> names)
    {
        beginSection("TABLES").pair(0, "TABLE").pair(2, "LAYER");
        for (const QString &name : names)
            pair(0, "LAYER").pair(2, name).pair(70, 0).pair(62, 7).pair(6, "CONTINUOUS");
        return pair(0, "ENDTAB").endSection();
    }
    // Entities added from here until endBlock belong to the block; (bx, by, bz) is its base point.
    DxfDrawing &beginBlock(const QString &name, double bx, double by, double bz = 0.0)
    {
        return pair(0, "BLOCK").pair(8, "0").pair(2, name).pair(70, 0).pair(10, bx).pair(20, by)
            .pair(30, bz);
    }
    DxfDrawing &endBlock() { return pair(0, "ENDBLK"); }

    DxfDrawing &line(double x1, double y1, double x2, double y2)
    {
        return pair(0, "LINE").pair(8, "0").pair(10, x1).pair(20, y1).pair(30, 0.0)
            .pair(11, x2).pair(21, y2).pair(31, 0.0);
    }
    DxfDrawing &circle(double cx, double cy, double r)
    {
        return pair(0, "CIRCLE").pair(8, "0").pair(10, cx).pair(20, cy).pair(30, 0.0).pair(40, r);
    }
    // Angles are in degrees, counter-clockwise; a1 may exceed a2, as in 350 to 10 across zero.
    DxfDrawing &arc(double cx, double cy, double r, double a1, double a2)
    {
        return pair(0, "ARC").pair(8, "0").pair(10, cx).pair(20, cy).pair(30, 0.0).pair(40, r)
            .pair(50, a1).pair(51, a2);
    }
    // (mx, my) is the end of the major axis relative to the centre, ratio is minor to major, and
    // t1 and t2 are in radians.
    DxfDrawing &ellipse(double cx, double cy, double mx, double my, double ratio, double t1,
                        double t2)
    {
        return pair(0, "ELLIPSE").pair(8, "0").pair(10, cx).pair(20, cy).pair(30, 0.0)
            .pair(11, mx).pair(21, my).pair(31, 0.0).pair(40, ratio).pair(41, t1).pair(42, t2);
    }
    // Bit 1 of flags closes the outline.
    DxfDrawing &lwpolyline(const QVector<Vertex> &vertices, int flags)
    {
        pair(0, "LWPOLYLINE").pair(8, "0").pair(90, vertices.size()).pair(70, flags);
        for (const Vertex &v : vertices) {
            pair(10, v.x).pair(20, v.y);
            // Code 42 must follow its vertex's coordinates, since the next code 10 starts a new
            // vertex.
            if (v.bulge != 0.0)
                pair(42, v.bulge);
        }
        return *this;
    }
    DxfDrawing &polyline(const QVector<Vertex> &vertices, int flags)
    {
        pair(0, "POLYLINE").pair(8, "0").pair(66, 1).pair(70, flags).pair(10, 0.0).pair(20, 0.0)
            .pair(30, 0.0);
        for (const Vertex &v : vertices) {
            pair(0, "VERTEX").pair(8, "0").pair(10, v.x).pair(20, v.y).pair(30, 0.0);
            if (v.bulge != 0.0)
                pair(42, v.bulge);
        }
        // The vertices are separate entities, so the list needs this end mark.
        return pair(0, "SEQEND");
    }
    DxfDrawing &insert(const QString &block, double x, double y, double sx, double sy,
                       double angleDeg)
    {
        return pair(0, "INSERT").pair(8, "0").pair(2, block).pair(10, x).pair(20, y).pair(30, 0.0)
            .pair(41, sx).pair(42, sy).pair(43, 1.0).pair(50, angleDeg);
    }
    DxfDrawing &spline(int degree, const QVector<double> &knots, const QVector<QPointF> &controls)
    {
        // Both counts come from the vectors, so a knot list of the wrong length is written
        // consistently and it is up to the reader's user to refuse it.
        pair(0, "SPLINE").pair(8, "0").pair(70, 8).pair(71, degree).pair(72, knots.size())
            .pair(73, controls.size()).pair(74, 0);
        for (double k : knots)
            pair(40, k);
        for (const QPointF &p : controls)
            pair(10, p.x()).pair(20, p.y()).pair(30, 0.0);
        return *this;
    }
    DxfDrawing &trace(const char *kind, const QVector<QPointF> &corners)
    {
        pair(0, kind).pair(8, "0");
        // Corner i uses codes 10 + i, 20 + i and 30 + i, so the fourth has 13, 23 and 33. Pass at
        // most four corners.
        for (int i = 0; i < corners.size(); ++i)
            pair(10 + i, corners[i].x()).pair(20 + i, corners[i].y()).pair(30 + i, 0.0);
        return *this;
    }
    // Leaves the buffer unchanged, so it can be called again on the same drawing.
    QByteArray finish() { return text + "0\nEOF\n"; }

private:
    QByteArray text;
};

} // namespace camtest
