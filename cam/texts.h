/*
 * Collects message, label and name strings as compile-time character arrays, so that wording
 * changes in one place. Markers such as %1 are QString::arg places, filled in ascending order of
 * their numbers; renumbering them changes which value lands where. The Chinese texts must be
 * decoded as UTF-8 when they are turned into a QString. As namespace-scope constants they have
 * internal linkage, so several sources can include the header without clashing.
 */
#pragma once
// Texts of the DXF import: log lines, #6001 item titles and the labels of the G-code entries.

namespace cam {

// The drawing writer's entity log (#6000) and its point items.
constexpr char kLayerText[] = "LAYER: %1 flags: %2";
constexpr char kBlockText[] = "BLOCK: %1 %2 (%3, %4, %5)";
constexpr char kBlockEndText[] = "BLOCK END: ";
constexpr char kPointText[] = "点 (%1, %2, %3)";
constexpr char kLineText[] = "直线 起点:(%1, %2, %3) 终点:(%4, %5, %6)";
constexpr char kArcText[] = "圆弧 圆心:(%1, %2, %3) 半径:%4 起始角:%5 终止角:%6";
constexpr char kCircleText[] = "整圆 圆心:(%1, %2, %3) 半径:%4";
constexpr char kPolylineText[] = "POLYLINE number:%1 flags: %2";
constexpr char kVertexText[] = "顶点:(%1, %2, %3) 凸度:%4";
constexpr char kSplineText[] = "样条 次数:%1 节点数:%2 控制点数量:%3 拟合点数:%4";
constexpr char kControlPointText[] = "样条控制点\n %1 %2 %3 %4";
constexpr char kFitPointText[] = "样条拟合点\n %1 %2 %3";
constexpr char kKnotText[] = "样条节点\n %1";
// Twelve values, three per corner. QString::arg reads two-digit markers whole, so %10 is not taken
// for %1 followed by a zero.
constexpr char k3dFaceText[] =
    "3DFACE\ncorner 1:%1, %2, %3\ncorner 2:%4, %5, %6\ncorner 3:%7, %8, %9\ncorner 3:%10, %11, %12";
constexpr char kClosedOutlineText[] = "闭合轮廓 顶点数:%1";
constexpr char kOpenOutlineText[] = "开放轮廓 顶点数:%1";
constexpr char kStartPointTitle[] = "起点：";
constexpr char kEndPointTitle[] = "终点：";
constexpr char kVertexTitle[] = "顶点：";
// The values 1, 2 and 3 give "X1Y2Z3".
constexpr char kPointDescription[] = "X%1Y%2Z%3";
constexpr char kAttributesText[] = "Attributes: Layer: %1\n";
// The attribute lines from here to the line type each end in a newline, so they can be put one
// after another as they are.
constexpr char kColourBylayerText[] = "Color: BYLAYER\n";
constexpr char kColourByblockText[] = "Color: BYBLOCK\n";
constexpr char kColourText[] = "Color: %1\n";
constexpr char kWidthBylayerText[] = "Width: BYLAYER\n";
constexpr char kWidthByblockText[] = "Width: BYBLOCK\n";
constexpr char kWidthDefaultText[] = "Width: DEFAULT\n";
constexpr char kWidthText[] = "Width: %1\n";
constexpr char kLineTypeText[] = "Type: %1\n";
constexpr char kBylayerLineType[] = "BYLAYER";
constexpr char kWidthStdoutText[] = " Width: ";
constexpr char kGroupLimitText[] =
    "DXF description: only blocks 1-%1 and contours 0-%2 get a parameter group; the rest are "
    "described in #6000 only";

constexpr char kBlockNotFoundText[] = "未找到块定义:";
constexpr char kDrawingUnreadableText[] = "DXF drawing not readable: ";
// Ends in an open bracket: a prefix, complete only once the coordinates and the closing bracket
// follow.
constexpr char kDegenerateSegmentText[] = "过滤掉退化线段: (";
// Closed regions, offsets and pocket fills (error stream; the scan count on standard output).
constexpr char kFaceNotSimpleText[] = "Warning: polygon is not simple after removing redundants.";
constexpr char kHoleNotSimpleText[] = "Warning: hole not simple.";
constexpr char kContourNotSimpleText[] = "输入轮廓不是简单多边形！";
constexpr char kSkeletonFailedText[] = "直骨架计算失败！";
constexpr char kTooFewPointsText[] = "输入轮廓点数不足，无法构成多边形！";
constexpr char kPolygonNotSimpleText[] = "输入多边形不简单！";
constexpr char kPartitionNotSimpleText[] = "输入多边形不是简单多边形！";
constexpr char kNoOuterContourText[] = "No outer contour provided.";
constexpr char kOuterInputNotSimpleText[] = "Error: outer输入多边形不简单！";
constexpr char kHoleInputNotSimpleText[] = "Error: hole输入多边形不简单！";
constexpr char kDifferenceEmptyText[] = "Difference operation produced no result.";
// scanLinePair writes the count straight after it, so three crossings appear as "xxxx3".
constexpr char kScanCountText[] = "xxxx";
constexpr char kCloseContourLabel[] = "closeContour%1:";
constexpr char kOuterCloseContourLabel[] = "outerCloseContour%1:";
constexpr char kGCodeOutputFlag[] = "GCode";  // output flag of the extension script
// Names of the plane fit's angles.
constexpr char kPitchYName[] = "pitchY";
// Shared by nominal axes X and Y as the second angle; pitchY serves X and Z, rollX serves Y and Z.
constexpr char kYawZName[] = "yawZ";
constexpr char kRollXName[] = "rollX";
constexpr char kDrillItemTitle[] = "center(%1,%2),arc radius:%3";
constexpr char kContourItemTitle[] = "contour(%1,%2)->(%3,%4)";
constexpr char kDrillLabel[] = "drill%1:";
constexpr char kContourLabel[] = "contour%1:";
constexpr char kDrawingCodec[] = "GBK";

// Probed-surface file and height query.
constexpr char kSurfaceLineInvalid[] = "无效的数据行：";
constexpr char kSurfaceLineUnconvertible[] = "数据转换失败：";
// %1 and %2 take the x and y of the query, not those of the border point used.
constexpr char kSurfaceOutsideArea[] =
    "measured surface: (%1, %2) lies outside the probed area; the height of the nearest border point is used";

} // namespace cam
