#pragma once

namespace vantrel::ui_text {

inline constexpr const char* kWindowTitle = "Vantrel V1.1";
inline constexpr const char* kRecommendation =
    "IT IS STRONGLY RECOMMENDED TO UPDATE THE FIRMWARE ACCORDING TO THE MANUAL!\n\n";

}  // namespace vantrel::ui_text
