#include "GcodeCore/GcodeParser.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/MappedFile.h"
#include "GcodeCore/ParseError.h"

#include <charconv>
#include <string_view>

namespace stratavue {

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
                                         std::stop_token stop) const
{
    return parseSynchronously(contents, source, ProgressCallback{}, std::move(stop));
}

void GcodeParser::validateContents(std::span<const std::byte> contents)
{
    if (contents.empty()) {
        throw ParseError::emptyFile();
    }
    if (contents.size() >= 4 && contents[0] == std::byte{0x50} && contents[1] == std::byte{0x4B}
        && contents[2] == std::byte{0x03} && contents[3] == std::byte{0x04}) {
        throw ParseError::compressedBambuArchive();
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(contents.size(), 8'192); ++i) {
        if (contents[i] == std::byte{0}) {
            throw ParseError::notTextGcode();
        }
    }
}

PrintJob GcodeParser::parseSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                         const ProgressCallback& onProgress, std::stop_token stop) const
{
    validateContents(contents);
    const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
    if (onProgress) {
        onProgress(ParseProgress{ParseProgress::HeaderReady{}});
    }
    std::vector<Segment> segments;
    BoundingBox bounds;
    glm::vec3 position{0.0f};
    std::size_t at = 0;
    std::int32_t lineNumber = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (lineNumber % configuration_.progressLineInterval == 0) {
            if (stop.stop_requested()) {
                throw Cancelled();
            }
            if (onProgress) {
                onProgress(ParseProgress{ParseProgress::Reading{std::int64_t(std::min(at, text.size())),
                                                                std::int64_t(text.size()), std::int64_t(segments.size())}});
            }
        }
        if (!line.starts_with("G1 ") && !line.starts_with("G0 ")) {
            continue;
        }
        glm::vec3 target = position;
        bool extrudes = false;
        for (std::size_t i = 3; i < line.size() && line[i] != ';'; ++i) {
            const char axis = line[i];
            if (axis != 'X' && axis != 'Y' && axis != 'Z' && axis != 'E') {
                continue;
            }
            float value = 0;
            const auto [next, error] = std::from_chars(line.data() + i + 1, line.data() + line.size(), value);
            if (error != std::errc{}) {
                continue;
            }
            if (axis == 'E') {
                extrudes = value > 0;
            } else {
                target[axis == 'X' ? 0 : axis == 'Y' ? 1 : 2] = value;
            }
            i = std::size_t(next - line.data()) - 1;
        }
        if (target != position && std::int64_t(segments.size()) <= configuration_.maximumSegments) {
            Segment segment;
            segment.from = position;
            segment.to = target;
            segment.kind = extrudes ? SegmentKind::unknown : SegmentKind::travel;
            segment.sourceLine = lineNumber;
            segments.push_back(segment);
            if (extrudes) {
                bounds.expand(position);
                bounds.expand(target);
            }
        }
        position = target;
    }
    if (segments.empty()) {
        throw ParseError::noPrintableMoves();
    }
    Layer layer;
    layer.z = segments.back().to.z;
    layer.segments = SegmentList(std::move(segments));
    if (onProgress) {
        onProgress(ParseProgress{ParseProgress::LayerCompleted{layer}});
    }
    return PrintJob(source, std::nullopt, std::nullopt, FilamentInfo{}, {layer}, bounds, Seconds{0.0},
                    PrintJob::DurationSource::computed, std::nullopt, 0.0, 0.0, false, {}, {0});
}

} // namespace stratavue
