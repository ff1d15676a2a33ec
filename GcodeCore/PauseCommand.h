#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// The pause command dialects of printer firmwares.
enum class PauseCommand : std::uint8_t { marlin, prusa, klipper, bambu };

inline constexpr std::array<PauseCommand, 4> allPauseCommands{
    PauseCommand::marlin,
    PauseCommand::prusa,
    PauseCommand::klipper,
    PauseCommand::bambu,
};

// The dialect's name ("marlin").
std::string_view toString(PauseCommand command);
// Accepts exactly the names of toString.
std::optional<PauseCommand> pauseCommandFromString(std::string_view text);
// The G-code line that pauses the print in this dialect ("M0", "M601", "PAUSE", "M400 U1").
std::string_view gcode(PauseCommand command);

} // namespace stratavue
