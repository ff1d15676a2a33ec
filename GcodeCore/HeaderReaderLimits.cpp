#include "GcodeCore/HeaderReader.h"

#include "GcodeCore/HeaderReaderValues.h"
#include "GcodeCore/TextDecoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace stratavue {

namespace {

using detail::contains;
using detail::positiveSetting;

constexpr double highestSpeed = 10'000.0;           // mm/s
constexpr double highestAcceleration = 1'000'000.0; // mm/s²
constexpr double highestVolumetricSpeed = 10'000.0; // mm³/s
constexpr double highestLayerTime = 3'600.0;        // s
constexpr double highestSupportGap = 10.0;          // mm
constexpr double highestJerk = 1'000.0;             // mm/s
constexpr double highestJunctionDeviation = 10.0;   // mm
// Cura writes its settings 80 characters a line; a line of the settings longer than this is no
// setting the planner reads, and is dropped rather than held.
constexpr std::size_t longestCuraSetting = 4'096;

std::optional<bool> curaFlag(std::string_view value)
{
    const std::string flag = asciiLowercased(value);
    if (flag == "true" || flag == "1") {
        return true;
    }
    if (flag == "false" || flag == "0") {
        return false;
    }
    return std::nullopt;
}

// Where a machine limit of the configuration block goes: PrusaSlicer's and Orca's (Bambu
// Studio's, Creality Print 5's) spellings, the feed rates in mm/s as both write them.
struct MachineKey {
    std::string_view key;
    std::optional<double> MachineLimits::*field;
    double highest;
};

const std::array<MachineKey, 20> machineKeys{{
    {"machine_max_acceleration_x", &MachineLimits::maxAccelerationX, highestAcceleration},
    {"machine_max_acceleration_y", &MachineLimits::maxAccelerationY, highestAcceleration},
    {"machine_max_acceleration_z", &MachineLimits::maxAccelerationZ, highestAcceleration},
    {"machine_max_acceleration_e", &MachineLimits::maxAccelerationE, highestAcceleration},
    {"machine_max_acceleration_extruding", &MachineLimits::printingAcceleration, highestAcceleration},
    {"machine_max_acceleration_retracting", &MachineLimits::retractAcceleration, highestAcceleration},
    {"machine_max_acceleration_travel", &MachineLimits::travelAcceleration, highestAcceleration},
    {"machine_max_feedrate_x", &MachineLimits::maxFeedrateX, highestSpeed},
    {"machine_max_feedrate_y", &MachineLimits::maxFeedrateY, highestSpeed},
    {"machine_max_feedrate_z", &MachineLimits::maxFeedrateZ, highestSpeed},
    {"machine_max_feedrate_e", &MachineLimits::maxFeedrateE, highestSpeed},
    {"machine_max_speed_x", &MachineLimits::maxFeedrateX, highestSpeed},
    {"machine_max_speed_y", &MachineLimits::maxFeedrateY, highestSpeed},
    {"machine_max_speed_z", &MachineLimits::maxFeedrateZ, highestSpeed},
    {"machine_max_speed_e", &MachineLimits::maxFeedrateE, highestSpeed},
    {"machine_max_jerk_x", &MachineLimits::jerkX, highestJerk},
    {"machine_max_jerk_y", &MachineLimits::jerkY, highestJerk},
    {"machine_max_jerk_z", &MachineLimits::jerkZ, highestJerk},
    {"machine_max_jerk_e", &MachineLimits::jerkE, highestJerk},
    {"machine_max_junction_deviation", &MachineLimits::junctionDeviation, highestJunctionDeviation},
}};

// Which of the four overhang speeds a key names: PrusaSlicer's "overhang_speed_0" … "_3", Orca
// Slicer's and Bambu Studio's "overhang_1_4_speed" … "overhang_4_4_speed".
std::optional<std::size_t> overhangSpeedDegree(std::string_view key)
{
    static constexpr std::array<std::string_view, 4> prusa{"overhang_speed_0", "overhang_speed_1", "overhang_speed_2",
                                                           "overhang_speed_3"};
    static constexpr std::array<std::string_view, 4> orca{"overhang_1_4_speed", "overhang_2_4_speed",
                                                          "overhang_3_4_speed", "overhang_4_4_speed"};
    for (std::size_t degree = 0; degree < prusa.size(); ++degree) {
        if (key == prusa[degree] || key == orca[degree]) {
            return degree;
        }
    }
    return std::nullopt;
}

} // namespace

