#pragma once
// One frame's copy of the parameter items the 3D view reads. Other threads write the table
// while the view draws, so the frame takes its items once, under one lock of the table, and
// computes from the copy alone: every value of a frame comes from the same moment.
//
// The copy owns its item vectors, so a later store or resize never changes it under the frame.
#include "param/sequencetemplate.h"

#include <QVariant>
#include <QVector>
#include <unordered_map>

class FrameParams {
public:
    // The groups the frame reads, from the table under paramMutex.
    static FrameParams capture();

    // An item the record does not hold, or one that holds no finite number, reads 0 (false).
    double real(int number, int item) const;
    float realF(int number, int item) const { return float(real(number, item)); }
    int integer(int number, int item) const;
    bool flag(int number, int item) const;
    // The record's value and attributes.
    double value(int number) const;
    int permission(int number) const;
    int version(int number) const;
    int channel(int number) const;
    // The number of items the record holds; 0 for a record not copied.
    int itemCount(int number) const;
    // The item's version attribute; 0 outside the list.
    int itemVersion(int number, int item) const;

    // The machining file set (#334), one record per workpiece sequence.
    const QVector<SEQUENCETEMPLATE> &sequences() const { return sequenceRecords; }

    // Test set-up: one item, the value or an attribute, as if the table held it.
    void setItem(int number, int item, const QVariant &value);
    void setValue(int number, const QVariant &value);
    void setPermission(int number, int permission);
    void setVersion(int number, int version);
    void setChannel(int number, int channel);
    void setItemVersion(int number, int item, int version);
    void setSequences(const QVector<SEQUENCETEMPLATE> &records) { sequenceRecords = records; }

private:
    struct Group {
        QVariant value;
        int permission = 0;
        int version = 0;
        int channel = 0;
        QVector<QVariant> items;
        QVector<qint32> itemVersions;
    };
    const QVariant &itemAt(int number, int item) const;

    std::unordered_map<int, Group> groups;
    QVector<SEQUENCETEMPLATE> sequenceRecords;
};
