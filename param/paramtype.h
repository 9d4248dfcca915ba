#pragma once
// Value and editor types of parameters, the three read forms and the edit record.
#include <QMetaType>
#include <QVariant>

// A 32-bit code 0..15; files may hold other codes, which convert as text.
enum ParamType : int {
    ParamTypeAuto = 0,
    ParamTypeText = 1,
    ParamTypeReal = 2,
    ParamTypeInt = 3,
    ParamTypeOption = 4,
    ParamTypeFreeText = 5,
    ParamTypeBool = 6,
    ParamTypeFilePath = 7,
    ParamTypeFolderPath = 8,
    ParamTypeRecordList = 9,
    ParamTypeButton = 10,
    ParamTypeCheck = 11,
    ParamTypeTextNoRange = 12,
    ParamTypeProgress = 13,
    ParamTypeMultiLineText = 14,
    ParamTypeDuration = 15,
};

enum ParamFormatMode : int {
    ParamFormatDisplay = 0,
    ParamFormatEdit = 1,
    ParamFormatRaw = 2,
};

// What a form editor is built as, and what it starts with.
struct ParamEditStrcut {
    qint32 type = ParamTypeAuto;
    QVariant value;

    bool operator==(const ParamEditStrcut &o) const { return type == o.type && value == o.value; }
};
Q_DECLARE_METATYPE(ParamEditStrcut)

// The metatype id of ParamEditStrcut, registered on first use.
int paramEditStrcutTypeId();
// A QVariant holding the edit record {type, value}.
QVariant makeParamEdit(int type, const QVariant &value);
