// The program line grid: a coarse X/Y index from work-area cells to program lines.
#include "interp/language/gexecute.h"

#include "param/paramdispatch_deferred.h"
#include "param/systemparam.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr int kSoftLimitXOnItem = 0;     // #322
constexpr int kSoftLimitYOnItem = 1;
constexpr int kSoftLimitLowerYItem = 7;
constexpr int kSoftLimitUpperYItem = 13;
constexpr int kAxisCentreYItem = 41;     // #330 "Y轴心偏距:"
constexpr int kRunFlagMacroParse = 4;    // "宏解析?:"

// The grid is read from inside a parameter write (paramMutex held by this thread) and from
// threads that hold no lock; the mutex is not recursive.
QVariant gridParam(int number, int item)
{
    if (ParamWriteSection::isOpenOnThisThread())
        return paramHandleValueLocked(ParamHandle(number, item));
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramHandleValueLocked(ParamHandle(number, item));
}

// Cells are counted in 32 bits; a quotient that does not fit (or NaN) has no cell.
bool truncatedCell(double offset, double cell, qint64 *index)
{
    const double q = offset / cell;
    if (!std::isfinite(q) || q <= double(INT_MIN) || q >= double(INT_MAX) - 1.0)
        return false;
    *index = qint64(std::trunc(q)) + 1;
    return true;
}

} // namespace

void GExecute::freeLineGrid()
{
    std::vector<qint32>().swap(gridFirst);
    std::vector<qint32>().swap(gridLast);
    gridWidth = 0;
    gridHeight = 0;
}

// Bounds unchanged: the grid (or its absence) stays, even when a limit was switched off.
// Sizes whose cell count does not fit the 32-bit cell index, or that cannot be allocated,
// leave no grid rather than a partial one.
void GExecute::resizeLineGrid()
{
    const bool xOn = gridParam(kAxisSoftLimitParam, kSoftLimitXOnItem).toBool();
    const bool yOn = gridParam(kAxisSoftLimitParam, kSoftLimitYOnItem).toBool();
    const double xMin = gridParam(kAxisSoftLimitParam, kSoftLimitLowerFirstItem).toDouble();
    const double xMax = gridParam(kAxisSoftLimitParam, kSoftLimitUpperFirstItem).toDouble();
    const double yMin = gridParam(kAxisSoftLimitParam, kSoftLimitLowerYItem).toDouble();
    const double yMax = gridParam(kAxisSoftLimitParam, kSoftLimitUpperYItem).toDouble();

    std::lock_guard<std::mutex> lock(lineGridMutex);
    if (xMin == gridXMinMm && xMax == gridXMaxMm && yMin == gridYMinMm && yMax == gridYMaxMm)
        return;
    freeLineGrid();
    if (!xOn || !yOn) {
        gridXMinMm = gridXMaxMm = gridYMinMm = gridYMaxMm = 0.0;
        return;
    }
    gridXMinMm = xMin;
    gridXMaxMm = xMax;
    gridYMinMm = yMin;
    gridYMaxMm = yMax;
    qint64 width = 0;
    qint64 height = 0;
    if (!truncatedCell(xMax - xMin, gridCellMm, &width) || !truncatedCell(yMax - yMin, gridCellMm, &height))
        return;
    if (width < 1 || height < 1 || width * height > INT_MAX)
        return;
    try {
        gridFirst.assign(size_t(width * height), -1);
        gridLast.assign(size_t(width * height), -1);
    } catch (const std::bad_alloc &) {
        freeLineGrid();
        return;
    }
    gridWidth = qint32(width);
    gridHeight = qint32(height);
}

void GExecute::clearLineGrid(bool clear)
{
    if (!clear)
        return;
    std::lock_guard<std::mutex> lock(lineGridMutex);
    std::fill(gridFirst.begin(), gridFirst.end(), -1);
    std::fill(gridLast.begin(), gridLast.end(), -1);
}

// Column 0 takes the points just below the lower bound: the cell of a point is offset by
// one. Caller holds lineGridMutex.
bool GExecute::lineGridCellOf(double x, double y, qint64 *column, qint64 *row) const
{
    return truncatedCell(x - gridXMinMm, gridCellMm, column) && truncatedCell(y - gridYMinMm, gridCellMm, row);
}

