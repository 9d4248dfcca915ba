#pragma once
// Axis calibration: fits the 17-number kinematic model of the rotary axes to probed samples
// with a robust damped least-squares refinement inside a randomised multi-start search, and
// the built-in that reads the samples and writes the fit into #9530.
#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

#include <array>

struct AxisCalibSampleStruct {
    double angleA = 0.0;
    double angleB = 0.0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

constexpr int kAxisCalibParamCount = 17;
using AxisCalibParams = std::array<double, kAxisCalibParamCount>;
using AxisCalibMask = std::array<bool, kAxisCalibParamCount>;

// Lists indexed by parameter index; an index past a list's end has no bound on that side.
struct AxisCalibBounds {
    QVector<double> lower;
    QVector<double> upper;
};

struct AxisCalibSettings {
    double huberLimit = 2.0;
    double stepScaleAngle = 3.0;
    double stepScaleLength = 3.0;
    double initialDamping = 0.001;
    double stopStep = 1e-7;
    int maxIterations = 60;
    double diffStepAngle = 1e-4;
    double diffStepLength = 1e-4;
};

struct AxisCalibResult {
    AxisCalibParams params{};
    double rms = 0.0;
    float rmsX = 0.0f;
    float rmsY = 0.0f;
    float rmsZ = 0.0f;
    int iterations = 0;
    double cost = 0.0;
};

// The machine settings the model transform uses, read once per calibration.
struct AxisCalibMachine {
    int config = -1;                 // RotaryAxisConfig
    double toolShift[3] = {};        // #308 items 6-8
    double workOffset[3] = {};       // the chosen work offset plus the G52 shift
    double toolOffset[3] = {};       // the tool offset vector of the current length compensation
};

struct AxisCalibStatistics {
    float rmsX = 0.0f, rmsY = 0.0f, rmsZ = 0.0f;
    double rms = 0.0;
    float largest[3] = {};
    float smallest[3] = {};
    double largestLength = 0.0;
    int worstSample = -1;  // 1-based; -1 without samples
    float worst[3] = {};
};

QVector3D machineTransform(const QVector3D &point, double a, double b, const AxisCalibParams &p,
                           const AxisCalibMachine &machine);
QVector<double> transformCalibSamples(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &p,
                                      const QVector3D &reference, const AxisCalibMachine &machine);
AxisCalibStatistics evaluateAxisCalib(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &p,
                                      const QVector3D &reference, const AxisCalibMachine &machine);
QVector<int> freeParameterIndices(const AxisCalibMask &mask);
bool solveLinearSystem(QVector<QVector<double>> &matrix, const QVector<double> &rhs, QVector<double> &solution);
AxisCalibResult refineAxisCalib(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &start,
                                const AxisCalibMask &mask, const QVector3D &reference,
                                const AxisCalibBounds *bounds, const AxisCalibSettings &settings,
                                const AxisCalibMachine &machine);
AxisCalibResult searchAxisCalib(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &start,
                                const QVector<AxisCalibMask> &masks, const QVector3D &reference, int trials,
                                const AxisCalibBounds &bounds, const AxisCalibSettings &settings,
                                const AxisCalibMachine &machine);

// Parameters of the current machine model and the free ones of a RotaryAxisConfig;
// `machineInterpreter` selects the machine interpreter's column.
AxisCalibMask currentModelMask(int config);
AxisCalibMask freeParameterMask(int config, bool machineInterpreter);

// The built-in "AxisCalib" with `runs` search runs; always 0.
int axisCalibBuiltin(int runs, bool machineInterpreter);

// Routines the program keeps but does not call.
AxisCalibResult refineAxisCalibPlain(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &start,
                                     const AxisCalibMask &mask, const QVector3D &reference, int maxIterations,
                                     double initialDamping, double tolerance, const AxisCalibMachine &machine);
QVector3D solveAxisCentre(int kind, const QVector3D &point, double alpha, double beta, double target);
QVector3D inverseRotateCB(double a, double b, const QVector3D &v);
QVector3D inverseRotateCA(double a, double b, const QVector3D &v);
QVector3D inverseRotateBA(double a, double b, const QVector3D &v);
QVector3D machineTransformForward(const QVector3D &point, double a, double b, const AxisCalibParams &p);
