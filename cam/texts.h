#pragma once
// Texts of the DXF import: log lines, #6001 item titles and the labels of the G-code entries.

namespace cam {

constexpr char kBlockNotFoundText[] = "未找到块定义:";
constexpr char kDrawingUnreadableText[] = "DXF drawing not readable: ";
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
constexpr char kScanCountText[] = "xxxx";
constexpr char kCloseContourLabel[] = "closeContour%1:";
constexpr char kOuterCloseContourLabel[] = "outerCloseContour%1:";
constexpr char kGCodeOutputFlag[] = "GCode";  // output flag of the extension script
// Names of the plane fit's angles.
constexpr char kPitchYName[] = "pitchY";
constexpr char kYawZName[] = "yawZ";
constexpr char kRollXName[] = "rollX";
constexpr char kDrillItemTitle[] = "center(%1,%2),arc radius:%3";
constexpr char kContourItemTitle[] = "contour(%1,%2)->(%3,%4)";
constexpr char kDrillLabel[] = "drill%1:";
constexpr char kContourLabel[] = "contour%1:";
constexpr char kDrawingCodec[] = "GBK";

} // namespace cam