void GExecute::markLineGridCell(qint64 column, qint64 row, qint32 line)
{
    if (column < 0 || column >= gridWidth || row < 0 || row >= gridHeight)
        return;
    const size_t index = size_t(row * gridWidth + column);
    if (gridFirst[index] == -1)
        gridFirst[index] = line;
    if (gridLast[index] < line)
        gridLast[index] = line;
}

// Bresenham walk from the start cell to the end cell: 1 + max(dx, dy) cells, each marked
// when it lies inside the grid. A segment whose cells cannot be counted (NaN or beyond 32
// bits), or whose cell box misses the grid, marks nothing.
void GExecute::rasterizeSegment(const PARSELIST *segment)
{
    if (!segment)
        return;
    const double startX = segment->startPosition[0] + gridParam(kMotionParam, kAxisCentreFirstItem).toDouble();
    const double startY = segment->startPosition[1] + gridParam(kMotionParam, kAxisCentreYItem).toDouble();
    const double endX = startX + segment->axisDelta[0];
    const double endY = startY + segment->axisDelta[1];
    const bool macroParse = gridParam(runFlagsParameter(), kRunFlagMacroParse).toBool();
    const qint32 line = macroParse ? segment->block.fileLine : segment->block.line;

    std::lock_guard<std::mutex> lock(lineGridMutex);
    if (gridFirst.empty() || gridLast.empty())
        return;
    qint64 c = 0, r = 0, c1 = 0, r1 = 0;
    if (!lineGridCellOf(startX, startY, &c, &r) || !lineGridCellOf(endX, endY, &c1, &r1))
        return;
    if (std::max(c, c1) < 0 || std::min(c, c1) >= gridWidth || std::max(r, r1) < 0 || std::min(r, r1) >= gridHeight)
        return;
    const qint64 dx = std::llabs(c1 - c);
    const qint64 dy = std::llabs(r1 - r);
    const qint64 sx = c1 < c ? -1 : 1;
    const qint64 sy = r1 < r ? -1 : 1;
    markLineGridCell(c, r, line);
    if (dx >= dy) {
        qint64 err = dx - 2 * dy;
        for (qint64 i = 0; i < dx; ++i) {
            c += sx;
            if (err < 0) {
                r += sy;
                err += 2 * (dx - dy);
            } else {
                err -= 2 * dy;
            }
            markLineGridCell(c, r, line);
        }
    } else {
        qint64 err = dy - 2 * dx;
        for (qint64 i = 0; i < dy; ++i) {
            r += sy;
            if (err < 0) {
                c += sx;
                err += 2 * (dy - dx);
            } else {
                err -= 2 * dx;
            }
            markLineGridCell(c, r, line);
        }
    }
}

void GExecute::rasterizeFeedLine(const PARSELIST *segment)
{
    if (!segment || segment->subtype == SubtypeRapid)
        return;
    {
        std::lock_guard<std::mutex> lock(lineGridMutex);
        if (gridFirst.empty() || gridLast.empty())
            return;
    }
    rasterizeSegment(segment);
}

// A cell answers alone only when both of its lines are above 0; otherwise the 3 x 3 block
// around it gives the smallest first and the largest last line marked there.
void GExecute::lookupLineGrid(float x, float y, int *first, int *last)
{
    if (!first || !last)
        return;
    *first = -1;
    *last = -1;
    std::lock_guard<std::mutex> lock(lineGridMutex);
    qint64 c = 0, r = 0;
    if (gridFirst.empty() || gridLast.empty() || !lineGridCellOf(x, y, &c, &r))
        return;
    if (c < 0 || c >= gridWidth || r < 0 || r >= gridHeight)
        return;
    *first = gridFirst[size_t(r * gridWidth + c)];
    *last = gridLast[size_t(r * gridWidth + c)];
    if (*first > 0 && *last > 0)
        return;
    for (qint64 row = r - 1; row <= r + 1; ++row) {
        for (qint64 column = c - 1; column <= c + 1; ++column) {
            if (column < 0 || column >= gridWidth || row < 0 || row >= gridHeight)
                continue;
            const qint32 cellFirst = gridFirst[size_t(row * gridWidth + column)];
            const qint32 cellLast = gridLast[size_t(row * gridWidth + column)];
            if (cellFirst >= 0 && (*first == -1 || cellFirst < *first))
                *first = cellFirst;
            if (cellLast >= 0 && (*last == -1 || cellLast > *last))
                *last = cellLast;
        }
    }
}
