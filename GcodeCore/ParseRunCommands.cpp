#include "GcodeCore/ParseRun.h"

#include "GcodeCore/CommandLineScanner.h"
#include "GcodeCore/LimitCommand.h"
#include "GcodeCore/TextDecoding.h"
#include "GcodeCore/ToolCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace stratavue {

namespace {

// The letters whose words the reader reads for a command (bits `letter − 'A'`); it reads no word of
// any other command, nor of a line without one.
std::uint32_t lettersReadBy(char command, long number)
{
    constexpr auto bit = CommandLineScanner::letterBit;
    const std::uint32_t axes = bit('X') | bit('Y') | bit('Z');
    if (command != 'G')
        return 0;
    switch (number) {
    case 0:
    case 1:
        return axes | bit('E') | bit('F');
    case 2:
    case 3:
        return axes | bit('E') | bit('F') | bit('I') | bit('J') | bit('R');
    case 4:
        return bit('P') | bit('S');
    case 28:
        return axes;
    case 92:
        return axes | bit('E');
    default:
        return 0;
    }
}

// What a move adds to the distance the nozzle travels in X and Y; an arc counts its chord.
double planarDistance(const glm::dvec3& from, const glm::dvec3& to)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    return std::isfinite(distance) ? distance : 0.0;
}

} // namespace