void HeaderReader::noteFeatureSpeed(std::string_view key, std::string_view value)
{
    // PrusaSlicer's and SuperSlicer's, Orca Slicer's and Bambu Studio's, then Cura's names. A
    // share of another speed ("50%") or Cura's formula names no speed of its own.
    static constexpr std::array<std::string_view, 40> keys{
        "perimeter_speed",        "external_perimeter_speed",
        "small_perimeter_speed",  "infill_speed",
        "solid_infill_speed",     "top_solid_infill_speed",
        "gap_fill_speed",         "bridge_speed",
        "support_material_speed", "support_material_interface_speed",
        "first_layer_speed",      "ironing_speed",
        "thin_walls_speed",       "overhangs_speed",
        "outer_wall_speed",       "inner_wall_speed",
        "sparse_infill_speed",    "internal_solid_infill_speed",
        "top_surface_speed",      "gap_infill_speed",
        "support_speed",          "support_interface_speed",
        "initial_layer_speed",    "initial_layer_infill_speed",
        "internal_bridge_speed",  "overhang_1_4_speed",
        "overhang_2_4_speed",     "overhang_3_4_speed",
        "overhang_4_4_speed",     "speed_print",
        "speed_infill",           "speed_wall_0",
        "speed_wall_x",           "speed_topbottom",
        "speed_support",          "speed_print_layer_0",
        "speed_layer_0",          "bridge_wall_speed",
        "bridge_skin_speed",      "speed_ironing",
    };
    if (contains(value, "%") || contains(value, "=") || std::find(keys.begin(), keys.end(), key) == keys.end()) {
        return;
    }
    if (const auto speed = positiveSetting(value, highestSpeed)) {
        auto& speeds = declaredLimits.featureSpeeds;
        const auto at = std::lower_bound(speeds.begin(), speeds.end(), *speed);
        if (at == speeds.end() || *at != *speed) {
            speeds.insert(at, *speed);
        }
    }
}

