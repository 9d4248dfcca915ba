#pragma once
// Kinematic chains of the 19 rotary-axis configurations: joint position <-> tool-tip position.
// Only X, Y, Z are converted; the rotary angles (degrees) are inputs of both directions.
// Everything runs in single precision, as the controller's own conversions do; sums and
// differences of settings are formed in double and converted once. No allocation, no lock.

// The settings of one conversion, read from the table by the caller.
struct KinematicSettings {
    int config = -1;              // RotaryAxisConfig; outside 0..18 nothing is applied
    double armLength = 0.0;       // L: spindle pivot to tool mounting face, mm
    double pivot[3] = {};         // P: offset between the two rotary axes, mm
    double swing[3] = {};         // S: swing axis to spindle axis, mm
    double fourthAngle[2] = {};   // alpha1, alpha2: misalignment of the 4th axis, degrees
    double fifthAngle[2] = {};    // beta1, beta2: misalignment of the 5th axis, degrees
};

constexpr int kRotaryChainCount = 19;

// Joint position to tool-tip position, in place. o is the work offset, t the tool vector
// (the first three values of each are used).
void forwardKinematicChain(const KinematicSettings &settings, float pose[3], float a, float b, float c,
                           const double o[3], const double t[3]);

// Tool-tip position to joint position, in place: the inverse steps of the forward chain in
// the opposite order, so forward(reverse(q)) gives q back up to single-precision rounding.
void reverseKinematicChain(const KinematicSettings &settings, float pose[3], float a, float b, float c,
                           const double o[3], const double t[3]);

// Whether the configuration swings the spindle head (and so has a swing arm).
bool configHasSwingHead(int config);

// Right-handed rotation of v about axis 0 X, 1 Y, 2 Z by degrees, in place; quarter turns
// are exact.
void rotateAboutAxis(int axis, float degrees, float v[3]);
