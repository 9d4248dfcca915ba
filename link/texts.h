#pragma once
// Texts of the controller link.

namespace linktexts {

inline const char kPayloadTooLarge[] = "QvtParser::motionDataToFrame: payload too large";

} // namespace linktexts
