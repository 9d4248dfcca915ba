#pragma once
// Texts of the DXF import: log lines, #6001 item titles and the labels of the G-code entries.

namespace cam {

constexpr char kBlockNotFoundText[] = "未找到块定义:";
constexpr char kDrawingUnreadableText[] = "DXF drawing not readable: ";
constexpr char kDegenerateSegmentText[] = "过滤掉退化线段: (";
constexpr char kDrillItemTitle[] = "center(%1,%2),arc radius:%3";
constexpr char kContourItemTitle[] = "contour(%1,%2)->(%3,%4)";
constexpr char kDrillLabel[] = "drill%1:";
constexpr char kContourLabel[] = "contour%1:";
constexpr char kDrawingCodec[] = "GBK";

} // namespace cam
