/*
 * Holds the per-material table of labels and densities, turns material names into enum values in
 * two ways, and computes filament mass. materialFromString matches a label exactly, while
 * materialFromDeclared searches free text for markers. The label and density lookups index the
 * table by enum value.
 */
#include "GcodeCore/FilamentInfo.h"

#include "GcodeCore/TextDecoding.h"

#include <cmath>
#include <numbers>
#include <string>

namespace stratavue {

namespace {
struct MaterialRow {
    FilamentInfo::Material material;
    std::string_view label;
    double density;
};

// The rows must stand in the order of the Material enum, because rowOf uses the enum value as an
// index. A row out of place would give a material another one's label and density.
constexpr std::array<MaterialRow, 10> materialRows{{
    {FilamentInfo::Material::pla, "PLA", 1.24},
    {FilamentInfo::Material::petg, "PETG", 1.27},
    {FilamentInfo::Material::abs, "ABS", 1.04},
    {FilamentInfo::Material::asa, "ASA", 1.07},
    {FilamentInfo::Material::tpu, "TPU", 1.21},
    {FilamentInfo::Material::nylon, "PA", 1.14},
    {FilamentInfo::Material::polycarbonate, "PC", 1.20},
    {FilamentInfo::Material::pva, "PVA", 1.23},
    {FilamentInfo::Material::hips, "HIPS", 1.04},
    {FilamentInfo::Material::unknown, "?", 1.24},
}};

// Tried in order; the first marker found anywhere in the upper-cased text decides.
// "PETG" before "PET", "PVA" and "HIPS" before "PC" and "PA".
struct Marker {
    std::string_view text;
    FilamentInfo::Material material;
};
// The short PC and PA come late because they turn up inside other words: "PLA Sparkle" contains PA
// as well, but PLA is found first.
constexpr std::array<Marker, 13> declaredMarkers{{
    {"PETG", FilamentInfo::Material::petg},
    {"PET", FilamentInfo::Material::petg},
    {"PLA", FilamentInfo::Material::pla},
    {"ASA", FilamentInfo::Material::asa},
    {"ABS", FilamentInfo::Material::abs},
    {"TPU", FilamentInfo::Material::tpu},
    {"TPE", FilamentInfo::Material::tpu},
    {"FLEX", FilamentInfo::Material::tpu},
    {"PVA", FilamentInfo::Material::pva},
    {"HIPS", FilamentInfo::Material::hips},
    {"PC", FilamentInfo::Material::polycarbonate},
    {"NYLON", FilamentInfo::Material::nylon},
    {"PA", FilamentInfo::Material::nylon},
}};

const MaterialRow& rowOf(FilamentInfo::Material material) { return materialRows[static_cast<std::size_t>(material)]; }
} // namespace

double filamentMass(double length, double diameter, double density)
{
    // NaN fails every comparison, so it ends up as 0 like any other value out of range.
    const bool valid =
        length > 0.0 && std::isfinite(length) && diameter >= 0.5 && diameter <= 5.0 && density >= 0.1 && density <= 5.0;
    if (!valid) {
        return 0.0;
    }
    // Lengths go from mm to cm to match g/cm³. For 1000 mm of 1.75 mm filament at 1.24 g/cm³ the
    // radius is 0.0875 cm, the volume about 2.405 cm³ and the mass about 2.98 g.
    const double radiusCm = diameter * 0.5 / 10.0;
    return density * (length * (radiusCm * (radiusCm * std::numbers::pi)) / 10.0);
}

std::string_view toString(FilamentInfo::Material material) { return rowOf(material).label; }

// The comparison is case-sensitive. The label "?" gives Material::unknown, whereas a text that is
// no label gives nullopt.
std::optional<FilamentInfo::Material> materialFromString(std::string_view label)
{
    for (const auto& row : materialRows) {
        if (row.label == label) {
            return row.material;
        }
    }
    return std::nullopt;
}

double nominalDensity(FilamentInfo::Material material) { return rowOf(material).density; }

FilamentInfo::Material materialFromDeclared(std::string_view declared)
{
    const std::string upper = asciiUppercased(declared);
    for (const auto& marker : declaredMarkers) {
        if (upper.find(marker.text) != std::string::npos) {
            return marker.material;
        }
    }
    return FilamentInfo::Material::unknown;
}

} // namespace stratavue
