#pragma once
// The selection state of the DXF item table #6001 as the G-code built-ins read and rewrite it:
// the machining order (itemversion), the selection flags (itemmin) and the labels (itemdesc).
#include "cam/constants.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"

#include <QString>
#include <QVector>
#include <mutex>

// No item is picked in the view after the list changes. Caller holds paramMutex.
inline void clearDxfPickLocked()
{
    systemParam[kDxfItemParam].channel = cam::kNoPick;
    systemParam[kProgramLineParam].version = cam::kNoPick;
}

struct DxfItemTable {
    QVector<qint32> order;  // position -> item number
    QVector<double> flags;  // item -> selection flag
    QVector<QString> labels;

    static DxfItemTable read()
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        const SystemParamStruct &record = systemParam[kDxfItemParam];
        return {record.itemversion, record.itemmin, record.itemdesc};
    }
    double flag(int item) const { return item >= 0 && item < flags.size() ? flags[item] : 0.0; }
    bool selected(int item) const { return flag(item) == cam::kItemSelected; }
    QString label(int item) const
    {
        return item >= 0 && item < labels.size() ? labels[item] : QString();
    }
    // The items of the source list at the selected positions, in table order; an item number
    // outside the table or the list selects nothing.
    template <typename Record>
    QVector<Record> selection(const QVector<Record> &source) const
    {
        QVector<Record> chosen;
        for (const qint32 item : order) {
            if (item >= 0 && item < source.size() && selected(item))
                chosen.append(source[item]);
        }
        return chosen;
    }
    // Unselected positions keep their own item; the selected positions take the records in
    // machining order. Returns the table position of each record.
    template <typename Record>
    QVector<int> placeInOrder(const QVector<Record> &ordered)
    {
        QVector<int> positions;
        int p = 0;
        for (const Record &record : ordered) {
            while (p < order.size() && flag(p) == 0.0) {
                order[p] = p;
                ++p;
            }
            if (p < order.size())
                order[p] = record.index;
            positions.append(p);
            ++p;
        }
        return positions;
    }
    void writeOrderAndClearPick() const
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &record = systemParam[kDxfItemParam];
        for (int i = 0; i < order.size() && i < record.itemversion.size(); ++i)
            record.itemversion[i] = order[i];
        clearDxfPickLocked();
    }
};
