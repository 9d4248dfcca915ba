#pragma once
// Named numbers of the DXF import: parameter numbers and items it reads and writes, the
// steps and tolerances of its built-ins.
#include <QtGlobal>

namespace cam {

// The drawing writer: contour group kinds, spline samples, point item type, preview sizes.
enum DescribedContourKind { kDescribedLine = 0, kDescribedArc, kDescribedCircle,
                            kDescribedPolyline, kDescribedSpline };
constexpr int kDescribedSplineSteps = 200;
constexpr double kDescribedArcStepDeg = 1.0;
constexpr int kRealItemType = 2;
constexpr double kContourCrossLength = 2.0;
constexpr double kPointCrossLength = 1.0;
constexpr int kDescribedDecimals = 5;
constexpr int kNoContourGroup = -1;       // block item of a point, or past the group bounds
constexpr int kBylayerColour = 256;
constexpr int kByblockColour = 0;
constexpr int kBylayerWidth = -1;
constexpr int kByblockWidth = -2;
constexpr int kDefaultWidth = -3;

// Selection and pick values of the DXF item list (#6001) and the view's pick (#9048).
constexpr int kNoPick = -1;                 // channel of #6001, version of #9048: nothing picked
constexpr double kItemSelected = 1.0;       // itemmin of a selected #6001 item
constexpr int kLocalShiftFirstItem = 0;    // #309: G52 offsets of the six axes
constexpr int kAxisCount = 6;

// Drill holes: every circle is taken, outlined every 5 degrees.
constexpr double kDrillRadiusLimit = 10.0;
constexpr unsigned kDrillTakeAll = 0;
constexpr double kDrillOutlineStepDeg = 5.0;
constexpr double kDrillRowTolerance = 0.001;
constexpr int kImproveRoutePasses = 1000;
constexpr double kRouteGainEpsilon = 1e-9;

// Open contours.
constexpr double kChainTolerance = 0.001;
constexpr double kArcStepDeg = 1.0;
constexpr double kCircleStepDeg = 1.0;
constexpr double kDegenerateSegmentLength = 1e-6;
// Ends that fall under neighbouring grid keys are joined only this close (drawing noise).
constexpr double kNeighbourKeyJoinDistance = 1e-6;
constexpr int kSplineSteps = 100;
constexpr double kQuadTolerance = 1e-6;
constexpr double kOrderMargin = 0.001;
constexpr int kSwapPassLimit = 1000;
constexpr float kCornerThresholdDeg = 10.0f;
constexpr float kShortStepLength = 0.0001f;

// Closed regions, offsets and pocket fills.
constexpr double kFaceVertexTolerance = 1e-12;   // face vertices closer than this are one
constexpr double kClosingDistance = 1e-6;        // a list ending this close to its start is closed
constexpr int kDiscVertexCount = 32;             // the cutter's disc in an outward offset
constexpr double kScanTolerance = 0.001;         // pocket scan lines and their crossings
// Pocket lines stand 10 apart, closer for a cutter of radius below 5 so that no ridge is left.
constexpr double kMaxPocketSpacing = 10.0;
constexpr int kMaxPocketCutDepth = 4;            // rounds of cuts that split a pocket's holes

// Plane fit.
constexpr double kCircleFitRegularizer = 1e-9;
constexpr double kSingularDeterminant = 1e-18;
constexpr double kFlatAngleSpread = 60.0;
constexpr double kFlatPlaneResidual = 0.002;
constexpr double kInPlaneAxisSwitch = 0.9;       // |n.x| from which v is built from y instead of x

// Tessellation.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kEllipseAxisMin = 1e-6;
constexpr double kFullEllipseSlack = 1e-9;   // a sweep this close to 2 pi is a whole ellipse
constexpr int kMaxSplineDegree = 19;          // the basis table holds 20 values
// Spans of one arc, circle or ellipse; a file asking for more is malformed and gives nothing.
constexpr int kMaxTessellationSpans = 1000000;

// Probed surface: fields of a file line.
constexpr int kSurfaceFieldCount = 3;

} // namespace cam
