#include "GcodeCore/ParseRun.h"

#include "GcodeCore/ParseError.h"
#include "GcodeCore/SpiralTurns.h"

#include <algorithm>
#include <utility>

namespace stratavue {

namespace {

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

} // namespace

namespace detail {

void ParseRun::expectSegmentsOfTheText()
{
    // A move line of a print takes about 30 bytes; comments and other commands make fewer segments.
    constexpr std::size_t bytesPerSegment = 32;
    std::size_t expected = size_ / bytesPerSegment;
    if (configuration_.keptSegmentBudget > 0) {
        expected = std::min(expected, std::size_t(configuration_.keptSegmentBudget));
    }
    context_.accumulator.expectSegments(expected);
}

PrintJob ParseRun::run()
{
    expectSegmentsOfTheText();
    readLines();
    return finish();
}

PrintJob ParseRun::runStream(const GcodeParser::ReadSome& readSome, std::int64_t totalBytes)
{
    size_ = std::size_t(std::max<std::int64_t>(totalBytes, 0));
    expectSegmentsOfTheText();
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
    const std::optional<double> spiralRise = undeclaredSpiralRise(layers);
    if (spiralRise) {
        layers = SpiralTurns::withWidthsFromExtrusion(
            std::move(layers), *spiralRise, header_.filamentDiameter.value_or(FilamentInfo::defaultInfo().diameter));
    }
    const std::optional<double> layerHeight = header_.layerHeight ? header_.layerHeight
                                              : spiralRise        ? spiralRise
                                                                  : GcodeParser::medianLayerHeight(layers);
    // The print without skirt and purge: its typed extrusions; in a file that names no feature,
    // what it prints from its first layer marker on, which leaves the start code's intro line out;
    // in one without markers either, what it prints on the bed it declares.
    const std::optional<BedArea> bed = header_.declaredBed();
    const ExtrusionBounds typed = context_.typedBounds();
    const ExtrusionBounds marked = context_.markedBounds();
    const ExtrusionBounds printed = !typed.isEmpty()    ? typed
                                    : !marked.isEmpty() ? marked
                                                        : ExtrusionBounds::onTheBed(context_.allBounds(), layers, bed);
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
    DeclaredLimits declaredLimits = header_.declaredLimits;
    if (nozzleDiameter_) {
        declaredLimits.nozzleDiameter = double(*nozzleDiameter_);
    }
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
        .declaredLimits = declaredLimits,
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

std::optional<double> ParseRun::undeclaredSpiralRise(std::span<const Layer> layers) const
{
    // A spiral cut without a declared height is cut at a guess, and its lines' widths could not
    // be read from E without a thickness: the path's climb in a turn is both.
    if (!context_.accumulator.detectedSpiral() || header_.layerHeight || declaredLineWidth_ > 0.0f) {
        return std::nullopt;
    }
    return SpiralTurns::rise(layers);
}

FirmwareDialect ParseRun::decidedDialect()
{
    dialect_.declared = header_.declaredDialect;
    dialect_.printerRunsOlderKlipper = (header_.printerModel && namesCreality(*header_.printerModel)) ||
                                       (header_.slicer && namesCreality(header_.slicer->name));
    const FirmwareDialect dialect = dialect_.decided();
    if (isKlipper(dialect)) {
        // Klipper's G4 waits P milliseconds and reads no S; it still empties the queue.
        for (const auto& [index, seconds] : dwellsByP_) {
            context_.motionEvents[index].amount = seconds;
        }
    }
    return dialect;
}

} // namespace detail

} // namespace stratavue
