#pragma once

#include "GcodeCore/CommandWords.h"

#include <cstdint>

namespace stratavue {

// Splits one G-code command line into its command (the first G, M or T word) and the
// word values of CommandWords, in place and without allocating.
struct CommandLineScanner {
    struct Line {
        char command = 0; // 'G', 'M', 'T', or 0 for a line without one
        double commandValue = 0.0;
        bool hasInvalidWord = false; // a malformed or out-of-range word was dropped
        // Letters (bit `letter − 'A'`) of the malformed, out-of-range or bare words dropped; whether
        // such a word matters depends on the command, which the caller decides.
        std::uint32_t invalidLetters = 0;
        bool invalidCommand = false; // the first G, M or T word was malformed: the command is lost
        // X (1), Y (2) and Z (4) met without a number: they name axes for homing (G28 X Y) and
        // are invalid words on any other command, which the caller decides.
        std::uint8_t bareAxes = 0;
        const char* end = nullptr; // where the scan stopped: the line end, or a ";" or "*"

        // The command number, rounded to the nearest integer (halves away from zero).
        long commandNumber() const { return long(commandValue < 0.0 ? commandValue - 0.5 : commandValue + 0.5); }
    };

    // Scans from `begin` to the line end (a line feed or a carriage return) that must end the
    // line; reads nothing past it. A "(" comment, nested ones included, runs to its ")" or to the
    // line's end, and nothing in it is read.
    static Line scan(const char* begin, CommandWords& words);

    // Whether the line that starts at `begin` (its first non-blank byte) is an extended command:
    // its first word is a name (a letter then a letter or "_", or "_" first), as firmware macros
    // (START_PRINT, print_start) and meta commands (set, if, echo) are, rather than a letter and a
    // number. Reads at most two bytes, never past a line end. Inline: every command line asks.
    static bool startsExtendedCommand(const char* begin)
    {
        const auto first = static_cast<unsigned char>(begin[0]);
        if (first == '_') {
            return true;
        }
        const auto isAsciiLetter = [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
        if (!isAsciiLetter(first)) {
            return false;
        }
        const auto second = static_cast<unsigned char>(begin[1]);
        return isAsciiLetter(second) || second == '_';
    }
    // Whether a last line that lacks its line end is whole as it stands, from its first byte (a
    // line end must follow, as for scan): a comment, or a command that ends a print (motors off,
    // program end, an end macro). A file cut short ends anywhere else.
    static bool endsPrint(const char* begin);
    // The first line end (line feed or carriage return) at or after `from`; one must follow.
    static const char* lineEnd(const char* from);

    static constexpr std::uint32_t letterBit(char upperCaseLetter) { return 1u << unsigned(upperCaseLetter - 'A'); }
};

} // namespace stratavue
