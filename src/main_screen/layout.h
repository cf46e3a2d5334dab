#pragma once

#include "platform/form_layout.h"

#include <vector>

namespace tardel::main_screen {

// The main window's controls, places and captions.
const std::vector<platform::ControlSpec>& mainLayout();

inline constexpr int kMainWidthTwips = 10170;
inline constexpr int kMainHeightTwips = 7515;
inline const QString kMainCaption = QStringLiteral("Tardel");

} // namespace tardel::main_screen
