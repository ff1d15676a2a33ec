#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stratavue::test {

// What libavformat and libavcodec read back from a written video or GIF.
struct ReadMedia {
    std::string codecName;
    int width = 0;
    int height = 0;
    std::uint32_t codecTag = 0;
    int colourSpace = 0;
    // Each decoded frame's presentation time in seconds, in display order.
    std::vector<double> presentationTimes;
    // The colour at the centre of each decoded frame.
    std::vector<QColor> centreColours;
    // The last frame in display order.
    QImage lastFrame;
};

// Decodes every frame of the file's video stream; a failure is a test failure and gives no value.
std::optional<ReadMedia> readMedia(const std::filesystem::path& path);

// What the bytes of a GIF say about its animation.
struct GifStructure {
    std::optional<int> loopCount;
    // The delay of each image, in hundredths of a second, from its Graphic Control Extension.
    std::vector<int> delays;
    int imageCount = 0;
};

// Walks the GIF's blocks; a malformed file is a test failure and gives no value.
std::optional<GifStructure> readGifStructure(const std::filesystem::path& path);

} // namespace stratavue::test
