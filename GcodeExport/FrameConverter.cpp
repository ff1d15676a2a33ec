#include "GcodeExport/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace stratavue {

FrameConverter::FrameConverter(PixelSize outputSize, AVPixelFormat outputFormat, bool bt709)
    : outputSize_(outputSize), outputFormat_(outputFormat), bt709_(bt709)
{}

std::optional<int> FrameConverter::convert(const QImage& frame, AVFrame& target)
{
    const QImage image = frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
    SwsContext* scaler = scalerFor({image.width(), image.height()});
    if (scaler == nullptr)
        return 0;
    // libswscale reads four plane pointers and four strides whatever the format: the unused ones are null.
    const std::uint8_t* const source[4] = {image.constBits(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (const int rows = sws_scale(scaler, source, sourceStride, 0, image.height(), target.data, target.linesize);
        rows <= 0)
        return rows;
    return std::nullopt;
}

SwsContext* FrameConverter::scalerFor(PixelSize source)
{
    if (scaler_ != nullptr && scalerSource_ == source)
        return scaler_.get();
    scaler_.reset(sws_getContext(static_cast<int>(source.width), static_cast<int>(source.height), AV_PIX_FMT_0RGB32,
                                 static_cast<int>(outputSize_.width), static_cast<int>(outputSize_.height),
                                 outputFormat_, SWS_BICUBIC, nullptr, nullptr, nullptr));
    scalerSource_ = source;
    if (scaler_ == nullptr || !bt709_)
        return scaler_.get();
    const int* fullRangeRgb = sws_getCoefficients(SWS_CS_DEFAULT);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    if (sws_setColorspaceDetails(scaler_.get(), fullRangeRgb, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0)
        scaler_.reset();
    return scaler_.get();
}

} // namespace stratavue
