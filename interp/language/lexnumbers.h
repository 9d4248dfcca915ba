#pragma once
// Number conversions of the scanner: locale-independent, and saturating where a literal does
// not fit its type, so that no literal gives an undefined conversion.
#include <QtGlobal>

namespace lexnumbers {

// An optional sign and decimal digits as a 32-bit int, clamped to the int range.
int toInt32(const char *text, int length);
// An optional sign and a decimal number with or without a point, as a double.
double toDouble(const char *text, int length);

} // namespace lexnumbers
