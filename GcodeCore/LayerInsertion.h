#pragma once

#include "GcodeCore/PauseCommand.h"

#include <array>
#include <optional>
#include <string>

namespace stratavue {

// A pause or filament change planned just before one layer of a G-code file.
struct LayerInsertion {
    // What is inserted: a pause in one dialect, or a filament change.
    struct Action {
        std::optional<PauseCommand> pauseCommand; // none: a filament change

        static Action pause(PauseCommand command) { return Action{command}; }
        static Action filamentChange() { return Action{std::nullopt}; }

        bool isFilamentChange() const { return !pauseCommand.has_value(); }
        bool operator==(const Action&) const = default;
    };

    int layer = 0; // zero-based index into the job's layers; users see layer + 1
    Action action;

    bool operator==(const LayerInsertion&) const = default;

    // An insertion is identified by its layer: one per layer at most.
    int id() const { return layer; }
    // The comment and the command it inserts, without line terminators.
    std::array<std::string, 2> lines() const;
};

} // namespace stratavue
