#pragma once

// Internal to GcodeCore: the parse GcodeParser runs, whose reading loop (ParseRunReading.cpp),
// command execution (ParseRunCommands.cpp) and end-of-file assembly (ParseRun.cpp) share this
// class. Nothing outside the module includes it.

#include "GcodeCore/CommandWords.h"
#include "GcodeCore/EmissionContext.h"
#include "GcodeCore/FirmwareDialect.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/HeaderReader.h"
#include "GcodeCore/MachineState.h"
#include "GcodeCore/ParseProgress.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/Segment.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stratavue {

namespace detail {

constexpr std::size_t textCheckLength = 8'192;

// Filament deposited below this share of the planar distance travelled is no print: real prints
// deposit over a hundred times more, and relative extrusion values read as absolute far less.
constexpr double leastDepositedShare = 0.001;
// Below this distance (mm) a file is too short to judge what it deposits.
constexpr double shortestJudgedTravel = 10.0;

// Whether the text's beginning reads as a print only with relative extrusion, which it never
// announces (a Klipper printer's start macro sets it).
bool readsOnlyAsRelativeExtrusion(const GcodeParser::Configuration& configuration, std::string_view text,
                                  std::stop_token stop);

// One parse: all of its state, dropped at its end.
class ParseRun {
public:
    ParseRun(const GcodeParser::Configuration& configuration, std::span<const std::byte> contents,
             const std::filesystem::path& source, const ProgressCallback* onProgress, std::stop_token stop)
        : configuration_(configuration), data_(reinterpret_cast<const char*>(contents.data())), size_(contents.size()),
          source_(source), onProgress_(onProgress && *onProgress ? onProgress : nullptr), stop_(std::move(stop)),
          progressInterval_(std::max(1, configuration.progressLineInterval)), nextProgressLine_(progressInterval_)
    {
        if (configuration.keptSegmentBudget > 0) {
            context_.accumulator.keepThinned(configuration.keptSegmentBudget);
        }
    }

    // The text in the contents given to the constructor.
    PrintJob run();
    // Reads E as relative from the start, and says so in the warnings.
    void assumeRelativeExtrusion()
    {
        state_.relativeExtrusion = true;
        relativeExtrusionAssumed_ = true;
    }
    // Reads the lines of the contents and judges their extrusion, building no job.
    bool judgesRelativeExtrusion()
    {
        readLines();
        const double least = leastDepositedShare * planarTravel_;
        return !extrusionModeSet_ && planarTravel_ >= shortestJudgedTravel && context_.tracker.totalDeposited < least &&
               relativeDeposit_ >= least;
    }
    // The text that `readSome` gives; the constructor's contents are empty, `totalBytes` its size.
    PrintJob runStream(const GcodeParser::ReadSome& readSome, std::int64_t totalBytes);

private:
    // Tells the accumulator how many segments the text's size promises, so that its memory is made
    // ahead of the reading.
    void expectSegmentsOfTheText();
    PrintJob finish();
    void readLines();
    void readStream(const GcodeParser::ReadSome& readSome);
    // Reads the lines of [begin, end), whose last byte is a line feed and whose first byte lies
    // at offsetOfBegin in the data; false once the segment limit stopped reading.
    bool readLineRange(const char* begin, const char* end, std::int64_t offsetOfBegin);
    void handleCommentLine(std::string_view line);
    void handleComment(std::string_view body);
    // Scans and runs one command line; returns where the scan stopped: its line feed, or the
    // ";" or "*" that ends its words.
    const char* handleCommandLine(const char* begin, std::int64_t lineNumber);
    void execute(char letter, long number, std::int64_t lineNumber);
    // A line whose first word is a name (Klipper's macros, SET_VELOCITY_LIMIT, …): it moves nothing.
    void executeExtendedCommand(std::string_view line, std::int64_t lineNumber);
    // The file's dialect from all it showed, with the dwells read as that dialect reads G4.
    FirmwareDialect decidedDialect();
    // The climb per turn of a spiral whose file declares neither a layer height nor line widths;
    // none for any other print.
    std::optional<double> undeclaredSpiralRise(std::span<const Layer> layers) const;
    // What follows every G command; inline in ParseRunCommands.cpp, whose execute alone calls it.
    void afterGCommand();
    // Whether the unterminated last line in `tail_` leaves the print cut: a comment completes a
    // file only after the print's end, since slicers write comments all through a print.
    bool tailCutsPrint() const;
    // M108 T (a head of its own) and M221 (a tool's flow).
    void executeToolCommand(long number);
    void progressPoint(std::int64_t bytesRead);
    // Reports the layers that are settled, or all of them once the file is read.
    void reportLayers(bool all = false);
    template <typename Element>
    void report(Element element)
    {
        if (onProgress_) {
            (*onProgress_)(ParseProgress{std::move(element)});
        }
    }

    const GcodeParser::Configuration& configuration_;
    const char* data_;
    std::size_t size_;
    const std::filesystem::path& source_;
    const ProgressCallback* onProgress_;
    std::stop_token stop_;

    MachineState state_;
    HeaderReader header_;
    EmissionContext context_;
    CommandWords words_;
    SegmentKind featureKind_ = SegmentKind::unknown;
    bool featureIsOverhangWall_ = false;
    bool featureIsSolidFill_ = false;
    float lineWidth_ = Segment::defaultLineWidth;
    float declaredLineWidth_ = 0.0f;      // the width the file gives its lines, 0 until it gives one
    std::optional<float> nozzleDiameter_; // the first the file declares

    bool inThumbnail_ = false;
    std::int64_t invalidLines_ = 0;
    std::int64_t firstInvalidLine_ = 0;
    std::int64_t zeroFeedrates_ = 0;
    bool positiveFeedrateSeen_ = false;
    bool toolSelected_ = false; // a tool command has chosen the filament
    std::int64_t arcCommands_ = 0;
    double planarTravel_ = 0.0;       // mm moved in X and Y by G0 to G3, travel included
    bool extrusionCommanded_ = false; // a G0 to G3 with an E word: a laser or milling job has none
    bool extrusionModeSet_ = false;   // an M82 or M83
    double relativeDeposit_ = 0.0;    // what the E words of G0 to G3 would deposit as relative values
    bool relativeExtrusionAssumed_ = false;
    std::optional<std::string> unsupportedPlane_;
    bool headerReported_ = false;
    std::size_t layersReported_ = 0;
    bool lastLineUnterminated_ = false;
    bool printEndRead_ = false; // an end command or block marker since the last deposit
    std::int64_t lineNumber_ = 0;
    std::int64_t progressInterval_ = 1;
    std::int64_t nextProgressLine_ = 1;
    bool limitReached_ = false;
    const char* commandLine_ = nullptr; // the command line being run, up to its line feed
    DialectEvidence dialect_;
    // G4 lines that give S: where their dwell stands among the events, and what Klipper, which
    // reads only P, makes of them (s).
    std::vector<std::pair<std::size_t, double>> dwellsByP_;

    std::string tail_;  // a last line without line feed, with one
    std::string text_;  // decoded comment, reused
    std::string upper_; // its trimmed, upper-cased form, reused
};

} // namespace detail

} // namespace stratavue
