/*
 * Maps a pause dialect to its name and G-code line through tables indexed by enum value, and
 * searches the names for the way back.
 */
#include "GcodeCore/PauseCommand.h"

namespace stratavue {

namespace {
constexpr std::array<std::string_view, 4> names{"marlin", "prusa", "klipper", "bambu"};
constexpr std::array<std::string_view, 4> commands{"M0", "M601", "PAUSE", "M400 U1"};
} // namespace

std::string_view toString(PauseCommand command) { return names[static_cast<std::size_t>(command)]; }

std::optional<PauseCommand> pauseCommandFromString(std::string_view text)
{
    // The index found in names is reused in allPauseCommands, so both need the same order.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
            return allPauseCommands[i];
        }
    }
    return std::nullopt;
}

std::string_view gcode(PauseCommand command) { return commands[static_cast<std::size_t>(command)]; }

} // namespace stratavue
