#include "GcodeExport/VideoWriter.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/FFmpegHandles.h"
#include "GcodeExport/FrameConverter.h"
#include "GcodeExport/MediaFileOutput.h"

#include <algorithm>
#include <limits>

namespace stratavue {

namespace {

// x264 and x265 in 4:2:0 need even sides.
std::int64_t evenSide(std::int64_t side) { return std::max<std::int64_t>(2, side - side % 2); }

MediaStreamSetup videoSetup(const ExportSettings& settings)
{
    MediaStreamSetup setup;
    setup.muxer = "mp4";
    setup.size = VideoWriter::encodedSize(settings.resolution);
    setup.pixelFormat = AV_PIX_FMT_YUV420P;
    setup.frameRate =
        static_cast<int>(std::clamp<std::int64_t>(settings.frameRate, 0, std::numeric_limits<int>::max()));
    setup.bitRate = bitRate(settings.format, settings.resolution);
    if (settings.format == ExportFormat::h264) {
        setup.encoder = "libx264";
        // x264 reports its settings and closing statistics on the standard error through the library's
        // log; keep that to real problems (0 is x264's error level). Failures reach the export's error
        // text through the calls' results, not through this log.
        setup.encoderOptions.emplace_back("x264-params", "log=0");
    } else {
        setup.encoder = "libx265";
        // Players that insist on it (QuickTime among them) open HEVC only under this tag.
        setup.codecTag = MKTAG('h', 'v', 'c', '1');
        // x265 reports its settings on the standard error by itself; keep that to real problems.
        setup.encoderOptions.emplace_back("x265-params", "log-level=error");
    }
    const bool h264 = settings.format == ExportFormat::h264;
    // The frames are sRGB; players take HD video as BT.709, so convert with and tag that matrix.
    setup.configure = [h264](AVCodecContext& encoder) {
        // The x264 wrapper also logs the encoder's settings line itself, as information: move this
        // encoder's information below what the library prints; its warnings and errors still show.
        if (h264)
            encoder.log_level_offset = AV_LOG_VERBOSE - AV_LOG_INFO;
        encoder.color_primaries = AVCOL_PRI_BT709;
        encoder.color_trc = AVCOL_TRC_BT709;
        encoder.colorspace = AVCOL_SPC_BT709;
        encoder.color_range = AVCOL_RANGE_MPEG;
    };
    return setup;
}

} // namespace

struct VideoWriter::State {
    MediaFileOutput output;
    PixelSize size;
    FrameHandle frame;
    FrameConverter converter;

    State(std::filesystem::path destination, const MediaStreamSetup& setup)
        : output(std::move(destination), setup), size(setup.size), frame(av_frame_alloc()),
          converter(setup.size, AV_PIX_FMT_YUV420P, true)
    {
        if (frame == nullptr)
            throw ExportError(ExportError::Code::writerSetupFailed, "input");
        frame->format = setup.pixelFormat;
        frame->width = static_cast<int>(size.width);
        frame->height = static_cast<int>(size.height);
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;
        if (const int error = av_frame_get_buffer(frame.get(), 0); error < 0)
            throw ExportError(ExportError::Code::writerSetupFailed, ffmpegErrorText(error, "input"));
    }
};

VideoWriter::VideoWriter(std::filesystem::path destination, const ExportSettings& settings)
{
    if (settings.format != ExportFormat::h264 && settings.format != ExportFormat::hevc)
        throw ExportError(ExportError::Code::writerSetupFailed, "format");
    state_ = std::make_unique<State>(std::move(destination), videoSetup(settings));
}

VideoWriter::~VideoWriter() = default;

PixelSize VideoWriter::encodedSize(PixelSize resolution)
{
    return {evenSide(resolution.width), evenSide(resolution.height)};
}

PixelSize VideoWriter::frameSize() const { return state_->size; }

void VideoWriter::append(const QImage& frame, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    if (frame.isNull() || !state_->output.isOpen())
        state_->output.fail(0, "append");
    AVFrame& target = *state_->frame;
    // The encoder may still hold the last frame's pictures.
    if (const int error = av_frame_make_writable(&target); error < 0)
        state_->output.fail(error, "append");
    if (const auto error = state_->converter.convert(frame, target))
        state_->output.fail(*error, "append");
    target.pts = frameIndex_;
    state_->output.encode(target);
    ++frameIndex_;
}

std::filesystem::path VideoWriter::finish()
{
    if (frameIndex_ < 1) {
        cancel();
        throw ExportError(ExportError::Code::noFrames);
    }
    return state_->output.finish("finish");
}

void VideoWriter::cancel() noexcept { state_->output.cancel(); }

} // namespace stratavue
