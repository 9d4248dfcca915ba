/*
 * Builds the interpreter object and, during construction, fills its block of consecutive file
 * records in the shared system parameters, holding paramMutex for the whole block.
 */
#include "interp/language/gexecute.h"

#include "interp/language/languageconstants.h"
#include "interp/language/languagetexts.h"
#include "param/systemparam.h"

#include <iterator>

GExecute::GExecute(QObject *parent) : gcode_driver(parent)
{
    setUpFileRecords(interpreterNumber());
}

GExecute::~GExecute() = default;

// The six file records: titled with the interpreter number, valued with their (still empty)
// descriptions.
void GExecute::setUpFileRecords(int number)
{
    // The number indexes the table of first record numbers, so one outside it returns before the
    // lock and changes no record.
    if (number < 0 || number >= int(std::size(gcode::kInterpreterFileParams)))
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int i = 0; i < gcode::kFileRecordCount; ++i) {
        SystemParamStruct &record = systemParam[gcode::kInterpreterFileParams[number] + i];
        record.title = QString::fromUtf8(kFileRecordTitles[i]).arg(number);
        record.value = QVariant(record.description);
        record.classify = 1;
        record.channel = number;
        record.type = i == gcode::kFolderRecord ? gcode::kFolderRecordType : gcode::kFileRecordType;
    }
}
