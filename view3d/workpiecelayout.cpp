/*
 * Copies sequence records in and out of one shared item list, checking the index under the same
 * paramMutex lock as the access. A count from sequenceRecordCount can be outdated by the next
 * call, so the returned bool decides whether a record existed.
 */
#include "view3d/workpiecelayout.h"

#include "param/systemparam.h"
#include "view3d/constants.h"

int sequenceRecordCount()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[view3d::kMachiningSetParam].item.size();
}

bool readSequenceRecord(int index, SEQUENCETEMPLATE *record)
{
    QVariant value;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        const QVector<QVariant> &records = systemParam[view3d::kMachiningSetParam].item;
        if (index < 0 || index >= records.size()) {
            *record = SEQUENCETEMPLATE::zeroed();
            return false;
        }
        // Copied out so that the conversion below runs without holding the mutex.
        value = records[index];
    }
    *record = sequenceTemplateOf(value);
    return true;
}

bool writeSequenceRecord(int index, const SEQUENCETEMPLATE &record)
{
    const QVariant value = QVariant::fromValue(record);
    std::lock_guard<std::mutex> lock(paramMutex);
    QVector<QVariant> &records = systemParam[view3d::kMachiningSetParam].item;
    if (index < 0 || index >= records.size())
        return false;
    records[index] = value;
    return true;
}

bool readWorkpieceLayout(int sequence, WorkpieceLayout *layout)
{
    SEQUENCETEMPLATE record;
    // On failure the layout keeps its old contents. The call locks paramMutex itself, so the
    // caller must not hold it.
    if (!readSequenceRecord(sequence, &record))
        return false;
    std::copy(record.initialPosition, record.initialPosition + 3, layout->offset);
    layout->centre[0] = record.rotationCentreX;
    layout->centre[1] = record.rotationCentreY;
    layout->angle = record.rotationAngle;
    return true;
}
