#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// Whose G-code a file is written for. It decides how its commands are read (M203's unit, M204's
// words, G4's), which limits they set, and how its moves are planned.
enum class FirmwareDialect : std::uint8_t {
    marlin,
    reprapFirmware,
    klipper,      // Klipper as it ships today: its minimum cruise ratio, no ACCEL_TO_DECEL
    olderKlipper, // Klipper as Creality's printers run it, which still obeys ACCEL_TO_DECEL
};

// Whether a dialect is Klipper's, as it ships today or as older printers run it.
[[nodiscard]] constexpr bool isKlipper(FirmwareDialect dialect)
{
    return dialect == FirmwareDialect::klipper || dialect == FirmwareDialect::olderKlipper;
}

// What a file shows of its dialect as it is read, decided once at its end.
struct DialectEvidence {
    bool reprapCommand = false;              // an M566, or a meta command (if, echo, set …)
    bool klipperCommand = false;             // SET_VELOCITY_LIMIT, or a macro with a parameter or an underscore
    bool printerRunsOlderKlipper = false;    // the file names a Creality printer or slicer
    std::optional<FirmwareDialect> declared; // the slicer's G-code flavour line

    bool operator==(const DialectEvidence&) const = default;

    // RepRapFirmware's own commands first, then Klipper's, then the flavour line, else Marlin.
    [[nodiscard]] FirmwareDialect decided() const;
};

// The dialect a slicer's flavour value names ("klipper", "reprapfirmware", "RepRap (RepRap)",
// "marlin2", "Griffin" …); none when it names none of them.
[[nodiscard]] std::optional<FirmwareDialect> dialectOfFlavor(std::string_view value);

// Whether an extended command line is one of Klipper's: a single bare word ("EOF", "PAUSE" in a
// Marlin start code) is not, one with an underscore or a parameter is.
[[nodiscard]] bool isKlipperCommand(std::string_view line);

// Whether the printer or slicer a file names is Creality's, whose printers run an older Klipper.
[[nodiscard]] bool namesCreality(std::string_view name);

} // namespace stratavue
