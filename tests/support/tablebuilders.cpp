/*
 * Fills parameter records and statements with neutral values. The table builders store through
 * setItem(), which locks paramMutex for one item at a time, so a caller must not hold that mutex,
 * and another thread may see a half-filled table.
 */
#include "tablebuilders.h"

#include "interp/motion/trackclass_constants.h"
#include "param/systemparam.h"

#include <mutex>

namespace vornvtest {

void setItem(int number, int item, const QVariant &value)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    QVector<QVariant> &items = systemParam[number].item;
    if (items.size() <= item)
        items.resize(item + 1);
    items[item] = value;
}

void setZeroWorkOffsets()
{
    for (int n = 0; n < kWorkOffsetCount; ++n)
        for (int i = 0; i < 6; ++i)
            setItem(kWorkOffsetFirstParam + n, i, 0.0);
    for (int i = 0; i < 12; ++i)
        setItem(kFixedShiftParam, i, 0.0);
    for (int i = 0; i < 6; ++i)
        setItem(kLocalShiftParam, i, 0.0);
}

void setAllAxesHomed()
{
    for (int i = 0; i < 6; ++i)
        setItem(kHomeParam, i, true);
}

void setZeroReferencePoints()
{
    for (int k = 0; k < kReferencePointCount; ++k)
        for (int i = 0; i < 6; ++i)
            setItem(kReferencePointFirstParam + k, i, 0.0);
}

void setZeroToolTables(std::initializer_list<int> numbers, int toolCount)
{
    for (int number : numbers) {
        for (int t = 0; t < toolCount; ++t)
            setItem(number, t, 0.0);
        // Locked only after the loop, since setItem() takes the same non-recursive mutex and would
        // deadlock.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[number].itemdesc.resize(toolCount);
    }
}

BlockStatementStruct statementWithGroups(std::initializer_list<std::pair<int, int>> groupCodes)
{
    BlockStatementStruct s;
    // Equal current and previous codes mean that the statement shows no change of group.
    for (const auto &[group, code] : groupCodes)
        s.groupCodes[group] = s.previousGroupCodes[group] = code;
    for (int w = 0; w < kAddressWordCount; ++w)
        s.words[w] = s.modalWords[w] = 0.0;
    return s;
}

void give(BlockStatementStruct &statement, int word, double value)
{
    statement.words[word] = value;
    statement.wordGiven[word] = 1;
}

} // namespace vornvtest
