/*
 * Turns the command line, without the program's name, into either checked arguments or a message
 * saying what is wrong. The optional size is taken first, then what remains must be two paths; the
 * disk is not touched, so a missing input file passes here. The picture's size is worked out
 * afterwards from the checked size, or is the renderer's canvas when none was given.
 */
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
    // The number must fill the whole text: "12x" stops before the end, and a value too large for
    // int sets the error.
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
    if (!arguments.empty() && arguments[0] == "-s") {
        if (arguments.size() != 4) {
            return std::string("expected a size, an input file and an output file");
        }
        parsed.size = parseSize(arguments[1]);
        if (!parsed.size) {
            return "the size must be a whole number from 1 to " + std::to_string(maximumSize) + ", not \"" +
                   std::string(arguments[1]) + "\"";
        }
        arguments = arguments.subspan(2);
    }
    // Checked before the count, so that a mistyped option is named rather than reported as a wrong
    // number of files.
    for (const std::string_view path : arguments) {
        // Only "-s" is an option; anything else that looks like one is a mistake, not a file.
        if (!path.empty() && path.front() == '-') {
            return "unknown option \"" + std::string(path) + "\"";
        }
    }
    if (arguments.size() != 2) {
        return std::string("expected an input file and an output file");
    }
    if (arguments[0].empty() || arguments[1].empty()) {
        return std::string("a file path is empty");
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
        // The longer side becomes exactly the size asked for: with a 400 by 200 canvas, size 5
        // gives 5 by 3 (2.5 rounds up). The floor of 1 keeps a narrow side from vanishing.
        return std::max(1, static_cast<int>(std::lround(double(side) * *size / longer)));
    };
    return {scaled(canvas.width()), scaled(canvas.height())};
}

std::string_view thumbnailerUsage() { return "usage: stratavue-thumbnailer [-s SIZE] INPUT OUTPUT"; }

} // namespace stratavue
