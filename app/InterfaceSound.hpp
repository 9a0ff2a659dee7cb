#pragma once
// Short interface sounds (clicks) on a player that outlives scene changes, so the click of a
// button that opens another scene is not cut off with the old scene.
#include <string_view>

namespace InterfaceSound {

inline constexpr const char* kClick = "Sounds/UI/Click";
inline constexpr const char* kBack = "Sounds/UI/Back";

void Play(std::string_view clip_path);

}  // namespace InterfaceSound
