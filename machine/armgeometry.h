#pragma once
// The swing-arm length and the rotary-table offset as pure functions of the settings, for
// callers that read the settings from a copy of the table (the 3D view draws each frame from
// one copy). VORN1System::swingArmLength and VORN1System::rotaryTableOffset apply them to
// the live table.

// The arm length setting, or 0 for the configurations without a swing head (unknown ones
// report the setting).
double swingArmLengthFor(int config, double armLength);
// Double tables (14 and above): pivot[axis]; double swing heads (10 to 13): its negation;
// otherwise, and for an axis outside 0 to 2, 0.
double rotaryTableOffsetFor(int config, const double pivot[3], int axis);
