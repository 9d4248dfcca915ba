#pragma once
// Texts of the application core that operators and stored files see.
#include <QString>

namespace apptexts {

inline const char kShareMemKey[] = "ShareMem";
// The program version; the header record of a project file carries it.
inline const char kVersionText[] = "B-2025-12-31-001";
inline const char kContainerArgument[] = "service";
inline const char kDateTimeFormat[] = "yyyy-MM-dd hh:mm:ss";
inline const char kOptionSeparator[] = "<<";
inline const char kRectFormat[] = "rect(x:%1,y:%2,width:%3,height:%4)";
inline const char kDurationFormat[] = "%1:%2:%3:%4";

// Stream names of the record metatypes.
inline const char kSequenceTemplateStreamName[] = "Variant_SEQUENCETEMPLATE";
inline const char kMachineModelPartStreamName[] = "Variant_MACHINEMODELPART";
inline const char kParseListStreamName[] = "Variant_PARSELIST";

// Options of SEQUENCETEMPLATE field 13 (tool-path type).
inline const char kToolPathTypeOptions[] = "未知<<三轴浮雕<<四轴刀路";

} // namespace apptexts
