/*
 * Turns appended images into a GIF by passing each through an FFmpeg filter graph that makes a
 * palette and maps the picture to it, then encoding the 8-bit result. The constructor builds the
 * graph between a source and a sink; append converts an image into one reused frame, pushes it in
 * and encodes what comes out. finish marks the end of the input, drains the graph and sets the
 * last delay before it closes the output. The frame count doubles as the next frame's timestamp,
 * so it goes up once for each image that was encoded.
 */
#include "GcodeExport/AnimatedGIFWriter.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/FFmpegHandles.h"
#include "GcodeExport/FrameConverter.h"
#include "GcodeExport/MediaFileOutput.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <limits>
#include <string>

namespace stratavue {

namespace {

// A palette made for each frame alone and used at once, so that nothing has to wait for the end.
constexpr const char* paletteFilters = "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1";

MediaStreamSetup gifSetup(const ExportSettings& settings)
{
    MediaStreamSetup setup;
    setup.muxer = "gif";
    setup.encoder = "gif";
    setup.size = settings.resolution;
    setup.pixelFormat = AV_PIX_FMT_PAL8;
    // Limited before narrowing, so that a large 64-bit rate cannot wrap to a negative int.
    setup.frameRate =
        static_cast<int>(std::clamp<std::int64_t>(settings.frameRate, 0, std::numeric_limits<int>::max()));
    // Repeat without end.
    setup.muxerOptions.emplace_back("loop", "0");
    // The encoder's inter-frame savings compare palette indices; with a palette per frame equal
    // indices can be different colours, and a frame would keep showing the one before.
    setup.encoderOptions.emplace_back("gifflags", "0");
    return setup;
}

[[noreturn]] void setupFailed(int error)
{
    throw ExportError(ExportError::Code::writerSetupFailed, ffmpegErrorText(error, "input"));
}

} // namespace

// The source and sink are plain pointers because the graph owns both filters and frees them with
// itself.
struct AnimatedGIFWriter::State {
    MediaFileOutput output;
    PixelSize size;
    FilterGraphHandle graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    FrameHandle input;
    FrameHandle filtered;
    FrameConverter converter;

    State(std::filesystem::path destination, const MediaStreamSetup& setup)
        : output(std::move(destination), setup), size(setup.size), graph(avfilter_graph_alloc()),
          input(av_frame_alloc()), filtered(av_frame_alloc()), converter(setup.size, AV_PIX_FMT_RGB32, false)
    {
        if (graph == nullptr || input == nullptr || filtered == nullptr)
            setupFailed(AVERROR(ENOMEM));
        // Format and size must be set before av_frame_get_buffer, which computes the planes from
        // them; the 0 lets FFmpeg choose the alignment.
        input->format = AV_PIX_FMT_RGB32;
        input->width = static_cast<int>(size.width);
        input->height = static_cast<int>(size.height);
        if (const int error = av_frame_get_buffer(input.get(), 0); error < 0)
            setupFailed(error);
        buildGraph(setup.frameRate);
    }

