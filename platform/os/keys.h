// Virtual-key numbers: the key codes of the input state and the hot keys.
#pragma once

namespace os {

constexpr int kVkBack = 8;
constexpr int kVkTab = 9;
constexpr int kVkReturn = 13;
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18; // Alt
constexpr int kVkEscape = 27;
constexpr int kVkSpace = 32;
constexpr int kVkLeft = 37;
constexpr int kVkRight = 39;
constexpr int kVkDelete = 46;
constexpr int kVkF1 = 112;
constexpr int kVkF5 = 116;
constexpr int kVkF6 = 117;
constexpr int kVkF7 = 118;
constexpr int kVkF8 = 119;
constexpr int kVkF10 = 121;

} // namespace os
