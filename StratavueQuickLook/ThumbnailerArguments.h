#pragma once

#include <QSize>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace stratavue {

// The command line of the thumbnailer: "[-s SIZE] INPUT OUTPUT", nothing else. The paths are
// taken byte for byte as the caller gave them.
struct ThumbnailerArguments {
    // The largest picture side accepted; file managers ask for 1024 at most.
    static constexpr int maximumSize = 4096;

    std::filesystem::path input;
    std::filesystem::path output;
    std::optional<int> size; // the longer side of the picture, in pixels

    bool operator==(const ThumbnailerArguments&) const = default;

    // The arguments after the program's name; a one-line reason when they are not of the form.
    static std::variant<ThumbnailerArguments, std::string> parse(std::span<const std::string_view> arguments);

    // The picture's size: the whole canvas without SIZE, else the canvas scaled so that its
    // longer side is SIZE, its aspect kept.
    QSize pictureSize() const;
};

// "usage: stratavue-thumbnailer [-s SIZE] INPUT OUTPUT"
std::string_view thumbnailerUsage();

} // namespace stratavue