    void buildGraph(int frameRate)
    {
        // A time base of 1/frameRate lets the frame number serve directly as the timestamp. At 640
        // by 480 and 30 frames a second, the text contains "video_size=640x480" and
        // "time_base=1/30".
        const std::string sourceArguments = "video_size=" + std::to_string(size.width) + "x" +
                                            std::to_string(size.height) +
                                            ":pix_fmt=" + std::to_string(AV_PIX_FMT_RGB32) + ":time_base=1/" +
                                            std::to_string(frameRate) + ":pixel_aspect=1/1";
        if (const int error = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in",
                                                           sourceArguments.c_str(), nullptr, graph.get());
            error < 0)
            setupFailed(error);
        if (const int error = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                                           nullptr, graph.get());
            error < 0)
            setupFailed(error);
        // Restricting the sink to palette pictures matches the encoder's pixel format.
        // AV_PIX_FMT_NONE ends the list, which must be set before the graph is configured.
        const AVPixelFormat sinkFormats[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
        if (const int error =
                av_opt_set_int_list(sink, "pix_fmts", sinkFormats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
            error < 0)
            setupFailed(error);

        // The graph's open ends: its input takes the source's output, its output feeds the sink.
        FilterInOutHandle graphInput(avfilter_inout_alloc());
        FilterInOutHandle graphOutput(avfilter_inout_alloc());
        if (graphInput == nullptr || graphOutput == nullptr)
            setupFailed(AVERROR(ENOMEM));
        graphInput->name = av_strdup("in");
        graphInput->filter_ctx = source;
        graphOutput->name = av_strdup("out");
        graphOutput->filter_ctx = sink;
        // The parser takes over both lists and leaves in the pointers whatever it did not link.
        // The handles therefore let go first and take the rest back afterwards, before the result
        // is checked, so that a failure frees them too.
        AVFilterInOut* outputs = graphInput.release();
        AVFilterInOut* inputs = graphOutput.release();
        const int parsed = avfilter_graph_parse_ptr(graph.get(), paletteFilters, &inputs, &outputs, nullptr);
        graphInput.reset(outputs);
        graphOutput.reset(inputs);
        if (parsed < 0)
            setupFailed(parsed);
        // Links and formats are settled here, so this has to follow the parsing and come before
        // the first frame.
        if (const int error = avfilter_graph_config(graph.get(), nullptr); error < 0)
            setupFailed(error);
    }

    // Encodes every frame the palette filters have ready.
    void encodeFiltered(const std::string& fallback)
    {
        const AVRational filterTimeBase = av_buffersink_get_time_base(sink);
        while (true) {
            const int received = av_buffersink_get_frame(sink, filtered.get());
            // Both are normal ends of the loop: EAGAIN means the filters want more input, EOF that
            // they are drained after the end was signalled.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            if (received < 0)
                output.fail(received, fallback);
            filtered->pts = av_rescale_q(filtered->pts, filterTimeBase, output.encoder().time_base);
            output.encode(*filtered);
            // The frame is reused for the next picture, so its reference must be dropped first or
            // the buffer would leak.
            av_frame_unref(filtered.get());
        }
    }
};

AnimatedGIFWriter::AnimatedGIFWriter(std::filesystem::path destination, const ExportSettings& settings)
{
    // Checked before the state is made, so a wrong format never gets as far as constructing the
    // output.
    if (settings.format != ExportFormat::gif)
        throw ExportError(ExportError::Code::writerSetupFailed, "format");
    state_ = std::make_unique<State>(std::move(destination), gifSetup(settings));
}

AnimatedGIFWriter::~AnimatedGIFWriter() = default;

void AnimatedGIFWriter::append(const QImage& frame, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    if (!state_->output.isOpen())
        state_->output.fail(0, "append");
    if (frame.isNull())
        return;
    // Making the frame writable gives it a buffer of its own if the filters still share the old
    // one; converting straight into a shared buffer would alter a picture they have yet to use.
    AVFrame& target = *state_->input;
    // The filters may still hold the last frame's picture.
    if (const int error = av_frame_make_writable(&target); error < 0)
        state_->output.fail(error, "append");
    if (const auto error = state_->converter.convert(frame, target))
        state_->output.fail(*error, "append");
    target.pts = frameCount_;
    // KEEP_REF makes the source take its own reference and leaves this frame intact for the next
    // call. Without it the frame would be handed over and come back empty.
    if (const int error = av_buffersrc_add_frame_flags(state_->source, &target, AV_BUFFERSRC_FLAG_KEEP_REF); error < 0)
        state_->output.fail(error, "append");
    state_->encodeFiltered("append");
    // Raised only after encoding, so a null image or one that threw leaves no gap in the
    // timestamps.
    ++frameCount_;
}

std::filesystem::path AnimatedGIFWriter::finish()
{
    if (frameCount_ < 1) {
        cancel();
        throw ExportError(ExportError::Code::noFrames);
    }
    if (!state_->output.isOpen())
        state_->output.fail(0, "finalize");
    // The end of the input lets the filters give up the frames they still hold.
    if (const int error = av_buffersrc_add_frame_flags(state_->source, nullptr, 0); error < 0)
        state_->output.fail(error, "finalize");
    state_->encodeFiltered("finalize");
    // The muxer times each frame up to the next one's start; the last one gets what is left of
    // n / frameRate, so that the whole lasts as long as it should.
    const AVRational frameTime = state_->output.encoder().time_base;
    const AVRational hundredths{1, 100};
    // Subtracting two rounded end times keeps rounding errors from adding up. At 30 frames a
    // second, two frames give 7 − 3 = 4 hundredths for the last one, and three give 10 − 7 = 3.
    const std::int64_t lastDelay =
        av_rescale_q(frameCount_, frameTime, hundredths) - av_rescale_q(frameCount_ - 1, frameTime, hundredths);
    state_->output.setMuxerOption("final_delay", lastDelay, "finalize");
    return state_->output.finish("finalize");
}

void AnimatedGIFWriter::cancel() noexcept { state_->output.cancel(); }

} // namespace stratavue
