#pragma once
// Program runs, special programs, breakpoints, caches and the interpreter's worker threads.
#include "interp/language/gcode_driver.h"

#include <mutex>
#include <vector>

class GExecute : public gcode_driver {
    Q_OBJECT
public:
    explicit GExecute(QObject *parent = nullptr);
    ~GExecute() override;

    // Indexes the library programs: every regular file of root whose name starts with "slib",
    // in ascending name order without regard to case, parsed with execution off.
    void loadLibraryPrograms(const QString &root);

    // The main window's 100 ms tick (GUI thread): status of the machine interpreter and the
    // parameter backups at ticks 49 and 99 of every hundred.
    void refreshStatus(int tickCount);

    // ---- Program line grid: first and last program line per 2 x 2 cell of the X/Y area ----
    // The grid has its own leaf lock (nothing else is taken under it), so the parameter
    // writer, the GUI thread and the program thread may call these at any time.
    // Rebuilds the grid from the X/Y soft limits of #322; no grid unless both are on.
    void resizeLineGrid();
    // With true, forgets every marked line; the bounds stay.
    void clearLineGrid(bool clear);
    // Marks the cells crossed by the segment's X/Y travel with its program line.
    void rasterizeSegment(const PARSELIST *segment);
    // rasterizeSegment for a feed move while a grid exists.
    void rasterizeFeedLine(const PARSELIST *segment);
    // First and last line near (x, y) in machine mm; -1 for none.
    void lookupLineGrid(float x, float y, int *first, int *last);

private:
    bool lineGridCellOf(double x, double y, qint64 *column, qint64 *row) const;
    void markLineGridCell(qint64 column, qint64 row, qint32 line);
    void freeLineGrid();

protected:
    // Guards every line-grid member below.
    std::mutex lineGridMutex;
    std::vector<qint32> gridFirst;  // row-major, width x height; -1 = none
    std::vector<qint32> gridLast;
    qint32 gridWidth = 0;   // columns
    qint32 gridHeight = 0;  // rows
    double gridXMinMm = 0.0;  // bounds the grid was built for; all 0 without a grid
    double gridXMaxMm = 0.0;
    double gridYMinMm = 0.0;
    double gridYMaxMm = 0.0;
    const double gridCellMm = 2.0;
};
