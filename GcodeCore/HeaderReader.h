#pragma once

#include "GcodeCore/BedArea.h"
#include "GcodeCore/Duration.h"
#include "GcodeCore/FilamentInfo.h"
#include "GcodeCore/FirmwareDialect.h"
#include "GcodeCore/MachineLimits.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeCore/SlicerInfo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue {

// Collects what a slicer's comments declare (slicer, printer, layer height, time, limits,
// spiral vase, filament), wherever in the file they stand.
struct HeaderReader {
    std::optional<SlicerInfo> slicer;
    std::optional<std::string> printerModel; // first value met, at most 64 characters
    // The printer's other names (printer_settings_id, Cura's TARGET_MACHINE.NAME, …), each once.
    std::vector<std::string> printerAliases;
    std::optional<FirmwareDialect> declaredDialect; // the G-code flavour line's, first value met
    std::optional<double> layerHeight;              // mm, last accepted value
    std::optional<Seconds> declaredDuration;        // first accepted value
    bool spiralVaseDeclared = false;
    std::optional<double> filamentDiameter; // mm, last accepted value
    std::optional<FilamentInfo::Material> filamentMaterial;
    std::optional<double> filamentDensity;     // g/cm³, last accepted value
    std::vector<std::uint32_t> filamentColors; // filament_colour: 0xRRGGBB per tool, first non-empty list
    std::vector<std::uint32_t> extruderColors; // extruder_colour: only for tools the filaments leave out
    DeclaredLimits declaredLimits;
    // UltiGCode (";FLAVOR:UltiGCode"): E counts mm³ of material, which the Ultimaker 2's firmware
    // turns into filament by the diameter it knows, 2.85 mm unless the file says.
    bool volumetricExtrusion = false;
    static constexpr double ultiGcodeFilamentDiameter = 2.85;
    // The cross-section (mm²) that turns a volumetric E into millimetres of filament.
    double volumetricFilamentArea() const;

    // What the bed and the first layer are settled from.
    struct DeclaredShape {
        std::optional<BedArea> bedOutline;       // bed_shape, printable_area: last accepted
        std::optional<double> machineWidth;      // Cura, mm
        std::optional<double> machineDepth;      // Cura, mm
        bool machineCentreIsZero = false;        // Cura's machine_center_is_zero
        std::optional<double> firstLayerHeight;  // mm, declared as such
        std::optional<double> firstLayerPercent; // % of the layer height (Slic3r's "75%")
        std::optional<double> firstMarkedHeight; // the first layer marker's own height (";HEIGHT:")
        bool operator==(const DeclaredShape&) const = default;
    };
    DeclaredShape declaredShape;

    // What the limits are settled from: some keys only mean something together (a percentage of
    // another speed, two volumetric limits, a fan threshold that stands in for a slowdown).
    struct DeclaredSpeeds {
        std::optional<double> outerWallSpeed;   // mm/s, declared as such
        std::optional<double> outerWallPercent; // % of the perimeter speed
        std::optional<double> perimeterSpeed;   // mm/s
        std::optional<double> filamentVolumetricSpeed;
        std::optional<double> printVolumetricSpeed;
        std::optional<double> slowdownLayerTime; // s; 0 when the slowdown is declared off
        std::optional<double> fanLayerTime;      // s, a fan threshold used as the slowdown's stand-in
        std::optional<double> printSpeed;        // mm/s, Creality Print's "Print Speed"
        std::optional<double> bridgeSpeed;       // mm/s
        // mm/s (0: the outer-wall speed), or % of the outer-wall speed, by overhang degree:
        // PrusaSlicer's overhang_speed_0 … 3, Orca Slicer's and Bambu Studio's overhang_1_4_speed …
        // overhang_4_4_speed.
        std::array<std::optional<double>, 4> overhangSpeeds;
        std::array<std::optional<double>, 4> overhangPercents;
        std::optional<double> minPrintSpeed; // mm/s
        bool operator==(const DeclaredSpeeds&) const = default;
    };
    DeclaredSpeeds declaredSpeeds;

