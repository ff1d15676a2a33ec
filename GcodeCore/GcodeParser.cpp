#include "GcodeCore/GcodeParser.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/CommandLineScanner.h"
#include "GcodeCore/CommandWords.h"
#include "GcodeCore/DecimalText.h"
#include "GcodeCore/EmissionContext.h"
#include "GcodeCore/FeatureClassifier.h"
#include "GcodeCore/HeaderReader.h"
#include "GcodeCore/LimitCommand.h"
#include "GcodeCore/LineEnds.h"
#include "GcodeCore/MachineState.h"
#include "GcodeCore/MappedFile.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/SlicerComments.h"
#include "GcodeCore/SlicerContainer.h"
#include "GcodeCore/TextDecoding.h"
#include "GcodeCore/ToolCommand.h"
#include "GcodeCore/ZipArchive.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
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

constexpr std::size_t textCheckLength = 8'192;
// What a comment line may hold for its meaning: headers, markers and thumbnails fit in far less;
// a longer line is read by its prefix, so that a hostile one costs no memory in proportion.
constexpr std::size_t longestReadComment = 65'536;
inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// What a move adds to the distance the nozzle travels in X and Y; an arc counts its chord.
double planarDistance(const glm::dvec3& from, const glm::dvec3& to)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    return std::isfinite(distance) ? distance : 0.0;
}

// Filament deposited below this share of the planar distance travelled is no print: real prints
// deposit over a hundred times more, and relative extrusion values read as absolute far less.
constexpr double leastDepositedShare = 0.001;
// Below this distance (mm) a file is too short to judge what it deposits.
constexpr double shortestJudgedTravel = 10.0;

// The box of every move and retraction of the layers: what the scene frames when nothing was
// deposited. A finite box whatever the layers hold, never the empty one.
BoundingBox boxOfEveryMove(const std::vector<Layer>& layers)
{
    BoundingBox box;
    for (const Layer& layer : layers) {
        for (const Segment& segment : layer.segments) {
            box.expand(segment.from);
            box.expand(segment.to);
        }
        for (const Retraction& retraction : layer.retractions) {
            box.expand(retraction.position);
        }
    }
    if (box.isEmpty()) {
        box.min = glm::vec3(0.0f);
        box.max = glm::vec3(0.0f);
    }
    return box;
}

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

PrintJob ParseRun::run()
{
    readLines();
    return finish();
}

PrintJob ParseRun::runStream(const GcodeParser::ReadSome& readSome, std::int64_t totalBytes)
{
    size_ = std::size_t(std::max<std::int64_t>(totalBytes, 0));
    readStream(readSome);
    return finish();
}

