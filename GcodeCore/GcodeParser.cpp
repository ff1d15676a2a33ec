/*
 * Turns G-code text into a PrintJob by handing it to a ParseRun, after refusing data that is not
 * text. A file path is mapped into memory and then takes the same way as bytes already at hand:
 * the contents are checked, their beginning is judged for relative extrusion, and the run reads
 * them with that answer. Text that arrives in pieces goes straight to a streaming run. The parser
 * holds nothing but its configuration, and each call builds its own run.
 */
#include "GcodeCore/GcodeParser.h"

#include "GcodeCore/MappedFile.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/ParseRun.h"
#include "GcodeCore/SlicerContainer.h"
#include "GcodeCore/ZipArchive.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace stratavue {

namespace {

// The beginning judged for relative extrusion: the start code and the first layers of any print.
constexpr std::size_t judgedBeginning = std::size_t(4) << 20;

} // namespace

namespace detail {

// True when the beginning names no extrusion mode and a probe run over it judges E to be relative.
// Any doubt, such as a text without a line end, gives false.
bool readsOnlyAsRelativeExtrusion(const GcodeParser::Configuration& configuration, std::string_view text,
                                  std::stop_token stop)
{
    text = text.substr(0, judgedBeginning);
    // Most files set their mode: only one that names neither command is judged.
    for (const std::string_view mode : {"M82", "M83", "m82", "m83"}) {
        // The search covers the raw text, comments included, so a mere mention of a mode is enough
        // to leave the file unjudged.
        if (text.find(mode) != std::string_view::npos) {
            return false;
        }
    }
    // The cut at 4 MiB can fall inside a line. Ending at the last line end keeps a half-read
    // number, such as E1 from E1.25, out of the judgement.
    const std::size_t lineEnd = text.find_last_of("\n\r");
    if (lineEnd == std::string_view::npos) {
        return false;
    }
    const std::filesystem::path none;
    // A separate run, so nothing it reads ends up in the job; it has no progress callback and
    // would otherwise report the beginning twice.
    ParseRun probe(configuration, std::as_bytes(std::span<const char>(text.data(), lineEnd + 1)), none, nullptr,
                   std::move(stop));
    return probe.judgesRelativeExtrusion();
}

} // namespace detail

namespace {

// A run over the contents, with E read as the file's beginning says.
PrintJob runOver(const GcodeParser::Configuration& configuration, std::span<const std::byte> contents,
                 const std::filesystem::path& source, const ProgressCallback* onProgress, std::stop_token stop)
{
    // The stop token is copied here, not moved, because the judgement below needs it as well.
    detail::ParseRun run(configuration, contents, source, onProgress, stop);
    if (detail::readsOnlyAsRelativeExtrusion(
            configuration, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()), stop)) {
        // Has to come before run(), which reads the E values.
        run.assumeRelativeExtrusion();
    }
    return run.run();
}

} // namespace

GcodeParser::GcodeParser(Configuration configuration) : configuration_(configuration) {}

// The order of the tests picks the most telling error: known containers are named before the
// general search for a zero byte, which binary data of many kinds would fail.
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
    // The minimum keeps the search inside contents shorter than the checked length.
    const std::size_t checked = std::min(contents.size(), detail::textCheckLength);
    if (std::memchr(contents.data(), 0, checked) != nullptr) {
        throw ParseError::notTextGcode();
    }
}

PrintJob GcodeParser::parseSynchronously(const std::filesystem::path& file, const ProgressCallback& onProgress,
                                         std::stop_token stop) const
{
    std::error_code error;
    // The mapping is a local that lives until the parse below has returned, so the bytes stay
    // readable throughout.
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
    // The contents are empty because the text comes through readSome.
    detail::ParseRun run(configuration_, {}, source, nullptr, std::move(stop));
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
    // Three layers give two rises; fewer say too little about the usual height. The first layer's
    // own height is not among the rises.
    if (layers.size() < 3) {
        return std::nullopt;
    }
    std::vector<double> rises;
    rises.reserve(layers.size() - 1);
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const double rise = layers[i].z - layers[i - 1].z;
        // Leaves out layers at the same height as the one before and layers that go down.
        if (rise > 0.0001) {
            rises.push_back(rise);
        }
    }
    if (rises.empty()) {
        return std::nullopt;
    }
    std::sort(rises.begin(), rises.end());
    // With an even count this is the upper of the two middle values: rises of 0.2, 0.2, 0.28 and
    // 0.3 give index 2, so 0.28. The result is thus always a rise that occurs, not an average.
    return rises[rises.size() / 2];
}

} // namespace stratavue
