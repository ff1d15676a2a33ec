#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace stratavue {

// Grams of a filament length (mm) for a diameter (mm) and density (g/cm³); 0 for
// lengths that are not positive and finite, or a diameter or density out of range.
double filamentMass(double length, double diameter, double density);

struct FilamentInfo {
    enum class Material : std::uint8_t { pla, petg, abs, asa, tpu, nylon, polycarbonate, pva, hips, unknown };

    double diameter = 1.75; // mm
    Material material = Material::unknown;
    double density = 1.24;                 // g/cm³
    std::vector<std::uint32_t> toolColors; // 0xRRGGBB per tool

    bool operator==(const FilamentInfo&) const = default;

    static FilamentInfo defaultInfo() { return FilamentInfo{}; }

    double mass(double length) const { return filamentMass(length, diameter, density); }
};

inline constexpr std::array<FilamentInfo::Material, 10> allMaterials{
    FilamentInfo::Material::pla,           FilamentInfo::Material::petg, FilamentInfo::Material::abs,
    FilamentInfo::Material::asa,           FilamentInfo::Material::tpu,  FilamentInfo::Material::nylon,
    FilamentInfo::Material::polycarbonate, FilamentInfo::Material::pva,  FilamentInfo::Material::hips,
    FilamentInfo::Material::unknown,
};

// The short label a user sees ("PLA", "PA", "?").
std::string_view toString(FilamentInfo::Material material);
// Accepts exactly the labels of toString.
std::optional<FilamentInfo::Material> materialFromString(std::string_view label);
double nominalDensity(FilamentInfo::Material material);
// The material named by a slicer's free text ("Generic PETG" → petg, "Wood" → unknown).
FilamentInfo::Material materialFromDeclared(std::string_view declared);

} // namespace stratavue