PrintJob ParseRun::finish()
{
    context_.accumulator.closeLayer(context_.elapsed);
    reportLayers(true);

    std::vector<Layer> layers = context_.accumulator.takeLayers();
    if (layers.empty()) {
        throw ParseError::noPrintableMoves();
    }
    for (ToolChange& change : context_.toolChanges) {
        change.seconds = header_.toolChangeSeconds(change.from, change.to);
    }
    std::vector<ToolChange> toolChanges = context_.takeTimedToolChanges(layers);

    const Seconds clock = context_.elapsed;
    Seconds estimatedDuration = clock;
    auto durationSource = PrintJob::DurationSource::computed;
    if (header_.declaredDuration) {
        estimatedDuration = *header_.declaredDuration;
        durationSource = PrintJob::DurationSource::slicer;
        if (clock.count() > 0.0) {
            const double scale = header_.declaredDuration->count() / clock.count();
            // Retractions move with their layers, so that each stays within its layer's span.
            for (auto& layer : layers) {
                layer.startTime = Seconds{layer.startTime.count() * scale};
                for (Retraction& retraction : layer.retractions) {
                    retraction.time = Seconds{retraction.time.count() * scale};
                }
            }
        }
    }

    // The mode is not guessed: the file is told to deposit almost nothing, as it reads, and its
    // part has no size worth showing.
    const bool depositsAlmostNothing =
        planarTravel_ >= shortestJudgedTravel && context_.tracker.totalDeposited < leastDepositedShare * planarTravel_;
    const std::optional<double> layerHeight =
        header_.layerHeight ? header_.layerHeight : GcodeParser::medianLayerHeight(layers);
    // The print without skirt and purge: its typed extrusions; in a file that names no feature,
    // what it prints from its first layer marker on, which leaves the start code's intro line out;
    // in one without markers either, what it prints on the bed it declares.
    const std::optional<BedArea> bed = header_.declaredBed();
    const ExtrusionBounds printed = !context_.typedBounds.isEmpty() ? context_.typedBounds
                                    : !context_.markedBounds.isEmpty()
                                        ? context_.markedBounds
                                        : ExtrusionBounds::onTheBed(context_.allBounds, layers, bed);
    // The scene frames what the file moves even when it deposits nothing: never the empty box,
    // whose infinite corners no view, figure or file can take.
    const BoundingBox bounds = printed.isEmpty() ? boxOfEveryMove(layers) : printed.centreLine();
    const BoundingBox partBounds =
        depositsAlmostNothing ? BoundingBox::empty()
                              : printed.part(nozzleDiameter_.value_or(ExtrusionBounds::commonestNozzleDiameter),
                                             float(ExtrusionBounds::firstLayerUnderside(layers.front().z, layerHeight,
                                                                                        header_.firstLayerHeight())));
    const bool isSpiralVase = context_.accumulator.detectedSpiral() || header_.spiralVaseDeclared;

    std::vector<ParseWarning> warnings;
    if (lastLineUnterminated_ && !limitReached_) {
        warnings.push_back(ParseWarning::truncatedFile(lineNumber_));
    }
    if (arcCommands_ > 0) {
        warnings.push_back(ParseWarning::arcsTessellated(arcCommands_));
    }
    if (context_.accumulator.usedZFallback()) {
        warnings.push_back(ParseWarning::layerDetectionFellBackToZ());
    }
    if (isSpiralVase) {
        warnings.push_back(ParseWarning::spiralVaseDetected());
    }
    if (invalidLines_ > 0) {
        warnings.push_back(ParseWarning::invalidNumbers(invalidLines_, firstInvalidLine_));
    }
    if (zeroFeedrates_ > 0) {
        warnings.push_back(ParseWarning::zeroFeedrate(zeroFeedrates_));
    }
    if (!positiveFeedrateSeen_) {
        warnings.push_back(ParseWarning::noFeedrateDeclared());
    }
    if (relativeExtrusionAssumed_) {
        warnings.push_back(ParseWarning::relativeExtrusionAssumed());
    }
    if (depositsAlmostNothing) {
        // A file that never commands the extruder is no filament print that lacks its M83.
        warnings.push_back(extrusionCommanded_ ? ParseWarning::noExtrusion() : ParseWarning::noExtrusionCommanded());
    }
    if (unsupportedPlane_) {
        warnings.push_back(ParseWarning::unsupportedArcPlane(*unsupportedPlane_));
    }
    if (limitReached_) {
        warnings.push_back(ParseWarning::segmentLimitReached(configuration_.maximumSegments));
    }

    const FirmwareDialect dialect = decidedDialect();
    return PrintJob::assembled({
        .source = source_,
        .slicer = header_.slicer,
        .printerModel = header_.printerModel,
        .printerAliases = header_.printerAliases,
        .declaredBed = bed,
        .filament = header_.resolvedFilament(),
        .layers = std::move(layers),
        .bounds = bounds,
        .partBounds = partBounds,
        .estimatedDuration = estimatedDuration,
        .durationSource = durationSource,
        .layerHeight = layerHeight,
        .declaredLimits = header_.declaredLimits,
        .filamentLength = context_.tracker.totalDeposited,
        .purgeFilamentLength = context_.purgeLength,
        .isSpiralVase = isSpiralVase,
        .usedTools = context_.usedTools(),
        .warnings = std::move(warnings),
        .motionEvents = std::move(context_.motionEvents),
        .limitChanges = context_.takeLimitChanges(dialect),
        .toolChanges = std::move(toolChanges),
        .firmwareDialect = dialect,
    });
}