bool HeaderReader::consumeDeclaredLimit(std::string_view key, std::string_view value)
{
    noteFeatureSpeed(key, value);
    for (const MachineKey& machineKey : machineKeys) {
        if (key == machineKey.key) {
            if (const auto v = positiveSetting(value, machineKey.highest)) {
                declaredLimits.machine.*machineKey.field = v;
            }
            return true;
        }
    }
    auto& speeds = declaredSpeeds;
    if (key == "outer_wall_speed" || key == "outer wall speed" || key == "external_perimeter_speed") {
        // PrusaSlicer may give it as a share of the perimeter speed, or 0 for automatic.
        if (contains(value, "%")) {
            speeds.outerWallPercent = positiveSetting(value, 1'000.0);
            speeds.outerWallSpeed.reset();
        } else {
            speeds.outerWallSpeed = positiveSetting(value, highestSpeed);
            speeds.outerWallPercent.reset();
        }
    } else if (key == "perimeter_speed") {
        speeds.perimeterSpeed = contains(value, "%") ? std::nullopt : positiveSetting(value, highestSpeed);
    } else if (key == "filament_max_volumetric_speed" || key == "max volumetric speed") {
        speeds.filamentVolumetricSpeed = positiveSetting(value, highestVolumetricSpeed);
    } else if (key == "max_volumetric_speed") {
        speeds.printVolumetricSpeed = positiveSetting(value, highestVolumetricSpeed);
    } else if (key == "slow_down_layer_time" || key == "slowdown_below_layer_time" || key == "cool_min_layer_time") {
        speeds.slowdownLayerTime = positiveSetting(value, highestLayerTime).value_or(0.0);
    } else if (key == "support_material_contact_distance" || key == "support_top_distance" ||
               key == "support_top_z_distance") {
        // PrusaSlicer's, Cura's and Orca/Bambu Studio's gap between the support and the part.
        if (const auto v = parseNumber(value); v && std::isfinite(*v) && *v >= 0.0 && *v <= highestSupportGap) {
            declaredLimits.supportContactDistance = *v;
        }
        return true;
    } else if (key == "fan_below_layer_time") {
        speeds.fanLayerTime = positiveSetting(value, highestLayerTime);
    } else if (key == "xy_accel_mm_per_s_per_s") {
        // KISSlicer's one acceleration, for every move in X and Y.
        if (const auto v = positiveSetting(value, highestAcceleration)) {
            declaredLimits.machine.printingAcceleration = v;
            declaredLimits.machine.travelAcceleration = v;
        }
        return true;
    } else if (key == "print speed") {
        // Creality Print writes mm/s; a tool that writes "mm/min" says so.
        const double perSecond = contains(asciiLowercased(value), "/min") ? 1.0 / 60.0 : 1.0;
        speeds.printSpeed = positiveSetting(value, highestSpeed / perSecond);
        if (speeds.printSpeed) {
            *speeds.printSpeed *= perSecond;
        }
    } else if (key == "bridge_speed") {
        speeds.bridgeSpeed = contains(value, "%") ? std::nullopt : positiveSetting(value, highestSpeed);
    } else if (const auto degree = overhangSpeedDegree(key)) {
        // 0 is no slowdown: the wall keeps its outer-wall speed.
        const bool percent = contains(value, "%");
        const auto number = parseNumber(value);
        speeds.overhangSpeeds[*degree] =
            percent || !number || !(*number >= 0.0 && *number <= highestSpeed) ? std::nullopt : number;
        speeds.overhangPercents[*degree] = percent ? positiveSetting(value, 1'000.0) : std::nullopt;
    } else if (key == "min_print_speed" || key == "slow_down_min_speed") {
        speeds.minPrintSpeed = positiveSetting(value, highestSpeed);
    } else {
        return false;
    }
    settleDeclaredLimits();
    return true;
}

void HeaderReader::settleDeclaredLimits()
{
    const auto& speeds = declaredSpeeds;
    auto& limits = declaredLimits;
    limits.outerWallSpeed = speeds.outerWallSpeed;
    if (speeds.outerWallPercent && speeds.perimeterSpeed) {
        limits.outerWallSpeed = *speeds.outerWallPercent / 100.0 * *speeds.perimeterSpeed;
    }
    // Creality Print names only its print speed: no wall is meant to go faster.
    if (!limits.outerWallSpeed && !speeds.outerWallPercent) {
        limits.outerWallSpeed = speeds.printSpeed;
    }
    // The slicer grades its overhang walls' speed by how far they hang, down to the bridge speed
    // for a wall wholly over air: the fastest of these is the most it means any of them to go.
    limits.overhangWallSpeed = speeds.bridgeSpeed;
    for (std::size_t degree = 0; degree < speeds.overhangSpeeds.size(); ++degree) {
        std::optional<double> speed = speeds.overhangSpeeds[degree];
        if (speed == 0.0) {
            speed = limits.outerWallSpeed;
        }
        if (speeds.overhangPercents[degree] && limits.outerWallSpeed) {
            speed = *speeds.overhangPercents[degree] / 100.0 * *limits.outerWallSpeed;
        }
        if (speed) {
            limits.overhangWallSpeed = std::max(*speed, limits.overhangWallSpeed.value_or(0.0));
        }
    }
    limits.minPrintSpeed = speeds.minPrintSpeed;
    // The slicer keeps both volumetric limits: the lower one holds.
    limits.maxVolumetricSpeed = speeds.filamentVolumetricSpeed;
    if (speeds.printVolumetricSpeed) {
        limits.maxVolumetricSpeed = std::min(speeds.printVolumetricSpeed.value(),
                                             speeds.filamentVolumetricSpeed.value_or(highestVolumetricSpeed));
    }
    // A fan threshold stands in for the slowdown only in a file that declares no slowdown of its own.
    if (speeds.slowdownLayerTime) {
        limits.minLayerTime = *speeds.slowdownLayerTime > 0.0 ? speeds.slowdownLayerTime : std::optional<double>();
    } else {
        limits.minLayerTime = speeds.fanLayerTime;
    }
}

void HeaderReader::consumeCuraSettingsPiece(std::string_view piece)
{
    // The settings are a JSON string of an INI text whose line feeds were escaped twice: each line
    // ends at "\\n" in the file.
    curaSettingsPending_.append(piece);
    const std::string_view pending = curaSettingsPending_;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = pending.find("\\n", start);
        if (at == std::string_view::npos) {
            break;
        }
        std::string_view line = pending.substr(start, at - start);
        while (!line.empty() && line.back() == '\\') {
            line.remove_suffix(1);
        }
        consumeCuraSetting(line);
        start = at + 2;
    }
    curaSettingsPending_.erase(0, start);
    if (curaSettingsPending_.size() > longestCuraSetting) {
        curaSettingsPending_.clear();
    }
}

void HeaderReader::consumeCuraSetting(std::string_view line)
{
    const auto separator = line.find('=');
    if (separator == std::string_view::npos) {
        return;
    }
    const std::string key = asciiLowercased(trimmedAscii(line.substr(0, separator)));
    const std::string_view value = trimmedAscii(line.substr(separator + 1));
    // "= acceleration_print * 2" is a formula Cura evaluates, not a figure.
    if (value.empty() || value.front() == '=') {
        return;
    }
    auto& cura = curaSettings;
    if (key == "acceleration_enabled") {
        cura.accelerationEnabled = curaFlag(value);
    } else if (key == "acceleration_print") {
        cura.accelerationPrint = positiveSetting(value, highestAcceleration);
    } else if (key == "acceleration_travel") {
        cura.accelerationTravel = positiveSetting(value, highestAcceleration);
    } else if (key == "machine_acceleration") {
        cura.machineAcceleration = positiveSetting(value, highestAcceleration);
    } else if (key == "jerk_enabled") {
        cura.jerkEnabled = curaFlag(value);
    } else if (key == "jerk_print") {
        cura.jerkPrint = positiveSetting(value, highestJerk);
    } else if (key == "machine_max_jerk_xy") {
        cura.machineJerkXY = positiveSetting(value, highestJerk);
    } else {
        // machine_max_acceleration_x, machine_max_feedrate_e, cool_min_layer_time, layer_height_0,
        // machine_width …: the keys other slicers write as Cura does, read as theirs are.
        if (!consumeDeclaredShape(key, value, '=')) {
            consumeDeclaredLimit(key, value);
        }
        return;
    }
    settleCuraSettings();
}

void HeaderReader::settleCuraSettings()
{
    // With its control enabled, the profile's acceleration and jerk are what Cura's own commands
    // set; without, the firmware keeps its default, the machine's.
    const auto& cura = curaSettings;
    auto& machine = declaredLimits.machine;
    const bool accelerationEnabled = cura.accelerationEnabled.value_or(false);
    const auto printing =
        accelerationEnabled && cura.accelerationPrint ? cura.accelerationPrint : cura.machineAcceleration;
    const auto travel =
        accelerationEnabled && cura.accelerationTravel ? cura.accelerationTravel : cura.machineAcceleration;
    if (printing) {
        machine.printingAcceleration = printing;
    }
    if (travel) {
        machine.travelAcceleration = travel;
    }
    const auto jerk = cura.jerkEnabled.value_or(false) && cura.jerkPrint ? cura.jerkPrint : cura.machineJerkXY;
    if (jerk) {
        machine.jerkX = jerk;
        machine.jerkY = jerk;
    }
}

double HeaderReader::toolChangeSeconds(int from, int to) const
{
    const auto ofFilament = [](const std::vector<double>& times, int tool) {
        if (times.empty()) {
            return 0.0;
        }
        // A list shorter than the tools holds the first filament's figure for the others.
        const auto index = std::size_t(std::max(tool, 0));
        return index < times.size() ? times[index] : times.front();
    };
    const double unload = machineUnloadTime ? *machineUnloadTime : ofFilament(filamentUnloadTimes, from);
    const double load = machineLoadTime ? *machineLoadTime : ofFilament(filamentLoadTimes, to);
    return unload + load;
}

} // namespace stratavue
