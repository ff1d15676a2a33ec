#include "GcodeExport/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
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
    const AVFrame* source = scaler != nullptr ? sourceFrom(image) : nullptr;
    if (source == nullptr)
        return 0;
    // Both frames hold libswscale's four plane pointers and strides (and more), the unused ones null.
    if (const int rows =
            sws_scale(scaler, source->data, source->linesize, 0, image.height(), target.data, target.linesize);
        rows <= 0)
        return rows;
    return std::nullopt;
}

// The picture copied into a frame of FFmpeg's own layout, kept for the next picture of the same size:
// libswscale's vector code reads rows in whole blocks, past a row's last pixel, which FFmpeg's buffers
// leave room for and a QImage does not.
AVFrame* FrameConverter::sourceFrom(const QImage& image)
{
    if (source_ == nullptr || source_->width != image.width() || source_->height != image.height()) {
        source_.reset(av_frame_alloc());
        if (source_ == nullptr)
            return nullptr;
        source_->format = AV_PIX_FMT_0RGB32;
        source_->width = image.width();
        source_->height = image.height();
        if (av_frame_get_buffer(source_.get(), 0) < 0) {
            source_.reset();
            return nullptr;
        }
    }
    av_image_copy_plane(source_->data[0], source_->linesize[0], image.constBits(),
                        static_cast<int>(image.bytesPerLine()), image.width() * 4, image.height());
    return source_.get();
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