void ParseRun::readLines()
{
    const char* const end = data_ + size_;
    const char* p = data_;
    if (size_ >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF) {
        p += 3;
    }
    // Every line up to the last line end is scanned in place with its line end as the sentinel
    // that ends the scan; a last line without one is scanned from a copy that has one.
    const char* const body = pastLastLineEnd(p, end, true);
    if (!readLineRange(p, body, std::int64_t(p - data_))) {
        return;
    }
    if (body < end) {
        tail_.assign(body, end);
        tail_.push_back('\n');
        readLineRange(tail_.data(), tail_.data() + tail_.size(), std::int64_t(body - data_));
        lastLineUnterminated_ = tailCutsPrint();
    }
}

void ParseRun::readStream(const GcodeParser::ReadSome& readSome)
{
    // One line and the piece after it fit; the read position moves through the file once.
    std::vector<char> buffer(GcodeParser::streamLineLimit + 1);
    std::size_t held = 0;
    std::int64_t offset = 0; // in the text, of buffer[0]
    bool atEnd = false;
    const auto fill = [&] {
        while (!atEnd && held < GcodeParser::streamLineLimit) {
            const std::size_t got = readSome(
                std::as_writable_bytes(std::span<char>(buffer.data() + held, GcodeParser::streamLineLimit - held)));
            atEnd = got == 0;
            held += got;
            if (held >= textCheckLength) {
                break;
            }
        }
    };
    fill();
    GcodeParser::validateContents(std::as_bytes(std::span<const char>(buffer.data(), held)));
    // The judged beginning: as much as the buffer takes.
    while (!atEnd && held < GcodeParser::streamLineLimit) {
        const std::size_t got = readSome(
            std::as_writable_bytes(std::span<char>(buffer.data() + held, GcodeParser::streamLineLimit - held)));
        atEnd = got == 0;
        held += got;
    }
    if (stratavue::readsOnlyAsRelativeExtrusion(configuration_, std::string_view(buffer.data(), held), stop_)) {
        assumeRelativeExtrusion();
    }
    std::size_t start = 0;
    if (held >= 3 && static_cast<unsigned char>(buffer[0]) == 0xEF && static_cast<unsigned char>(buffer[1]) == 0xBB &&
        static_cast<unsigned char>(buffer[2]) == 0xBF) {
        start = 3;
    }
    bool skippingLongLine = false;
    for (;;) {
        const char* const begin = buffer.data() + start;
        const char* const end = buffer.data() + held;
        if (skippingLongLine) {
            const char* lineEnd =
                std::find_if(begin, end, [](char c) { return isLineEnd(static_cast<unsigned char>(c)); });
            // A CR that ends the piece waits for the next one, which may begin with its LF.
            const bool waits = lineEnd + 1 == end && *lineEnd == '\r' && !atEnd;
            if (lineEnd != end && !waits) {
                // The lines after it are read from the same piece.
                const bool pair = *lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n';
                start = std::size_t(lineEnd + (pair ? 2 : 1) - buffer.data());
                skippingLongLine = false;
                continue;
            }
            start = std::size_t(lineEnd - buffer.data());
        } else {
            const char* const body = pastLastLineEnd(begin, end, atEnd);
            if (body > begin) {
                if (!readLineRange(begin, body, offset + std::int64_t(start))) {
                    return;
                }
                start = std::size_t(body - buffer.data());
            } else if (held - start >= GcodeParser::streamLineLimit) {
                // No line is that long: it is counted as one invalid line and passed over.
                ++lineNumber_;
                ++invalidLines_;
                if (firstInvalidLine_ == 0) {
                    firstInvalidLine_ = lineNumber_;
                }
                skippingLongLine = true;
                start = held;
            }
        }
        if (atEnd) {
            break;
        }
        // Keep the unfinished line at the front and read on after it.
        std::memmove(buffer.data(), buffer.data() + start, held - start);
        offset += std::int64_t(start);
        held -= start;
        start = 0;
        fill();
    }
    if (start < held && !skippingLongLine) {
        tail_.assign(buffer.data() + start, buffer.data() + held);
        tail_.push_back('\n');
        readLineRange(tail_.data(), tail_.data() + tail_.size(), offset + std::int64_t(start));
        lastLineUnterminated_ = tailCutsPrint();
    } else if (skippingLongLine) {
        lastLineUnterminated_ = true;
    }
}

