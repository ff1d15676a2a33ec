#include "GcodeCore/ParseRun.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/CommandLineScanner.h"
#include "GcodeCore/DecimalText.h"
#include "GcodeCore/FeatureClassifier.h"
#include "GcodeCore/LineEnds.h"
#include "GcodeCore/SlicerComments.h"
#include "GcodeCore/TextDecoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace stratavue {

namespace {

// What a comment line may hold for its meaning: headers, markers and thumbnails fit in far less;
// a longer line is read by its prefix, so that a hostile one costs no memory in proportion.
constexpr std::size_t longestReadComment = 65'536;
inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

} // namespace

namespace detail {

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
    if (detail::readsOnlyAsRelativeExtrusion(configuration_, std::string_view(buffer.data(), held), stop_)) {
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

} // namespace detail

} // namespace stratavue
