/*
 * Reads a head selection from M108 and a flow factor from M221. Each public function first turns
 * away other command numbers, then fetches its words through wordValue, which passes on only
 * finite numbers, and checks their range before converting or scaling them.
 */
#include "GcodeCore/ToolCommand.h"

#include "GcodeCore/DecimalText.h"

#include <cmath>

namespace stratavue::ToolCommand {

namespace {

bool isNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'; }

// The number of the first word with this upper-case letter after the command's own word.
std::optional<double> wordValue(std::string_view line, char letter)
{
    const std::size_t comment = line.find_first_of(";(");
    line = line.substr(0, comment);
    // Past the command word ("M108").
    std::size_t at = 1;
    // Skips the command's digits, so in "M221 S94" the search for S starts at the space.
    while (at < line.size() && isNumberCharacter(line[at])) {
        ++at;
    }
    while (at < line.size()) {
        const char c = line[at];
        if (c == letter || c == char(letter - 'A' + 'a')) {
            std::size_t end = at + 1;
            while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) {
                ++end;
            }
            const std::size_t begin = end;
            while (end < line.size() && isNumberCharacter(line[end])) {
                ++end;
            }
            // The first matching letter settles the result: if its number cannot be read, later
            // words with the same letter are not tried.
            const auto value = parseDoubleText(line.substr(begin, end - begin));
            return value && std::isfinite(*value) ? value : std::nullopt;
        }
        ++at;
    }
    return std::nullopt;
}

} // namespace

std::optional<long> selectedHead(long number, std::string_view line)
{
    if (number != 108) {
        return std::nullopt;
    }
    const auto tool = wordValue(line, 'T');
    // Whole numbers from 0 to 1,000,000 pass, so the conversion to long loses nothing: T1.0 gives
    // 1, T1.5 gives none.
    if (!tool || *tool < 0.0 || *tool != std::floor(*tool) || *tool > 1'000'000.0) {
        return std::nullopt;
    }
    return long(*tool);
}

std::optional<FlowChange> flowChange(long number, std::string_view line)
{
    if (number != 221) {
        return std::nullopt;
    }
    const auto percent = wordValue(line, 'S');
    if (!percent || !(*percent > 0.0) || *percent > 10'000.0) {
        return std::nullopt;
    }
    // S94 gives a factor of 0.94; a T that is missing or out of range leaves the tool empty
    // without rejecting the flow.
    FlowChange change{*percent / 100.0, std::nullopt};
    if (const auto tool = wordValue(line, 'T');
        tool && *tool >= 0.0 && *tool == std::floor(*tool) && *tool <= 1'000'000.0) {
        change.tool = long(*tool);
    }
    return change;
}

} // namespace stratavue::ToolCommand