    // What the slicer declares a filament change costs, s: one value per filament (PrusaSlicer's
    // filament_load_time) or one for the machine (Bambu Studio's and Orca's
    // machine_load_filament_time); empty or unset where the file says nothing.
    std::vector<double> filamentLoadTimes;
    std::vector<double> filamentUnloadTimes;
    std::optional<double> machineLoadTime;
    std::optional<double> machineUnloadTime;

    // Cura's ;SETTING_3 block: what its profile changes from the printer's definition, whose
    // machine limits count. Its keys only mean something together (a limit that holds only while
    // its control is enabled).
    struct CuraSettings {
        std::optional<bool> accelerationEnabled;
        std::optional<double> accelerationPrint; // mm/s²
        std::optional<double> accelerationTravel;
        std::optional<double> machineAcceleration; // the firmware's default, mm/s²
        std::optional<bool> jerkEnabled;
        std::optional<double> jerkPrint; // mm/s
        std::optional<double> machineJerkXY;
        bool operator==(const CuraSettings&) const = default;
    };
    CuraSettings curaSettings;

    bool operator==(const HeaderReader&) const = default;

    // The slicer named by a comment (first marker of the table that occurs, else a slicer's own
    // "generated by NAME VERSION" or version line), with its version.
    static std::optional<SlicerInfo> detectSlicer(std::string_view comment);
    // Updates the fields from one "key = value" or "key: value" comment; a "key: value" comment
    // may hold several pairs separated by "; " (Bambu Studio's time line).
    void consume(std::string_view comment);
    // Detection (while no slicer is known) then consume: what every plain comment goes through.
    void read(std::string_view comment);

    // Seconds the slicer declares for a change from tool `from` to tool `to`: the first tool's
    // unloading and the second's loading, the machine's figure before the filament's; 0 when the
    // file declares none.
    double toolChangeSeconds(int from, int to) const;

    // The declared filament, with defaults for what was not declared.
    FilamentInfo resolvedFilament() const;
    PrintHeader header() const;
    // The bed the file declares: its outline, else Cura's width and depth.
    std::optional<BedArea> declaredBed() const;
    // The first layer's thickness: as the configuration declares it, else its marker's.
    std::optional<double> firstLayerHeight() const;
    // A layer marker's own height (";HEIGHT:0.2", KISSlicer's "z_thickness="): the first one met
    // is the first layer's.
    void noteMarkedLayerHeight(double height);

    // A slicer's duration text ("1d 2h 3m 4s", "5400"), capped at one year; none when unreadable or not positive.
    static std::optional<Seconds> parseDuration(std::string_view text);
    // The first number of a value ("0.2 mm" → 0.2, "1.75,1.75" → 1.75).
    static std::optional<double> parseNumber(std::string_view text);

private:
    void consumePair(std::string_view comment);
    // Reads a key of the declared limits; false for any other key.
    bool consumeDeclaredLimit(std::string_view key, std::string_view value);
    // Keeps a speed the slicer declares for a kind of line, given in mm/s, in the declared limits.
    void noteFeatureSpeed(std::string_view key, std::string_view value);
    void settleDeclaredLimits();
    void notePrinterName(std::string_view value);
    // Reads a key of the bed or the first layer; false for any other key.
    bool consumeDeclaredShape(std::string_view key, std::string_view value, char separator);
    // KISSlicer names itself on its first line and gives its version on a later one.
    void completeSlicerVersion(std::string_view comment);
    // One piece of Cura's ;SETTING_3 text, whose lines (escaped "\\n") may run on to the next piece.
    void consumeCuraSettingsPiece(std::string_view piece);
    void consumeCuraSetting(std::string_view line);
    void settleCuraSettings();

    std::string curaSettingsPending_; // the start of a line the next piece goes on with
};

} // namespace stratavue
