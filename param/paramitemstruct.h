#pragma once
// A parsed parameter reference: #n, ^n, #%n, ^%n or %%, with an attribute and an item selector.
#include <QMetaType>
#include <QtGlobal>

// Attribute indexes of the attribute words, in the order the language, the forms and the bus
// carry them (not the field order of the record).
enum ParamAttribute : int {
    ParamAttrNone = -1,
    ParamAttrValue = 0,
    ParamAttrTitle = 1,
    ParamAttrUnit = 2,
    ParamAttrDescription = 3,
    ParamAttrClassify = 4,
    ParamAttrType = 5,
    ParamAttrMin = 6,
    ParamAttrMax = 7,
    ParamAttrPermission = 8,
    ParamAttrVersion = 9,
    ParamAttrChannel = 10,
    ParamAttrGroupNum = 11,
    ParamAttrItemNum = 12,
    ParamAttrItem = 13,
    ParamAttrItemTitle = 14,
    ParamAttrItemDesc = 15,
    ParamAttrItemUnit = 16,
    ParamAttrItemMin = 17,
    ParamAttrItemMax = 18,
    ParamAttrItemType = 19,
    ParamAttrItemVersion = 20,
};

// How `number` names the parameter.
enum ParamRefKind : int {
    ParamRefDirect = 0,            // #n
    ParamRefIndirect = 1,          // ^n
    ParamRefRelative = 2,          // #%n
    ParamRefRelativeIndirect = 3,  // ^%n
    ParamRefNone = 4,              // %%: the current item number itself
};

// How `itemIndex` names the item.
enum ParamItemMode : int {
    ParamItemDirect = 0,
    ParamItemIndirect = 1,
    ParamItemRelative = 2,
    ParamItemRelativeIndirect = 3,
    ParamItemCurrent = 4,
};

struct ParamItemStruct {
    qint32 kind = ParamRefDirect;
    qint32 number = 0;
    qint32 attribute = ParamAttrNone;
    qint32 itemMode = ParamItemDirect;
    qint32 itemIndex = -1;  // -1: no item selector

    bool operator==(const ParamItemStruct &o) const
    {
        return kind == o.kind && number == o.number && attribute == o.attribute
               && itemMode == o.itemMode && itemIndex == o.itemIndex;
    }
    bool operator!=(const ParamItemStruct &o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(ParamItemStruct)

// The 21 attribute words by index.
extern const char *const kParamAttributeWords[21];
// Index of an attribute word, or -1.
int paramAttributeIndex(const QString &word);
