#pragma once
// One column of a parameter's items as text, one CR LF line per item, for an export file or
// the clipboard. Column codes: -1 number, title and value; 0 value; 1 title; 2 description;
// 3 unit; 4 minimum; 5 maximum; 6 type; 7 version.
#include <QString>

// The text of one column: every item when `item` is below 0, else that position only. The
// export file leaves out empty lines of codes 0 to 3 and writes the value as stored; the
// clipboard keeps every line and shows the value in display form.
QString paramColumnText(int number, int column, int item, bool forClipboard);

// Writes the column of every item as UTF-8 text; false for a number outside 0..9999 or when
// the write did not complete.
bool systemParamToFile(int number, int column, const QString &path);
// Puts the column on the clipboard; false for a number outside 0..9999 or without clipboard.
bool systemParamToClipboard(int number, int item, int column);
