/*
 * Works out which firmware a file is written for, from flags gathered while reading and from the
 * slicer's flavour text. Commands outweigh the declared flavour, and Marlin is the answer when
 * nothing points elsewhere.
 */
#include "GcodeCore/FirmwareDialect.h"

#include "GcodeCore/TextDecoding.h"

namespace stratavue {

FirmwareDialect DialectEvidence::decided() const
{
    if (reprapCommand) {
        return FirmwareDialect::reprapFirmware;
    }
    // A Klipper command overrides a flavour line that says Marlin. The older-Klipper flag only
    // picks the variant here; alone it does not make a file Klipper's.
    const bool klipper = klipperCommand || declared == FirmwareDialect::klipper;
    if (klipper) {
        return printerRunsOlderKlipper ? FirmwareDialect::olderKlipper : FirmwareDialect::klipper;
    }
    return declared.value_or(FirmwareDialect::marlin);
}

std::optional<FirmwareDialect> dialectOfFlavor(std::string_view value)
{
    // Trimming and lower-casing let the prefix tests accept variants: " Marlin2" becomes "marlin2"
    // and matches "marlin".
    const std::string flavor = asciiLowercased(trimmedAscii(value));
    if (flavor.starts_with("klipper")) {
        return FirmwareDialect::klipper;
    }
    if (flavor.starts_with("reprap") || flavor.starts_with("rrf")) {
        return FirmwareDialect::reprapFirmware;
    }
    if (flavor.starts_with("marlin") || flavor.starts_with("griffin") || flavor.starts_with("ultigcode")) {
        return FirmwareDialect::marlin;
    }
    return std::nullopt;
}

bool isKlipperCommand(std::string_view line)
{
    std::size_t begin = 0;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) {
        ++begin;
    }
    // The name also ends at a semicolon, so an underscore in a comment directly behind it does not
    // count.
    std::size_t end = begin;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ';' && line[end] != '\r' &&
           line[end] != '\n') {
        ++end;
    }
    const std::string_view name = line.substr(begin, end - begin);
    if (name.find('_') != std::string_view::npos) {
        return true;
    }
    // A parameter: KEY=VALUE after the name, before any comment.
    const std::size_t comment = line.find(';', end);
    // Cut at the comment, so "PAUSE ; a=b" gives false while "PAUSE X=10" gives true.
    const std::string_view rest = line.substr(end, comment == std::string_view::npos ? line.npos : comment - end);
    return rest.find('=') != std::string_view::npos;
}

bool namesCreality(std::string_view name) { return containsIgnoringAsciiCase(name, "creality"); }

} // namespace stratavue
