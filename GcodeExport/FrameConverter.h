#pragma once

#include "GcodeExport/FFmpegHandles.h"
#include "GcodeExport/PixelSize.h"

#include <QImage>

#include <optional>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

namespace stratavue {

// Turns rendered frames (any QImage) into pictures of an encoder's size and pixel format, scaled
// with bicubic filtering; the converter is made again only when the frame size changes.
class FrameConverter {
public:
    // With `bt709`, the picture is written in the BT.709 limited range that HD video players assume.
    FrameConverter(PixelSize outputSize, AVPixelFormat outputFormat, bool bt709);

    // Writes the frame into `target`, which must be writable and of the output's size and format.
    // None on success; otherwise FFmpeg's error code, 0 when it gave none.
    std::optional<int> convert(const QImage& frame, AVFrame& target);

private:
    SwsContext* scalerFor(PixelSize source);
    AVFrame* sourceFrom(const QImage& image);

    PixelSize outputSize_;
    AVPixelFormat outputFormat_;
    bool bt709_;
    ScaleContextHandle scaler_;
    PixelSize scalerSource_;
    FrameHandle source_;
};

} // namespace stratavue