namespace detail {

const char* ParseRun::handleCommandLine(const char* begin, std::int64_t lineNumber)
{
    commandLine_ = begin;
    if (CommandLineScanner::startsExtendedCommand(begin)) {
        const char* const end = CommandLineScanner::lineEnd(begin);
        executeExtendedCommand(std::string_view(begin, std::size_t(end - begin)), lineNumber);
        return end;
    }
    const CommandLineScanner::Line line = CommandLineScanner::scan(begin, words_);
    const long number = line.commandNumber();
    // Start and end code home some axes with bare letters (G28 X Y): there a bare X, Y or Z names
    // the axis, as firmware reads it; on any other command a letter without a number is invalid.
    const bool homesBareAxes = line.bareAxes != 0 && line.command == 'G' && number == 28;
    // A bad word is worth a warning only where it costs something: a word this reader would have
    // read for the line's command. Firmware words it never reads (M115 U3.12.2, G28 W) are not.
    const std::uint32_t bareAxes = homesBareAxes ? 0u : std::uint32_t(line.bareAxes) << unsigned('X' - 'A');
    const std::uint32_t badLetters = line.invalidLetters | bareAxes;
    if (line.invalidCommand || (badLetters != 0 && (badLetters & lettersReadBy(line.command, number)) != 0)) {
        ++invalidLines_;
        if (firstInvalidLine_ == 0) {
            firstInvalidLine_ = lineNumber;
        }
    }
    if (homesBareAxes) {
        using Slot = CommandWords::Slot;
        for (const auto& [bit, slot] : {std::pair{1u, Slot::x}, std::pair{2u, Slot::y}, std::pair{4u, Slot::z}}) {
            if ((line.bareAxes & bit) != 0 && !words_.has(slot)) {
                words_.set(slot, 0.0); // homing ignores the value: any named axis goes to 0
            }
        }
    }
    if (line.command != 0) {
        if (state_.unitFactor != 1.0) {
            words_.scale(state_.unitFactor);
        }
        if (header_.volumetricExtrusion && words_.has(CommandWords::Slot::e)) {
            // Millimetres of filament from the mm³ UltiGCode gives, as its firmware turns them.
            words_.set(CommandWords::Slot::e, words_[CommandWords::Slot::e] / header_.volumetricFilamentArea());
        }
        execute(line.command, number, lineNumber);
    }
    return line.end;
}

void ParseRun::execute(char letter, long number, std::int64_t lineNumber)
{
    using Slot = CommandWords::Slot;
    if (letter == 'M') {
        if (number == 82) {
            state_.relativeExtrusion = false;
            extrusionModeSet_ = true;
        } else if (number == 83) {
            state_.relativeExtrusion = true;
            extrusionModeSet_ = true;
        } else if (number == 2 || number == 18 || number == 30 || number == 84) {
            printEndRead_ = true; // motors off, program end
        } else if (number == 400) {
            context_.dwell(Seconds{0.0}); // waits for the queue to empty, as a G4 that waits no time
        } else if (number == 108 || number == 221) {
            executeToolCommand(number);
        } else if (number == 201 || number == 203 || number == 204 || number == 205 || number == 566) {
            // To its line end, whichever of LF, CR or CR LF ends it.
            const char* const end = CommandLineScanner::lineEnd(commandLine_);
            const std::string_view line(commandLine_, end);
            if (const auto limits = LimitCommand::fromMCommand(number, line)) {
                const auto klipperAcceleration =
                    number == 204 ? LimitCommand::klipperAccelerationOfM204(line) : std::nullopt;
                context_.recordLimits(
                    *limits, number == 566 ? LimitChange::Dialect::reprapFirmware : LimitChange::Dialect::marlin,
                    klipperAcceleration);
            }
            dialect_.reprapCommand = dialect_.reprapCommand || number == 566;
        }
        return;
    }
    if (letter == 'T') {
        const int before = state_.tool;
        state_.selectTool(number);
        // The print's first tool command selects the filament it starts with, and a command for
        // the tool in place changes nothing; every other one changes the filament.
        if (toolSelected_ && state_.tool != before) {
            context_.recordToolChange(before, state_.tool);
        }
        toolSelected_ = toolSelected_ || number < Segment::maxToolNumber;
        return;
    }

    if (number >= 0 && number <= 3 && words_.has(Slot::f)) {
        state_.feedrate = words_[Slot::f];
        if (state_.feedrate > 0.0) {
            positiveFeedrateSeen_ = true;
        } else {
            ++zeroFeedrates_;
        }
    }
    const auto sourceLine = std::int32_t(std::min<std::int64_t>(lineNumber, std::numeric_limits<std::int32_t>::max()));
    EmissionContext::MoveInfo move;
    move.kind = featureKind_;
    move.lineWidth = lineWidth_;
    move.sourceLine = sourceLine;
    move.declaredLineWidth = declaredLineWidth_;
    move.overhangWall = featureIsOverhangWall_;
    move.solidFill = featureIsSolidFill_;
    // A file that gives its lines no width says it in its E.
    if (!(declaredLineWidth_ > 0.0f) && header_.layerHeight) {
        move.undeclaredWidthLayerHeight = *header_.layerHeight;
        move.filamentDiameter = header_.filamentDiameter.value_or(FilamentInfo::defaultInfo().diameter);
    }

    const glm::dvec3 before = state_.position;
    if (number >= 0 && number <= 3 && words_.has(Slot::e)) {
        extrusionCommanded_ = true;
        relativeDeposit_ += std::max(words_[Slot::e], 0.0);
    }
    const double depositedBefore = context_.tracker.totalDeposited;
    switch (number) {
    case 0:
    case 1:
        context_.emitLinearMove(words_, state_, move);
        planarTravel_ += planarDistance(before, state_.position);
        break;
    case 2:
    case 3:
        ++arcCommands_;
        context_.emitArcMove(words_, number == 2, state_, move);
        planarTravel_ += planarDistance(before, state_.position);
        break;
    case 4: {
        const auto dwell = MachineState::dwell(words_);
        const bool bySeconds = words_.has(Slot::s);
        const double byPSeconds = words_.has(Slot::p) ? words_[Slot::p] / 1000.0 : 0.0;
        const bool byP = std::isfinite(byPSeconds) && byPSeconds > 0.0;
        if (bySeconds) {
            dwellsByP_.emplace_back(context_.motionEvents.size(), byP ? byPSeconds : 0.0);
        }
        // Every firmware empties its queue at a G4 before it waits, even when it waits no time.
        context_.dwell(dwell.value_or(Seconds{0.0}));
        break;
    }
    case 18:
    case 19:
        if (!unsupportedPlane_) {
            unsupportedPlane_ = number == 18 ? "G18" : "G19";
        }
        break;
    case 20:
        state_.unitFactor = 25.4;
        break;
    case 21:
        state_.unitFactor = 1.0;
        break;
    case 28:
        state_.home(words_);
        break;
    case 90:
        state_.absolutePositioning = true;
        break;
    case 91:
        state_.absolutePositioning = false;
        break;
    case 92:
        state_.setPosition(words_);
        break;
    default:
        break;
    }
    // Start code may turn motors off before it prints: the end is what comes after the last deposit.
    printEndRead_ = printEndRead_ && context_.tracker.totalDeposited <= depositedBefore;
    afterGCommand();
}

void ParseRun::executeToolCommand(long number)
{
    const std::string_view line(commandLine_, std::size_t(CommandLineScanner::lineEnd(commandLine_) - commandLine_));
    if (const auto head = ToolCommand::selectedHead(number, line)) {
        state_.selectHead(*head);
    } else if (const auto flow = ToolCommand::flowChange(number, line)) {
        state_.setFlow(flow->factor, flow->tool);
    }
}

// Extended commands (Klipper macros, RepRapFirmware meta commands) move nothing; those that set
// motion limits are read here.
void ParseRun::executeExtendedCommand(std::string_view line, std::int64_t /*lineNumber*/)
{
    // Its limits take effect where it stands, as M204 S does. RepRapFirmware's meta commands say
    // that the file is written for it; a Klipper command or macro that one, but never a bare word
    // alone (an "EOF" line, a PAUSE macro named in a Marlin start code).
    // An object's end (Klipper's EXCLUDE_OBJECT_END) is no print's end.
    printEndRead_ = printEndRead_ || (CommandLineScanner::endsPrint(line.data()) &&
                                      !containsIgnoringAsciiCase(line.substr(0, 16), "EXCLUDE_OBJECT"));
    if (const auto limits = LimitCommand::fromExtendedCommand(line)) {
        context_.recordLimits(*limits, LimitChange::Dialect::klipper);
        dialect_.klipperCommand = true;
    } else if (LimitCommand::isMetaCommand(line)) {
        dialect_.reprapCommand = true;
    } else if (isKlipperCommand(line)) {
        dialect_.klipperCommand = true;
    }
}

inline void ParseRun::afterGCommand()
{
    if (!headerReported_ && context_.segmentCount > 0) {
        headerReported_ = true;
        report(ParseProgress::HeaderReady{header_.header()});
    }
    // Settled layers are among the closed ones: while none was closed since the last report, there
    // is nothing to report (the fold of start code only ever settles fewer).
    if (context_.accumulator.layers().size() > layersReported_ &&
        layersReported_ != context_.accumulator.settledLayerCount()) {
        reportLayers();
    }
    // A flood of extruder-only moves costs reading time as segments do, though it is kept compactly.
    if (context_.segmentCount + std::max(context_.retractionCount, context_.extruderMoveCount) >
            configuration_.maximumSegments ||
        std::int64_t(context_.accumulator.layers().size()) > configuration_.maximumLayers) {
        limitReached_ = true;
    }
}

} // namespace detail

} // namespace stratavue