bool ParseRun::tailCutsPrint() const
{
    const char* first = tail_.data();
    while (isBlank(static_cast<unsigned char>(*first))) {
        ++first;
    }
    if (*first == ';' || *first == '(') {
        return !printEndRead_;
    }
    return !CommandLineScanner::endsPrint(first);
}

bool ParseRun::readLineRange(const char* p, const char* const rangeEnd, std::int64_t offsetOfBegin)
{
    // Offsets in the data; the tail copy counts from where its line starts there.
    const char* const begin = p;
    const auto offsetOf = [&](const char* at) {
        return std::min(offsetOfBegin + std::int64_t(at - begin), std::int64_t(size_));
    };
    // LF, CR and CR LF all end a line: files from old Macs end theirs with a lone CR.
    const auto nextLine = [rangeEnd](const char* lineEnd) {
        return lineEnd + (*lineEnd == '\r' && lineEnd + 1 < rangeEnd && lineEnd[1] == '\n' ? 2 : 1);
    };

    while (p < rangeEnd) {
        const std::int64_t lineNumber = ++lineNumber_;
        const char* lineEnd = nullptr; // found lazily: command lines are scanned to their end in one pass
        if (lineNumber == nextProgressLine_) {
            nextProgressLine_ += progressInterval_;
            lineEnd = CommandLineScanner::lineEnd(p);
            progressPoint(offsetOf(nextLine(lineEnd)));
        }

        const char* q = p;
        while (isBlank(static_cast<unsigned char>(*q))) {
            ++q;
        }
        if (isLineEnd(static_cast<unsigned char>(*q))) {
            lineEnd = q;
        } else if (*q == ';' || inThumbnail_) {
            if (!lineEnd) {
                lineEnd = CommandLineScanner::lineEnd(q);
            }
            if (*q == ';') {
                handleCommentLine(std::string_view(p, std::size_t(lineEnd - p)));
            }
        } else {
            const char* stoppedAt = handleCommandLine(q, lineNumber);
            if (!lineEnd) {
                lineEnd = isLineEnd(static_cast<unsigned char>(*stoppedAt)) ? stoppedAt
                                                                            : CommandLineScanner::lineEnd(stoppedAt);
            }
        }

        p = nextLine(lineEnd);
        if (limitReached_) {
            if (offsetOf(p) >= std::int64_t(size_)) {
                limitReached_ = false; // nothing was left unread
            }
            return false;
        }
    }
    return true;
}

void ParseRun::progressPoint(std::int64_t bytesRead)
{
    if (stop_.stop_requested()) {
        throw Cancelled();
    }
    if (onProgress_) {
        report(ParseProgress::Reading{bytesRead, std::int64_t(size_), context_.segmentCount});
    }
}

void ParseRun::reportLayers(bool all)
{
    const auto& layers = context_.accumulator.layers();
    const std::size_t settled = all ? layers.size() : context_.accumulator.settledLayerCount();
    while (layersReported_ < settled) {
        if (onProgress_) {
            report(ParseProgress::LayerCompleted{layers[layersReported_]});
        }
        ++layersReported_;
    }
}

