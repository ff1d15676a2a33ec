#include "StratavueQuickLook/ThumbnailerArguments.h"

#include "GcodePreview/GcodePreviewRenderer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace stratavue {

namespace {

std::optional<int> parseSize(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty() || text.front() == '-' || value < 1 ||
        value > ThumbnailerArguments::maximumSize) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::variant<ThumbnailerArguments, std::string> ThumbnailerArguments::parse(std::span<const std::string_view> arguments)
{
    ThumbnailerArguments parsed;
    if (arguments.size() == 4 && arguments[0] == "-s") {
        parsed.size = parseSize(arguments[1]);
        if (!parsed.size) {
            return "the size must be a whole number from 1 to " + std::to_string(maximumSize) + ", not \"" +
                   std::string(arguments[1]) + "\"";
        }
        arguments = arguments.subspan(2);
    }
    if (arguments.size() != 2) {
        return std::string("expected an input file and an output file");
    }
    for (const std::string_view path : arguments) {
        if (path.empty()) {
            return std::string("a file path is empty");
        }
        // Only "-s" is an option; anything else that looks like one is a mistake, not a file.
        if (path.front() == '-') {
            return "unknown option \"" + std::string(path) + "\"";
        }
    }
    parsed.input = std::filesystem::path(arguments[0]);
    parsed.output = std::filesystem::path(arguments[1]);
    return parsed;
}

QSize ThumbnailerArguments::pictureSize() const
{
    const QSize canvas = GcodePreviewRenderer::canvasSize;
    if (!size) {
        return canvas;
    }
    const int longer = std::max(canvas.width(), canvas.height());
    const auto scaled = [&](int side) {
        return std::max(1, static_cast<int>(std::lround(double(side) * *size / longer)));
    };
    return {scaled(canvas.width()), scaled(canvas.height())};
}

std::string_view thumbnailerUsage() { return "usage: stratavue-thumbnailer [-s SIZE] INPUT OUTPUT"; }

} // namespace stratavue
