#pragma once
// Plane geometry of cutter-radius compensation, on lines and circles in double precision.
// Every coordinate is an in-plane pair (first and second axis of the working plane).
//
// Conventions:
//   - A normalised line (a, b, c) holds the points with a*x + b*y + c = 0, a^2 + b^2 = 1.
//     Built from a move P1 -> P2, (a, b) is the left-hand normal of the travel and (b, -a)
//     the travel direction.
//   - A signed circle (cx, cy, R): R > 0 for a clockwise arc (G2), R < 0 counter-clockwise.
//     The left-hand normal of the travel at P is sign(R) * (P - C) / |P - C|.
//   - Side 0 compensates to the left (G41), side 1 to the right (G42); r > 0 is the radius.
//     The signed offset k is +r on the left and -r on the right.
// Functions that can fail leave (NaN, NaN) in their output point.

// Results of the corner constructions.
constexpr int kCornerDone = 0;
constexpr int kCornerGeometryError = 37;

constexpr int kMaxCornerPoints = 4;

struct GeoPoint {
    double x = 0.0;
    double y = 0.0;
};

struct GeoLine {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

struct GeoCircle {
    double cx = 0.0;
    double cy = 0.0;
    double radius = 0.0;  // signed: > 0 clockwise, < 0 counter-clockwise
};

// The in-plane geometry of one move record: what the corner constructions read of it.
struct CompMoveGeometry {
    int moveKind = 1;          // 1 straight move, 0 arc, anything else is no path
    GeoPoint start;
    GeoPoint end;
    double compLine[3] = {};   // the normalised line, or the signed circle of an arc
};

// Up to four in-plane points leading from the end of the first move's offset path to the
// start of the second's.
struct CornerPoints {
    GeoPoint points[kMaxCornerPoints];
    int count = 0;
};

// Circle through three points: 0 counter-clockwise, 1 clockwise, -1 collinear (outputs kept).
int CircleByThreePt(GeoPoint p1, GeoPoint p2, GeoPoint p3, double *cx, double *cy);
// Centre of the arc P1 -> P2 of signed radius R (R < 0: the long arc); counterClockwise as G3.
int arcCentreFromRadius(GeoPoint p1, GeoPoint p2, double radius, bool counterClockwise,
                        double *cx, double *cy);

void lineThroughPoints(GeoPoint p1, GeoPoint p2, GeoLine *out);
void parallelLineThrough(const GeoLine &line, double x, double y, GeoLine *out);
void offsetLine(const GeoLine &line, double distance, bool flag, GeoLine *out);
bool offsetLineKeepsSide(const GeoLine &line, double distance, bool flag, GeoLine *out);
void lineAlongDirection(double x, double y, double dx, double dy, GeoLine *out);
int intersectLines(const GeoLine &l1, const GeoLine &l2, GeoPoint *out);
int lineCircleIntersection(const GeoLine &line, const GeoCircle &circle, GeoPoint *p1, GeoPoint *p2);
int circleCircleIntersection(const GeoCircle &c1, const GeoCircle &c2, GeoPoint *p1, GeoPoint *p2);
void radialLine(double x, double y, const GeoCircle &circle, GeoLine *out);
int tangentPointsFromPoint(GeoPoint p, const GeoCircle &circle, GeoPoint *t1, GeoPoint *t2);
void pointAlongNormal(GeoPoint p, double na, double nb, double distance, int flag, GeoPoint *out);
void offsetPointOnArc(GeoPoint p, const GeoCircle &circle, double distance, int flag, GeoPoint *out);
void pointAlongLine(GeoPoint p, const GeoLine &line, double distance, int flag, GeoPoint *out);

// Angle in degrees from the reversed travel of move 1 to the travel of move 2, measured
// counter-clockwise for mode 0 and clockwise otherwise; 0 for a full reversal.
double turnAngle(const GeoLine &n1, const GeoLine &n2, int sideMode);
// 180 for a straight continuation, above 180 with the tool inside the corner, below outside.
double toolSideCornerAngle(const CompMoveGeometry &m1, const CompMoveGeometry &m2, int side);
// 0 no path move, 1 tool inside, 2 outside up to a right angle, 3 sharper, 4 no intersection.
int classifyCorner(const CompMoveGeometry &m1, const CompMoveGeometry &m2, double radius, int side);
// The intersection of the two offset elements nearest to the corner: 1 found, 0 none.
int offsetElementIntersection(const CompMoveGeometry &m1, const CompMoveGeometry &m2,
                              double radius, int side, GeoPoint *out);

// The three corner constructions: kCornerDone with 1 to 4 finite points, or
// kCornerGeometryError when no corner can be built.
int startupCorner(const CompMoveGeometry &startup, const CompMoveGeometry &first, double radius,
                  int side, CornerPoints *corner);
int joinCorner(const CompMoveGeometry &m1, const CompMoveGeometry &m2, double radius, int side,
               CornerPoints *corner);
int cancelCorner(const CompMoveGeometry &last, const CompMoveGeometry &cancel, double radius,
                 int side, CornerPoints *corner);