void ParseRun::handleCommentLine(std::string_view line)
{
    if (!inThumbnail_) {
        if (containsIgnoringAsciiCase(line, "thumbnail") &&
            (containsIgnoringAsciiCase(line, "begin") || containsIgnoringAsciiCase(line, "block_start"))) {
            inThumbnail_ = true;
            return;
        }
        const auto semicolon = line.find(';');
        handleComment(line.substr(semicolon + 1, longestReadComment));
        reportLayers();
        return;
    }
    if (line.size() >= 9 && containsIgnoringAsciiCase(line, "thumbnail") && containsIgnoringAsciiCase(line, "end")) {
        inThumbnail_ = false;
    }
}

void ParseRun::handleComment(std::string_view body)
{
    if (body.empty()) {
        return;
    }
    repairUTF8(body, text_);
    const std::string_view trimmed = trimmedAscii(text_);
    upper_.assign(trimmed);
    std::ranges::transform(upper_, upper_.begin(), asciiUppercase);
    const std::string_view upper = upper_;
    printEndRead_ = printEndRead_ || SlicerComments::endsSlicerBlock(upper);

    // Cura's settings, in pieces that may hold any word: read by the header alone.
    if (upper.starts_with("SETTING_3")) {
        header_.read(std::string_view(text_).substr(text_.find_first_not_of(" \t")));
        return;
    }
    for (const std::string_view prefix : {"TYPE:", "FEATURE:", "FEATURE "}) {
        if (upper.starts_with(prefix)) {
            const std::string_view feature = trimmedAscii(upper.substr(prefix.size()));
            featureKind_ = FeatureClassifier::classify(feature);
            featureIsOverhangWall_ = FeatureClassifier::isOverhangWall(feature);
            featureIsSolidFill_ = FeatureClassifier::isSolidFill(feature);
            return;
        }
    }
    // Simplify3D before 4.1 names its features bare ("; outer perimeter"); elsewhere such a
    // comment is prose.
    if (header_.slicer && header_.slicer->flavor == SlicerInfo::Flavor::simplify3D &&
        FeatureClassifier::isBareSimplify3DFeature(upper)) {
        featureKind_ = FeatureClassifier::classify(upper);
        featureIsOverhangWall_ = false;
        featureIsSolidFill_ = FeatureClassifier::isSolidFill(upper);
        return;
    }
    if (upper.starts_with("WIDTH:")) {
        const auto width = parseFloatText(trimmedAscii(upper.substr(6)));
        if (width && *width > 0.01f && *width < 20.0f) {
            lineWidth_ = *width;
            declaredLineWidth_ = *width;
            return;
        }
    }
    // Bambu Studio's and Orca Slicer's line width, read for the printed part's edges only.
    if (upper.starts_with("LINE_WIDTH:")) {
        const auto width = parseFloatText(trimmedAscii(upper.substr(11)));
        if (width && *width > 0.01f && *width < 20.0f) {
            declaredLineWidth_ = *width;
        }
    }
    // "LAYER " counts only before a layer number: Cura's "Layer height: 0.2" and a wipe
    // tower's "layer #1" are no layer changes.
    const bool numberedMarker = upper.starts_with("LAYER:") ||
                                (upper.starts_with("LAYER ") && upper.size() > 6 && upper[6] >= '0' && upper[6] <= '9');
    const bool layerMarker = !SlicerComments::isConfigurationLine(trimmed) &&
                             (numberedMarker || upper.find("LAYER_CHANGE") != std::string_view::npos ||
                              upper.find("CHANGE_LAYER") != std::string_view::npos);
    if (layerMarker) {
        context_.accumulator.applyLayerMarker(context_.elapsed, std::nullopt,
                                              numberedMarker ? SlicerComments::markedLayerNumber(upper.substr(6))
                                                             : std::nullopt);
        return;
    }
    if (const auto kiri = SlicerComments::kiriLayerMarker(upper)) {
        context_.accumulator.applyLayerMarker(context_.elapsed, kiri->z, kiri->number);
        return;
    }
    if (const auto layerObject = SlicerComments::layerObjectMarker(upper)) {
        context_.accumulator.applyLayerMarker(context_.elapsed, layerObject->z);
        if (layerObject->thickness) {
            header_.noteMarkedLayerHeight(*layerObject->thickness);
        }
        return;
    }
    if (upper.starts_with("Z:")) {
        const auto z = parseDoubleText(trimmedAscii(upper.substr(2)));
        if (z && std::isfinite(*z)) {
            context_.accumulator.applyLayerMarker(context_.elapsed, *z);
            return;
        }
    }

    if (!nozzleDiameter_) {
        nozzleDiameter_ = SlicerComments::declaredNozzleDiameter(upper);
    }
    header_.read(text_);
    if (header_.layerHeight && *header_.layerHeight > 0.0) {
        context_.accumulator.setDeclaredLayerHeight(*header_.layerHeight);
    }
    if (header_.spiralVaseDeclared) {
        context_.accumulator.markSpiral();
    }
}

