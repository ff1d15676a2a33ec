/*
 * Gathers what a slicer writes about a print in G-code comments: slicer, printer, filament, layer
 * height, duration, speeds and machine limits. Each comment passes through read(), which looks for
 * the slicer until one is known and then splits the comment into key and value pairs. A pair fills
 * the matching field if its value is plausible; some fields keep the first value, others take the
 * latest. Speeds that depend on each other are kept as written and settled again after each such
 * key, so the order of lines in the file does not matter to them. header() puts the fields
 * together, with defaults for the filament.
 */
#include "GcodeCore/HeaderReader.h"

#include "GcodeCore/DecimalText.h"
#include "GcodeCore/TextDecoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace stratavue {

namespace {

// 365 days of 86,400 s; longer durations are cut to this.
constexpr double oneYear = 31'536'000.0;
// Stands in for a colour that cannot be read, so that the entry still takes its place in the list.
constexpr std::uint32_t greyColor = 0x9A9A9A;
constexpr std::size_t maximumTextCharacters = 64;
constexpr std::size_t maximumColors = 32;

struct SlicerMarker {
    std::string_view marker;
    SlicerInfo::Flavor flavor;
    std::string_view name;
};

// Markers are in upper case because they are sought in the uppercased comment. The first matching
// row wins, so the order decides for a comment that holds two markers.
constexpr std::array<SlicerMarker, 10> slicerMarkers{{
    {"PRUSASLICER", SlicerInfo::Flavor::prusaSlicer, "PrusaSlicer"},
    {"SUPERSLICER", SlicerInfo::Flavor::superSlicer, "SuperSlicer"},
    {"ORCASLICER", SlicerInfo::Flavor::orcaSlicer, "OrcaSlicer"},
    {"ORCA_SLICER", SlicerInfo::Flavor::orcaSlicer, "OrcaSlicer"},
    {"BAMBUSTUDIO", SlicerInfo::Flavor::bambuStudio, "Bambu Studio"},
    {"BAMBU STUDIO", SlicerInfo::Flavor::bambuStudio, "Bambu Studio"},
    {"CURA_STEAMENGINE", SlicerInfo::Flavor::cura, "Cura"},
    {"CURA", SlicerInfo::Flavor::cura, "Cura"},
    {"SIMPLIFY3D", SlicerInfo::Flavor::simplify3D, "Simplify3D"},
    {"IDEAMAKER", SlicerInfo::Flavor::ideaMaker, "ideaMaker"},
}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// The first `count` UTF-8 characters of a text (whole code points).
std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
        // falls at the start of the first character too many: two characters of "aéb" (61 C3 A9
        // 62) end before the fourth byte and keep é whole.
        if ((byte & 0xC0) != 0x80) {
            if (characters == count) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    return text;
}

// Drops C0 and C1 control characters (and DEL) from UTF-8 text.
std::string withoutControlCharacters(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        // U+0080 to U+009F are written as C2 80 to C2 9F, and both bytes must go, or a broken
        // character would remain. C2 B0, the degree sign, is kept.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        result.push_back(char(byte));
    }
    return result;
}

// A whole text as a finite number (header values hold digits, points and minus signs only).
std::optional<double> wholeDouble(std::string_view text)
{
    const auto value = parseDoubleText(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// The first `limit` non-empty pieces of a list separated by "," or ";" (splitting stops there).
std::vector<std::string_view> listPieces(std::string_view value, std::size_t limit)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The index runs one past the last character, so the end of the text closes the last piece as
    // a separator would.
    for (std::size_t i = 0; i <= value.size() && pieces.size() < limit; ++i) {
        if (i == value.size() || value[i] == ',' || value[i] == ';') {
            // Empty pieces are dropped and do not count towards the limit: "PLA;;PETG" gives two
            // pieces.
            if (i > start) {
                pieces.push_back(value.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return pieces;
}

// One colour per piece, as 0xRRGGBB: "#FF8000;#12345" gives 0xFF8000 and, for the piece with five
// digits, grey.
std::vector<std::uint32_t> colorList(std::string_view value)
{
    std::vector<std::uint32_t> colors;
    for (auto piece : listPieces(value, maximumColors)) {
        piece = trimmedAscii(piece);
        while (!piece.empty() && (piece.front() == '#' || piece.front() == '"')) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && (piece.back() == '#' || piece.back() == '"')) {
            piece.remove_suffix(1);
        }
        std::uint32_t color = greyColor;
        // Of eight digits the last two are ignored.
        if (piece.size() == 6 || piece.size() == 8) {
            std::uint32_t parsed = 0;
            const auto [end, error] = std::from_chars(piece.data(), piece.data() + 6, parsed, 16);
            // from_chars stops without an error at the first character that is no hexadecimal
            // digit, so the end must be checked as well.
            if (error == std::errc() && end == piece.data() + 6) {
                color = parsed;
            }
        }
        colors.push_back(color);
    }
    return colors;
}

bool isVersionCharacter(char c) { return isDigit(c) || c == '.'; }

// The first run of digits and points that starts with a digit and holds a point. In "Slicer3D
// 1.25" the run "3" has no point and is passed over, and "1.25" is returned.
std::optional<std::string> versionIn(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isVersionCharacter(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && isVersionCharacter(text[i])) {
            ++i;
        }
        const auto run = text.substr(start, i - start);
        if (isDigit(run.front()) && contains(run, ".")) {
            return std::string(run.substr(0, maximumTextCharacters));
        }
    }
    return std::nullopt;
}

// A slicer's name as it writes it on its own line, for the user: "Creality_Print" reads
// "Creality Print".
std::string displayedName(std::string_view written)
{
    std::string name = withoutControlCharacters(firstCharacters(written, maximumTextCharacters));
    std::ranges::replace(name, '_', ' ');
    return name;
}

// The slicers that write no marker of the table name themselves: Slic3r, Creality Print 5 and
// MatterSlice in a "generated by NAME VERSION" line, Creality Print 4 in a version line and
// KISSlicer in its first line. A "generated by" line counts only with a version after the name,
// so that a script's "generated by hand" names no slicer.
std::optional<SlicerInfo> ownSlicerLine(std::string_view comment)
{
    const std::string_view text = trimmedAscii(comment);
    const std::string upper = asciiUppercased(text);
    // These two names must open the comment; elsewhere in a sentence they do not count.
    if (upper.starts_with("KISSLICER")) {
        return SlicerInfo{SlicerInfo::Flavor::unknown, "KISSlicer", versionIn(text)};
    }
    if (upper.starts_with("CREALITY PRINT VERSION")) {
        return SlicerInfo{SlicerInfo::Flavor::unknown, "Creality Print", versionIn(text)};
    }
    for (const std::string_view lead : {"GENERATED BY ", "GENERATED WITH "}) {
        if (!upper.starts_with(lead)) {
            continue;
        }
        // Cutting the original text by the length of the uppercased lead works because ASCII
        // uppercasing moves no bytes. The name thus keeps its own capitals.
        const std::string_view rest = trimmedAscii(text.substr(lead.size()));
        const auto nameEnd = rest.find_first_of(" \t");
        if (nameEnd == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view afterName = trimmedAscii(rest.substr(nameEnd));
        // Only the first word after the name is searched. "Generated by My_Slicer 1.25 on Linux"
        // gives "My Slicer" and 1.25; in "generated by hand on 1.25" that word is "on", and no
        // slicer is named.
        const auto version = versionIn(afterName.substr(0, afterName.find_first_of(" \t")));
        if (!version) {
            return std::nullopt;
        }
        return SlicerInfo{SlicerInfo::Flavor::unknown, displayedName(rest.substr(0, nameEnd)), version};
    }
    return std::nullopt;
}

// Configuration values: the first of a list ("500,1000" is normal and silent mode; one value per
// filament), positive and finite within a plausible range. A 0 means "none" or "automatic".
std::optional<double> positiveSetting(std::string_view value, double highest)
{
    // parseNumber stops at the comma, which is how the first value of a list is taken: "500,1000"
    // gives 500.
    const auto number = HeaderReader::parseNumber(value);
    if (number && *number > 0.0 && *number <= highest) {
        return number;
    }
    return std::nullopt;
}

// Highest values taken as plausible; anything above counts as not declared.
constexpr double highestSpeed = 10'000.0;           // mm/s
constexpr double highestAcceleration = 1'000'000.0; // mm/s²
constexpr double highestVolumetricSpeed = 10'000.0; // mm³/s
constexpr double highestLayerTime = 3'600.0;        // s
constexpr double highestJerk = 1'000.0;             // mm/s
constexpr double highestJunctionDeviation = 10.0;   // mm

// Where a machine limit of the configuration block goes: PrusaSlicer's and Orca's (Bambu
// Studio's, Creality Print 5's) spellings, the feed rates in mm/s as both write them.
struct MachineKey {
    std::string_view key;
    // A pointer to the member lets one loop fill any limit from the table.
    std::optional<double> MachineLimits::*field;
    double highest;
};

// The feedrate and speed spellings share their fields, so in a file with both the later usable
// value stays. Each bound is in the unit of its field.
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

} // namespace

// The table is tried first and matches anywhere in the comment, so a "generated by" line with a
// known marker gets its proper flavor. The version is read from the comment as written.
std::optional<SlicerInfo> HeaderReader::detectSlicer(std::string_view comment)
{
    const std::string upper = asciiUppercased(comment);
    for (const auto& row : slicerMarkers) {
        if (contains(upper, row.marker)) {
            return SlicerInfo{row.flavor, std::string(row.name), versionIn(comment)};
        }
    }
    return ownSlicerLine(comment);
}

// Skips to the first digit, point or minus sign and reads the unbroken run from there, so units
// and text around it do no harm: "0.2 mm" gives 0.2.
std::optional<double> HeaderReader::parseNumber(std::string_view text)
{
    const auto isNumberCharacter = [](char c) { return isDigit(c) || c == '.' || c == '-'; };
    std::size_t start = 0;
    while (start < text.size() && !isNumberCharacter(text[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < text.size() && isNumberCharacter(text[end])) {
        ++end;
    }
    return wholeDouble(text.substr(start, end - start));
}

// Sums numbers with their units: "1h 57m 37s" is 3,600 + 3,420 + 37 = 7,057 s. Digits collect in
// the buffer until a letter shows which unit they have. Nothing is returned for a total that is
// zero or not finite.
std::optional<Seconds> HeaderReader::parseDuration(std::string_view text)
{
    double total = 0.0;
    bool unitSeen = false;
    std::string buffer;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isDigit(c) || c == '.') {
            buffer.push_back(c);
            ++i;
        } else if (isAsciiSpace(c)) {
            // The buffer outlives a blank, so "2 hours" reads like "2hours".
            ++i;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const auto number = wholeDouble(buffer);
            buffer.clear();
            // A letter with no number before it belongs to ordinary words; in "about 2h" the five
            // letters are passed one by one before 2h is read.
            if (!number) {
                ++i;
                continue;
            }
            // Takes the whole word, so that the rest of "hours" is not met again as text of its
            // own. Its beginning decides: "h", "hr" and "hours" are alike.
            std::size_t end = i;
            while (end < text.size() &&
                   ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z'))) {
                ++end;
            }
            const std::string unit = asciiLowercased(text.substr(i, end - i));
            i = end;
            unitSeen = true;
            // "ms" must be tested before "m", or milliseconds would be added as minutes.
            if (unit.starts_with("d")) {
                total += *number * 86'400.0;
            } else if (unit.starts_with("h")) {
                total += *number * 3'600.0;
            } else if (unit.starts_with("ms")) {
                // milliseconds count for nothing
            } else if (unit.starts_with("m")) {
                total += *number * 60.0;
            } else if (unit.starts_with("s")) {
                total += *number;
            }
        } else {
            buffer.clear();
            ++i;
        }
    }
    // A bare number counts as seconds: "5400" is an hour and a half.
    if (!unitSeen) {
        const auto seconds = wholeDouble(buffer);
        if (!seconds || !(*seconds > 0.0)) {
            return std::nullopt;
        }
        total = *seconds;
    }
    if (!std::isfinite(total) || !(total > 0.0)) {
        return std::nullopt;
    }
    return Seconds{std::min(total, oneYear)};
}

void HeaderReader::consume(std::string_view comment)
{
    const auto separator = comment.find_first_of("=:");
    // The first separator decides the kind of line: with "=", or with none, the comment is one
    // pair and is not split.
    if (separator == std::string_view::npos || comment[separator] != ':') {
        consumePair(comment);
        return;
    }
    // "model printing time: 1h 57m 37s; total estimated time: 2h 4m 35s": each pair is read. A
    // configuration line ("key = value") is one pair, whose value may hold "; " of its own.
    std::size_t start = 0;
    // For "a: 1; b: 2" the first "; " is at 4, so "a: 1" is read and the search goes on at 6; the
    // last pair runs to the end and finishes the loop.
    while (true) {
        const auto next = comment.find("; ", start);
        consumePair(comment.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
        if (next == std::string_view::npos) {
            return;
        }
        start = next + 2;
    }
}

// Returns whether the key is one of the limits, even if its value is unusable, so that consumePair
// does not go on to try it as a duration.
bool HeaderReader::consumeDeclaredLimit(std::string_view key, std::string_view value)
{
    for (const MachineKey& machineKey : machineKeys) {
        if (key == machineKey.key) {
            // An unusable value leaves an earlier one in place, unlike the speeds below, which it
            // clears.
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
            // At most 1,000 percent. Percentage and speed exclude each other: setting one clears
            // the other, so the latest line alone counts.
            speeds.outerWallPercent = positiveSetting(value, 1'000.0);
            speeds.outerWallSpeed.reset();
        } else {
            speeds.outerWallSpeed = positiveSetting(value, highestSpeed);
            speeds.outerWallPercent.reset();
        }
    } else if (key == "perimeter_speed") {
        // A percentage is not resolved here and leaves the perimeter speed unknown.
        speeds.perimeterSpeed = contains(value, "%") ? std::nullopt : positiveSetting(value, highestSpeed);
    } else if (key == "filament_max_volumetric_speed" || key == "max volumetric speed") {
        speeds.filamentVolumetricSpeed = positiveSetting(value, highestVolumetricSpeed);
    } else if (key == "max_volumetric_speed") {
        speeds.printVolumetricSpeed = positiveSetting(value, highestVolumetricSpeed);
    } else if (key == "slow_down_layer_time" || key == "slowdown_below_layer_time" || key == "cool_min_layer_time") {
        // Zero is stored, not dropped: it records that the file declares no slowdown, which
        // settleDeclaredLimits tells apart from a file that does not mention it.
        speeds.slowdownLayerTime = positiveSetting(value, highestLayerTime).value_or(0.0);
    } else if (key == "fan_below_layer_time") {
        speeds.fanLayerTime = positiveSetting(value, highestLayerTime);
    } else {
        return false;
    }
    // Run after each of these keys because a value may depend on one that comes later in the file.
    settleDeclaredLimits();
    return true;
}

// Works out the speed limits afresh from the values as written, so it can run any number of times
// and in any state of reading.
void HeaderReader::settleDeclaredLimits()
{
    const auto& speeds = declaredSpeeds;
    auto& limits = declaredLimits;
    limits.outerWallSpeed = speeds.outerWallSpeed;
    // A share needs the perimeter speed: 50 percent of 60 mm/s gives 30 mm/s. Until that speed is
    // known the outer wall has none.
    if (speeds.outerWallPercent && speeds.perimeterSpeed) {
        limits.outerWallSpeed = *speeds.outerWallPercent / 100.0 * *speeds.perimeterSpeed;
    }
    // The slicer keeps both volumetric limits: the lower one holds.
    limits.maxVolumetricSpeed = speeds.filamentVolumetricSpeed;
    // With 12 for the print and 15 for the filament, 12 holds. With no filament value the highest
    // accepted one takes its place, so the print's own limit is the result.
    if (speeds.printVolumetricSpeed) {
        limits.maxVolumetricSpeed = std::min(speeds.printVolumetricSpeed.value(),
                                             speeds.filamentVolumetricSpeed.value_or(highestVolumetricSpeed));
    }
    // A fan threshold stands in for the slowdown only in a file that declares no slowdown of its own.
    if (speeds.slowdownLayerTime) {
        // A declared 0 leaves no minimum layer time and also keeps the fan threshold from being
        // used.
        limits.minLayerTime = *speeds.slowdownLayerTime > 0.0 ? speeds.slowdownLayerTime : std::optional<double>();
    } else {
        limits.minLayerTime = speeds.fanLayerTime;
    }
}

// Reads one pair, split at its first "=" or ":". Keys are compared in lower case and the branches
// exclude each other, so a key reaches the limits and the duration test only if no earlier branch
// takes it.
void HeaderReader::consumePair(std::string_view comment)
{
    const auto separator = comment.find_first_of("=:");
    if (separator == std::string_view::npos) {
        // Without a separator there is no value to read, but the bare phrase still declares a vase
        // print.
        if (contains(asciiUppercased(comment), "VASE MODE")) {
            spiralVaseDeclared = true;
        }
        return;
    }
    const std::string_view writtenKey = trimmedAscii(comment.substr(0, separator));
    // Bambu Studio's and Orca's "LAYER_HEIGHT: 0.0075" comments give each layer's own height (an
    // ironing pass's among them), not the print's.
    if (writtenKey == "LAYER_HEIGHT" && comment[separator] == ':') {
        return;
    }
    const std::string key = asciiLowercased(writtenKey);
    const std::string_view value = trimmedAscii(comment.substr(separator + 1));
    // An empty value declares nothing and must not replace what was read before.
    if (value.empty()) {
        return;
    }

    // Both bounds are included. A value outside them yields nothing, and the callers then keep the
    // earlier value.
    const auto numberIn = [&](double low, double high) -> std::optional<double> {
        const auto number = parseNumber(value);
        if (number && *number >= low && *number <= high) {
            return number;
        }
        return std::nullopt;
    };

    if (key == "printer_model" || key == "printer model" || key == "machine_type" || key == "printer_settings_id") {
        // The first usable name stays, whichever of the four keys gave it.
        if (!printerModel) {
            const std::string cleaned = withoutControlCharacters(value);
            // Trimmed after the control characters are gone, since dropping them can leave blanks
            // at the ends. The result is a view into the cleaned string and is copied before that
            // goes out of scope.
            const auto model = firstCharacters(trimmedAscii(cleaned), maximumTextCharacters);
            if (!model.empty()) {
                printerModel = std::string(model);
            }
        }
    } else if (key == "layer_height" || key == "layer height") {
        // In mm. Unlike the printer's name, a later plausible height replaces an earlier one.
        if (const auto v = numberIn(0.001, 5.0)) {
            layerHeight = v;
        }
    } else if (key == "filament_diameter" || key == "filament diameter") {
        if (const auto v = numberIn(0.5, 5.0)) {
            filamentDiameter = v;
        }
    } else if (key == "filament_type" || key == "filament type") {
        const auto pieces = listPieces(value, 1);
        // A value made of separators alone has no pieces; it is then taken as it stands.
        const std::string_view first = pieces.empty() ? value : pieces.front();
        filamentMaterial = materialFromDeclared(firstCharacters(first, maximumTextCharacters));
    } else if (key == "filament_density" || key == "filament density") {
        if (const auto v = numberIn(0.1, 5.0)) {
            filamentDensity = v;
        }
    } else if (key == "filament_colour" || key == "filament_color") {
        // The first list that yields a colour stays; later ones are ignored.
        if (filamentColors.empty()) {
            filamentColors = colorList(value);
        }
    } else if (key == "extruder_colour" || key == "extruder_color") {
        if (extruderColors.empty()) {
            extruderColors = colorList(value);
        }
    } else if (key == "spiral_vase" || key == "spiral vase" || key == "spiralize" || key == "magic_spiralize") {
        const std::string flag = asciiLowercased(value);
        // The flag is set but never cleared here, so a "0" does not undo an earlier declaration.
        if (flag == "1" || flag == "true" || flag == "yes") {
            spiralVaseDeclared = true;
        }
    } else if (key == "time") {
        // Plain seconds, as in "TIME:6666". The first duration found stays, whether from here or
        // from the estimates below.
        if (!declaredDuration) {
            const auto v = parseNumber(value);
            if (v && *v > 0.0) {
                declaredDuration = Seconds{std::min(*v, oneYear)};
            }
        }
    } else if (consumeDeclaredLimit(key, value)) {
        // read into the declared limits
    } else if (!declaredDuration) {
        // The key need only contain the phrase, so additions such as "(normal mode)" do not
        // matter. Of "model printing time: 1h 57m 37s; total estimated time: 2h 4m 35s" the second
        // pair matches and gives 7,475 s.
        const bool namesDuration = contains(key, "estimated printing time") || contains(key, "total estimated time") ||
                                   contains(key, "build time") || contains(key, "print time");
        // The estimate for silent mode is passed over, so that it cannot take the place of the
        // normal one when it comes first.
        if (namesDuration && !contains(key, "silent")) {
            declaredDuration = parseDuration(value);
        }
    }
}

void HeaderReader::read(std::string_view comment)
{
    // Once a slicer is found, later comments that mention another cannot change it.
    if (!slicer) {
        slicer = detectSlicer(comment);
    }
    // The comment that names the slicer is read for pairs as well, as it may hold one.
    consume(comment);
}

// Fills what the comments left out: the default diameter, an unknown material and the usual
// density of the material.
FilamentInfo HeaderReader::resolvedFilament() const
{
    FilamentInfo filament;
    filament.diameter = filamentDiameter.value_or(FilamentInfo::defaultInfo().diameter);
    filament.material = filamentMaterial.value_or(FilamentInfo::Material::unknown);
    filament.density = filamentDensity.value_or(nominalDensity(filament.material));
    // The filaments' own colours first; the printer's extruder colour only for a tool they leave out.
    filament.toolColors = filamentColors;
    // With two filament colours and four extruder colours, tools 0 and 1 keep the filament's and
    // tools 2 and 3 take the extruder's. If the filament list is as long or longer, nothing is
    // added.
    for (std::size_t tool = filamentColors.size(); tool < extruderColors.size(); ++tool) {
        filament.toolColors.push_back(extruderColors[tool]);
    }
    return filament;
}

// A copy of what has been read so far, which later comments do not change. The declared duration
// and the vase flag are not in it and stay with the reader.
PrintHeader HeaderReader::header() const
{
    return PrintHeader{slicer, printerModel, resolvedFilament(), layerHeight, declaredLimits};
}

} // namespace stratavue
