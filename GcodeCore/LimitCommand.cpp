/*
 * Reads motion limits out of single G-code lines. For M commands the command word is skipped, the
 * rest is split into letter words, and the command number picks the fields they fill;
 * SET_VELOCITY_LIMIT is split into NAME=value parameters instead. A value that is missing or not
 * accepted leaves its field alone, so a recognised command without usable values still returns
 * limits, while nullopt means the line is another command. Nothing is remembered between calls.
 */
#include "GcodeCore/LimitCommand.h"

#include "GcodeCore/DecimalText.h"
#include "GcodeCore/TextDecoding.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace stratavue::LimitCommand {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'; }

// The words of a command line up to its comment, by upper-case letter; the command itself first.
struct Words {
    std::array<std::optional<double>, 26> values;

    // The letter must be an upper-case A to Z, or the index falls outside the array.
    std::optional<double> operator[](char letter) const { return values[std::size_t(letter - 'A')]; }
};

// Scans left to right, so a repeated letter keeps its last readable number and a letter without a
// number sets nothing: "X10 Y X20" gives X = 20 and no Y.
Words wordsOf(std::string_view line)
{
    Words words;
    std::size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != '(' && line[i] != '\n') {
        const char c = line[i];
        if (!isLetter(c)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) {
            ++end; // "X 200" is read as firmware reads it
        }
        const std::size_t numberStart = end;
        while (end < line.size() && isNumberCharacter(line[end])) {
            ++end;
        }
        if (end > numberStart) {
            if (const auto value = parseDoubleText(line.substr(numberStart, end - numberStart))) {
                words.values[std::size_t(asciiUppercase(c) - 'A')] = *value;
            }
        }
        i = std::max(end, i + 1);
    }
    return words;
}

// Sets the field when the value is a limit: finite and positive.
void take(std::optional<double>& field, std::optional<double> value, double scale = 1.0)
{
    // A refused value leaves the field as it was, so one set by an earlier word survives.
    if (value && std::isfinite(*value) && *value > 0.0) {
        field = *value * scale;
    }
}

// The words after the command word itself ("M204"), which would read as an M word.
Words parametersOf(std::string_view line)
{
    // Finds the command letter, then steps over it and its number: "M204 P1000 T2000" leaves "
    // P1000 T2000" to be split.
    std::size_t start = 0;
    while (start < line.size() && !isLetter(line[start])) {
        ++start;
    }
    ++start;
    while (start < line.size() && isNumberCharacter(line[start])) {
        ++start;
    }
    // On a line without letters, start ends up one past the end, where substr would throw; the min
    // turns that into an empty rest.
    return wordsOf(line.substr(std::min(start, line.size())));
}

} // namespace

std::optional<MachineLimits> fromMCommand(long number, std::string_view line)
{
    const Words words = parametersOf(line);
    MachineLimits limits;
    switch (number) {
    case 201:
        take(limits.maxAccelerationX, words['X']);
        take(limits.maxAccelerationY, words['Y']);
        take(limits.maxAccelerationZ, words['Z']);
        take(limits.maxAccelerationE, words['E']);
        break;
    case 203:
        take(limits.maxFeedrateX, words['X']);
        take(limits.maxFeedrateY, words['Y']);
        take(limits.maxFeedrateZ, words['Z']);
        take(limits.maxFeedrateE, words['E']);
        break;
    case 204:
        // S is the older form of P, and in Marlin it sets the travel acceleration too.
        take(limits.printingAcceleration, words['S']);
        take(limits.travelAcceleration, words['S']);
        // P and T come after S so that they win when a line has both: "S500 T2000" gives printing
        // 500 and travel 2000.
        take(limits.printingAcceleration, words['P']);
        take(limits.travelAcceleration, words['T']);
        take(limits.retractAcceleration, words['R']);
        break;
    case 205:
        take(limits.jerkX, words['X']);
        take(limits.jerkY, words['Y']);
        take(limits.jerkZ, words['Z']);
        take(limits.jerkE, words['E']);
        take(limits.junctionDeviation, words['J']);
        break;
    case 566:
        // M566 gives its values in mm/min and the factor turns them into mm/s, so X600 is stored
        // as 10.
        take(limits.jerkX, words['X'], 1.0 / 60.0);
        take(limits.jerkY, words['Y'], 1.0 / 60.0);
        take(limits.jerkZ, words['Z'], 1.0 / 60.0);
        take(limits.jerkE, words['E'], 1.0 / 60.0);
        break;
    default:
        return std::nullopt;
    }
    return limits;
}