const char* ParseRun::handleCommandLine(const char* begin, std::int64_t lineNumber)
{
    commandLine_ = begin;
    if (CommandLineScanner::startsExtendedCommand(begin)) {
        const char* const end = CommandLineScanner::lineEnd(begin);
        executeExtendedCommand(std::string_view(begin, std::size_t(end - begin)), lineNumber);
        return end;
    }
    const CommandLineScanner::Line line = CommandLineScanner::scan(begin, words_);
    // Start and end code home some axes with bare letters (G28 X Y): there a bare X, Y or Z names
    // the axis, as firmware reads it; on any other command a letter without a number is invalid.
    const bool homesBareAxes = line.bareAxes != 0 && line.command == 'G' && line.commandNumber() == 28;
    // A bad word is worth a warning only where it costs something: a word this reader would have
    // read for the line's command. Firmware words it never reads (M115 U3.12.2, G28 W) are not.
    const std::uint32_t read = lettersReadBy(line.command, line.commandNumber());
    const std::uint32_t bareAxes = homesBareAxes ? 0u : std::uint32_t(line.bareAxes) << unsigned('X' - 'A');
    if (line.invalidCommand || ((line.invalidLetters | bareAxes) & read) != 0) {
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
        execute(line.command, line.commandNumber(), lineNumber);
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
        } else if (number == 108 || number == 221) {
            executeToolCommand(number);
        } else if (number == 201 || number == 203 || number == 204 || number == 205 || number == 566) {
            // To its line end, whichever of LF, CR or CR LF ends it.
            const char* const end = CommandLineScanner::lineEnd(commandLine_);
            if (const auto limits = LimitCommand::fromMCommand(number, std::string_view(commandLine_, end))) {
                context_.recordLimits(*limits, number == 566 ? LimitChange::Dialect::reprapFirmware
                                                             : LimitChange::Dialect::marlin);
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
        if (dwell || byP) {
            if (bySeconds) {
                dwellsByP_.emplace_back(context_.motionEvents.size(), byP ? byPSeconds : 0.0);
            }
            context_.dwell(dwell.value_or(Seconds{0.0}));
        }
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

FirmwareDialect ParseRun::decidedDialect()
{
    dialect_.declared = header_.declaredDialect;
    dialect_.printerRunsOlderKlipper = (header_.printerModel && namesCreality(*header_.printerModel)) ||
                                       (header_.slicer && namesCreality(header_.slicer->name));
    const FirmwareDialect dialect = dialect_.decided();
    if (dialect == FirmwareDialect::klipper || dialect == FirmwareDialect::olderKlipper) {
        // Klipper's G4 waits P milliseconds and reads no S; it still empties the queue.
        for (const auto& [index, seconds] : dwellsByP_) {
            context_.motionEvents[index].amount = seconds;
        }
    }
    return dialect;
}

void ParseRun::afterGCommand()
{
    if (!headerReported_ && context_.segmentCount > 0) {
        headerReported_ = true;
        report(ParseProgress::HeaderReady{header_.header()});
    }
    if (layersReported_ != context_.accumulator.settledLayerCount()) {
        reportLayers();
    }
    // A flood of extruder-only moves costs reading time as segments do, though it is kept compactly.
    if (context_.segmentCount + std::max(context_.retractionCount, context_.extruderMoveCount) >
            configuration_.maximumSegments ||
        std::int64_t(context_.accumulator.layers().size()) > configuration_.maximumLayers) {
        limitReached_ = true;
    }
}

// The beginning judged for relative extrusion: the start code and the first layers of any print.
constexpr std::size_t judgedBeginning = std::size_t(4) << 20;

bool readsOnlyAsRelativeExtrusion(const GcodeParser::Configuration& configuration, std::string_view text,
                                  std::stop_token stop)
{
    text = text.substr(0, judgedBeginning);
    // Most files set their mode: only one that names neither command is judged.
    for (const std::string_view mode : {"M82", "M83", "m82", "m83"}) {
        if (text.find(mode) != std::string_view::npos) {
            return false;
        }
    }
    const std::size_t lineEnd = text.find_last_of("\n\r");
    if (lineEnd == std::string_view::npos) {
        return false;
    }
    const std::filesystem::path none;
    ParseRun probe(configuration, std::as_bytes(std::span<const char>(text.data(), lineEnd + 1)), none, nullptr,
                   std::move(stop));
    return probe.judgesRelativeExtrusion();
}

// A run over the contents, with E read as the file's beginning says.
PrintJob runOver(const GcodeParser::Configuration& configuration, std::span<const std::byte> contents,
                 const std::filesystem::path& source, const ProgressCallback* onProgress, std::stop_token stop)
{
    ParseRun run(configuration, contents, source, onProgress, stop);
    if (readsOnlyAsRelativeExtrusion(
            configuration, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()), stop)) {
        run.assumeRelativeExtrusion();
    }
    return run.run();
}

} // namespace

GcodeParser::GcodeParser(Configuration configuration) : configuration_(configuration) {}

void GcodeParser::validateContents(std::span<const std::byte> contents)
{
    if (contents.empty()) {
        throw ParseError::emptyFile();
    }
    if (ZipArchive::hasSignature(contents)) {
        throw ParseError::compressedBambuArchive();
    }
    if (const auto format = slicerContainer(contents)) {
        throw ParseError::binaryGcode(std::string(*format));
    }
    const std::size_t checked = std::min(contents.size(), textCheckLength);
    if (std::memchr(contents.data(), 0, checked) != nullptr) {
        throw ParseError::notTextGcode();
    }
}

PrintJob GcodeParser::parseSynchronously(const std::filesystem::path& file, const ProgressCallback& onProgress,
                                         std::stop_token stop) const
{
    std::error_code error;
    const auto mapped = MappedFile::open(file, error);
    if (!mapped) {
        throw ParseError::unreadable(file.filename().string());
    }
    return parseSynchronously(mapped->bytes(), file, onProgress, std::move(stop));
}

PrintJob GcodeParser::parseSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                         const ProgressCallback& onProgress, std::stop_token stop) const
{
    validateContents(contents);
    return runOver(configuration_, contents, source, &onProgress, std::move(stop));
}

PrintJob GcodeParser::parseStream(const ReadSome& readSome, std::int64_t totalBytes,
                                  const std::filesystem::path& source, std::stop_token stop) const
{
    ParseRun run(configuration_, {}, source, nullptr, std::move(stop));
    return run.runStream(readSome, totalBytes);
}

PrintJob GcodeParser::parseSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                         std::stop_token stop) const
{
    validateContents(contents);
    return runOver(configuration_, contents, source, nullptr, std::move(stop));
}

std::optional<double> GcodeParser::medianLayerHeight(const std::vector<Layer>& layers)
{
    if (layers.size() < 3) {
        return std::nullopt;
    }
    std::vector<double> rises;
    rises.reserve(layers.size() - 1);
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const double rise = layers[i].z - layers[i - 1].z;
        if (rise > 0.0001) {
            rises.push_back(rise);
        }
    }
    if (rises.empty()) {
        return std::nullopt;
    }
    std::sort(rises.begin(), rises.end());
    return rises[rises.size() / 2];
}

} // namespace stratavue
