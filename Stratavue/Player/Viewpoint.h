#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace stratavue {

// The three fixed directions a scene view can look from.
enum class Viewpoint { isometric, top, front };

inline constexpr std::array<Viewpoint, 3> allViewpoints{Viewpoint::isometric, Viewpoint::top, Viewpoint::front};

// The raw value: "isometric", "top", "front".
std::string_view toString(Viewpoint viewpoint);

} // namespace stratavue
