#pragma once
// The measured workpiece surface and its height query.

// Height of the measured surface below (x, y), searched straight down from height z. Where
// the ray meets no surface the height is 0.0, so moves outside the probed area stay as they
// are; with no surface built every query gives 0.0.
double surfaceHeightAt(double x, double y, double z);
