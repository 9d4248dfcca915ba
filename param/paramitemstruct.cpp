/*
 * Finds an attribute word's index by a linear, case-sensitive search, so the order of the table
 * must match the ParamAttribute values: "item" at position 13 is ParamAttrItem.
 */
#include "param/paramitemstruct.h"

#include <QString>

const char *const kParamAttributeWords[21] = {
    "value", "title", "unit", "description", "classify", "type", "min",
    "max", "permission", "version", "channel", "groupnum", "itemnum", "item",
    "itemtitle", "itemdesc", "itemunit", "itemmin", "itemmax", "itemtype", "itemversion",
};

int paramAttributeIndex(const QString &word)
{
    for (int i = 0; i < 21; ++i)
        if (word == QLatin1String(kParamAttributeWords[i]))
            return i;
    return -1;
}

