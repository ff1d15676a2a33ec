#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/FilamentInfo.h"
#include "GcodeCore/MachineLimits.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeCore/SlicerInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue {

// Collects what a slicer's comments declare (slicer, printer, layer height, time,
// spiral vase, filament), wherever in the file they stand.
struct HeaderReader {
    std::optional<SlicerInfo> slicer;
    std::optional<std::string> printerModel; // first value met, at most 64 characters
    std::optional<double> layerHeight;       // mm, last accepted value
    std::optional<Seconds> declaredDuration; // first accepted value
    bool spiralVaseDeclared = false;
    std::optional<double> filamentDiameter; // mm, last accepted value
    std::optional<FilamentInfo::Material> filamentMaterial;
    std::optional<double> filamentDensity;     // g/cm³, last accepted value
    std::vector<std::uint32_t> filamentColors; // 0xRRGGBB per tool, first non-empty list
    DeclaredLimits declaredLimits;

    bool operator==(const HeaderReader&) const = default;

    // The slicer named by a comment (first marker of the table that occurs), with its version.
    static std::optional<SlicerInfo> detectSlicer(std::string_view comment);
    // Updates the fields from one "key = value" or "key: value" comment.
    void consume(std::string_view comment);
    // Detection (while no slicer is known) then consume: what every plain comment goes through.
    void read(std::string_view comment);

    // The declared filament, with defaults for what was not declared.
    FilamentInfo resolvedFilament() const;
    PrintHeader header() const;

    // A slicer's duration text ("1d 2h 3m 4s", "5400"), capped at one year; none when unreadable or not positive.
    static std::optional<Seconds> parseDuration(std::string_view text);
    // The first number of a value ("0.2 mm" → 0.2, "1.75,1.75" → 1.75).
    static std::optional<double> parseNumber(std::string_view text);
};

} // namespace stratavue