std::optional<double> klipperAccelerationOfM204(std::string_view line)
{
    const Words words = parametersOf(line);
    std::optional<double> s;
    take(s, words['S']);
    // S wins outright. Without it both P and T are needed and the lower counts: "P3000 T5000"
    // gives 3000, P3000 alone gives none.
    if (s) {
        return s;
    }
    std::optional<double> p;
    std::optional<double> t;
    take(p, words['P']);
    take(t, words['T']);
    if (p && t) {
        return std::min(*p, *t);
    }
    return std::nullopt;
}

std::optional<MachineLimits> fromExtendedCommand(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    constexpr std::string_view name = "SET_VELOCITY_LIMIT";
    // Here i is at most line.size(), so the subtraction cannot wrap below zero. The name matches
    // in upper or lower case.
    if (line.size() - i < name.size() || asciiUppercased(line.substr(i, name.size())) != name) {
        return std::nullopt;
    }
    i += name.size();
    if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';' && line[i] != '\n' && line[i] != '\r') {
        return std::nullopt; // a longer name
    }
    MachineLimits limits;
    while (i < line.size() && line[i] != ';' && line[i] != '\n') {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ';' && line[end] != '\n' &&
               line[end] != '\r') {
            ++end;
        }
        const std::string_view parameter = line.substr(i, end - i);
        // Moves past the parameter before it is examined, so the loop still advances when a piece
        // without an equals sign is skipped.
        i = end;
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string key = asciiUppercased(parameter.substr(0, equals));
        const auto value = parseDoubleText(parameter.substr(equals + 1));
        // Keys are compared in upper case, so "accel=3000" sets the printing acceleration; an
        // unknown key is ignored.
        if (key == "VELOCITY") {
            take(limits.velocityLimit, value);
        } else if (key == "ACCEL") {
            take(limits.printingAcceleration, value);
        } else if (key == "ACCEL_TO_DECEL") {
            take(limits.accelerationToDeceleration, value);
        } else if (key == "MINIMUM_CRUISE_RATIO") {
            // From 0, no cap, to just under 1.
            if (value && *value >= 0.0 && *value < 1.0) {
                // The two bounds already shut out NaN and infinity, so this case needs no finite
                // check.
                limits.minimumCruiseRatio = *value;
            }
        } else if (key == "SQUARE_CORNER_VELOCITY") {
            // 0 is a real setting here: corners are taken at rest.
            if (value && std::isfinite(*value) && *value >= 0.0) {
                limits.squareCornerVelocity = *value;
            }
        }
    }
    return limits;
}

// Compares the line's first run of letters, in either case and after leading blanks, with the
// keywords. The run ends at the first character that is not a letter, so "if{" counts as IF.
bool isMetaCommand(std::string_view line)
{
    std::size_t begin = 0;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < line.size() && isLetter(line[end])) {
        ++end;
    }
    const std::string word = asciiUppercased(line.substr(begin, end - begin));
    for (const std::string_view meta :
         {"IF", "ELIF", "ELSE", "WHILE", "BREAK", "CONTINUE", "ABORT", "VAR", "GLOBAL", "SET", "ECHO", "ECHOFILE"}) {
        // An underscore or digit straight after the letters makes a longer name:
        // "SET_VELOCITY_LIMIT" yields the word SET but is turned down for its underscore.
        if (word == meta && (end == line.size() || !(line[end] == '_' || (line[end] >= '0' && line[end] <= '9')))) {
            return true;
        }
    }
    return false;
}

} // namespace stratavue::LimitCommand
