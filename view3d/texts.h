#pragma once
// Operator texts of the 3D view.

namespace view3d::texts {

// Default hint lines of the overlay (#9516 item titles 0..3 replace them).
inline const char kHint1[] = "左键拖动:平移 右键拖动:旋转 中键拖动或滚轮:缩放";
inline const char kHint2[] = "左键选取坐标轴并拖动：场景原点平移";
inline const char kHint3[] = "右键选取坐标轴并拖动：绕选取轴旋转";
inline const char kHint4[] = "中键点击刀路:场景原点定位 点击刀具:浏览模式切换";

inline const char kOriginHint[] = "X:%1 Y:%2 Z%3";
inline const char kOffsetHint[] = "偏移:X %1 Y %2 Z %3";
inline const char kCentreHint[] = "旋转中心:X %1 Y %2 旋转角度：%3";
inline const char kSelectedWorkpieceHint[] = "选取工件%1：%2";
inline const char kWorkpieceHint2[] = "右键选取坐标轴并拖动：工件相应轴平移";
inline const char kWorkpieceHint3[] = "左键选取X(Y)轴并拖动：调整工件旋转中心";
inline const char kWorkpieceHint4[] = "左键选取Z轴并拖动：工件旋转";
// Before the line text of a picked segment: workpiece number w.
inline const char kPickPrefix[] = "选取工件%1:";
inline const char kPickPrefixNumber[] = "%1:";

// Scripts, below the application folder.
inline const char kMenuScript[] = "/env/simmenu";
inline const char kTrackShowScript[] = "/env/trackShow";
inline const char kStlShowScript[] = "/env/stlShow";

} // namespace view3d::texts
