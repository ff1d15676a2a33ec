/*
 * Encodes frames with an FFmpeg encoder and muxes the packets into a hidden file, which reaches
 * its destination only when finish() commits it. The muxer writes through an I/O context whose
 * callbacks end in the Sink's file writer, so a write error comes back to FFmpeg as a code while
 * its cause waits in the Sink. Once the constructor has written the header, failures go through
 * fail(), which reads that cause, discards everything and throws. A null format_ marks an output
 * that is closed, be it finished, cancelled or failed.
 */
#include "GcodeExport/MediaFileOutput.h"

#include "GcodeCore/WholeFileWriter.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/FFmpegLog.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <system_error>

namespace stratavue {

// FFmpeg keeps this object's address as the callbacks' opaque pointer, so it lives on the heap,
// stays put and outlives io_.
struct MediaFileOutput::Sink {
    WholeFileWriter file;
    std::optional<FileWriteError> failure;

    // FFmpeg's I/O callbacks return its error codes; the cause stays here for the exception.
    int failed(const FileWriteError& error)
    {
        // The first failure is kept: FFmpeg may call back again after an error, and a later one
        // would hide the cause.
        if (!failure)
            failure = error;
        return AVERROR(error.systemError());
    }
};

namespace {

constexpr int ioBufferSize = 64 * 1024;

// FFmpeg 6.1 made the written bytes const.
#if LIBAVFORMAT_VERSION_MAJOR < 61
using WrittenBytes = std::uint8_t*;
#else
using WrittenBytes = const std::uint8_t*;
#endif

// A C++ exception must not unwind through FFmpeg's C frames, so the error is stored and returned
// as a code.
int writeToFile(void* opaque, WrittenBytes bytes, int count)
{
    auto* sink = static_cast<MediaFileOutput::Sink*>(opaque);
    try {
        sink->file.write(std::as_bytes(std::span(bytes, static_cast<std::size_t>(count))));
    } catch (const FileWriteError& error) {
        return sink->failed(error);
    }
    return count;
}

// Lets a muxer go back and patch what it wrote earlier, such as a box size in MP4. With 1000 bytes
// written and the position at 400, SEEK_CUR with -100 goes to 300 and SEEK_END with -100 to 900.
std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence)
{
    auto* sink = static_cast<MediaFileOutput::Sink*>(opaque);
    const auto size = static_cast<std::int64_t>(sink->file.size());
    // A query for the size, which must leave the position alone.
    if ((whence & AVSEEK_SIZE) != 0)
        return size;
    std::int64_t target = -1;
    // AVSEEK_FORCE may be combined with the origin; left in, it would send a valid seek to the
    // default case.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<std::int64_t>(sink->file.position()) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Checked before the cast to unsigned, which would turn -1 into a huge offset.
    if (target < 0)
        return AVERROR(EINVAL);
    try {
        sink->file.seek(static_cast<std::uint64_t>(target));
    } catch (const FileWriteError& error) {
        return sink->failed(error);
    }
    return target;
}

[[noreturn]] void setupFailed(std::string detail)
{
    throw ExportError(ExportError::Code::writerSetupFailed, std::move(detail));
}

// FFmpeg copies the strings, so entries need not outlive the call. A repeated key keeps its last
// value, and an empty list gives a null dictionary, which FFmpeg takes as no options.
DictionaryHandle dictionary(const std::vector<std::pair<std::string, std::string>>& entries)
{
    AVDictionary* result = nullptr;
    for (const auto& [key, value] : entries) {
        if (av_dict_set(&result, key.c_str(), value.c_str(), 0) < 0) {
            av_dict_free(&result);
            setupFailed("input");
        }
    }
    return DictionaryHandle(result);
}

} // namespace

// If this throws, the destructor does not run. The members then go in reverse order of
// declaration, which frees format_ before io_ and io_ before sink_, so that order in the class
// matters.
MediaFileOutput::MediaFileOutput(std::filesystem::path destination, const MediaStreamSetup& setup)
    : destination_(std::move(destination))
{
    routeFFmpegLog();
    // FFmpeg's I/O context buffers; each of its writes goes straight to the file, so a failure shows at once.
    try {
        sink_.reset(new Sink{WholeFileWriter(destination_), std::nullopt});
    } catch (const FileWriteError& error) {
        throw ExportError(ExportError::Code::writerSetupFailed, error);
    }

    // Must come from FFmpeg's allocator, as libavformat may free the buffer and put another in its
    // place.
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    if (buffer == nullptr)
        setupFailed(ffmpegErrorText(AVERROR(ENOMEM), "start"));
    io_.reset(avio_alloc_context(buffer, ioBufferSize, 1, sink_.get(), nullptr, writeToFile, seekInFile));
    if (io_ == nullptr) {
        av_free(buffer);
        setupFailed(ffmpegErrorText(AVERROR(ENOMEM), "start"));
    }

    AVFormatContext* format = nullptr;
    if (const int error = avformat_alloc_output_context2(&format, nullptr, setup.muxer.c_str(), nullptr); error < 0)
        setupFailed(ffmpegErrorText(error, "format"));
    format_.reset(format);
    format_->pb = io_.get();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVCodec* codec = avcodec_find_encoder_by_name(setup.encoder.c_str());
    if (codec == nullptr || setup.frameRate < 1)
        setupFailed("input");
    encoder_.reset(avcodec_alloc_context3(codec));
    packet_.reset(av_packet_alloc());
    if (encoder_ == nullptr || packet_ == nullptr)
        setupFailed("input");
    encoder_->width = static_cast<int>(setup.size.width);
    encoder_->height = static_cast<int>(setup.size.height);
    encoder_->pix_fmt = setup.pixelFormat;
    // One tick is one frame: at 30 frames per second, frame 45 is shown at 45/30 = 1.5 seconds.
    encoder_->time_base = AVRational{1, setup.frameRate};
    encoder_->framerate = AVRational{setup.frameRate, 1};
    encoder_->sample_aspect_ratio = AVRational{1, 1};
    encoder_->bit_rate = setup.bitRate;
    // Let FFmpeg choose the number of encoding threads.
    encoder_->thread_count = 0;
    // Such containers keep the codec's setup data in their header instead of in the packets. The
    // encoder has to know before it opens, because it prepares that data then.
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Runs after the settings above, so it can override them, and before the encoder opens and
    // reads them.
    if (setup.configure)
        setup.configure(*encoder_);
    auto encoderOptions = dictionary(setup.encoderOptions);
    // avcodec_open2() frees the dictionary it is given and leaves one with the unused entries in
    // its place, so the handle lets go first and takes back what remains.
    AVDictionary* options = encoderOptions.release();
    const int openResult = avcodec_open2(encoder_.get(), codec, &options);
    encoderOptions.reset(options);
    if (openResult < 0)
        setupFailed("input");

    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (stream_ == nullptr || avcodec_parameters_from_context(stream_->codecpar, encoder_.get()) < 0)
        setupFailed("input");
    // Only a wish: writing the header may change the stream's time base, hence the rescaling in
    // writeAvailablePackets().
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;
    // Set after the parameters are copied, which would overwrite it.
    stream_->codecpar->codec_tag = setup.codecTag;

    auto muxerOptions = dictionary(setup.muxerOptions);
    options = muxerOptions.release();
    const int headerResult = avformat_write_header(format_.get(), &options);
    muxerOptions.reset(options);
    if (headerResult < 0 && sink_->failure)
        throw ExportError(ExportError::Code::writerSetupFailed, *sink_->failure);
    if (headerResult < 0)
        setupFailed(ffmpegErrorText(headerResult, "start"));
    // Only now may a trailer be written; FFmpeg requires a successful header first.
    trailerPending_ = true;
}

MediaFileOutput::~MediaFileOutput()
{
    if (!finished_)
        discard();
}

void MediaFileOutput::encode(const AVFrame& frame)
{
    if (format_ == nullptr)
        fail(0, "append");
    if (const int error = avcodec_send_frame(encoder_.get(), &frame); error < 0)
        fail(error, "append");
    // Draining after each frame keeps the encoder from refusing the next one with EAGAIN. It may
    // give no packet yet, as encoders can hold frames back.
    writeAvailablePackets("append");
}

void MediaFileOutput::setMuxerOption(const std::string& name, std::int64_t value, const std::string& fallback)
{
    if (format_ == nullptr)
        fail(0, fallback);
    if (const int error = av_opt_set_int(format_->priv_data, name.c_str(), value, 0); error < 0)
        fail(error, fallback);
}

std::filesystem::path MediaFileOutput::finish(const std::string& fallback)
{
    if (format_ == nullptr)
        fail(0, fallback);
    // A null frame tells the encoder that the input has ended, so it releases the packets it held
    // back.
    if (const int error = avcodec_send_frame(encoder_.get(), nullptr); error < 0)
        fail(error, fallback);
    writeAvailablePackets(fallback);
    // Cleared before the call, so that a failing trailer is not written a second time by
    // discard().
    trailerPending_ = false;
    if (const int error = av_write_trailer(format_.get()); error < 0)
        fail(error, fallback);
    // avio_flush() returns nothing; an error shows only in the context. The flush must precede
    // commit(), or buffered bytes would be missing from the file.
    avio_flush(io_.get());
    if (io_->error < 0)
        fail(io_->error, fallback);
    try {
        sink_->file.commit();
    } catch (const FileWriteError& error) {
        // Recorded in the sink because fail() looks there for the cause.
        sink_->failed(error);
        fail(0, fallback);
    }
    finished_ = true;
    discard();
    return destination_;
}

void MediaFileOutput::cancel() noexcept
{
    if (finished_) {
        std::error_code ignored;
        std::filesystem::remove(destination_, ignored);
        // A repeated cancel() must not remove a file that has since been put at the same path.
        finished_ = false;
    }
    discard();
}

void MediaFileOutput::writeAvailablePackets(const std::string& fallback)
{
    while (true) {
        const int received = avcodec_receive_packet(encoder_.get(), packet_.get());
        // EAGAIN means the encoder wants another frame, EOF that it is drained after finish() sent
        // the null frame.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0)
            fail(received, fallback);
        // Converts ticks to the muxer's time base: 45 in 1/30 becomes 23040 in 1/15360, both 1.5
        // seconds.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // Takes the packet's data and leaves it empty for the next one.
        if (const int error = av_interleaved_write_frame(format_.get(), packet_.get()); error < 0)
            fail(error, fallback);
    }
}

void MediaFileOutput::fail(int error, const std::string& fallback)
{
    // Copied before discard() destroys the sink. The file's own cause takes precedence over
    // FFmpeg's text.
    std::optional<FileWriteError> fileFailure = sink_ != nullptr ? sink_->failure : std::nullopt;
    const std::string detail = error < 0 ? ffmpegErrorText(error, fallback) : fallback;
    discard();
    if (fileFailure)
        throw ExportError(ExportError::Code::writerFailed, *fileFailure);
    throw ExportError(ExportError::Code::writerFailed, detail);
}

void MediaFileOutput::discard() noexcept
{
    // Some muxers (GIF) free what they hold only when they write their trailer; it goes into the
    // file that is thrown away.
    if (trailerPending_) {
        trailerPending_ = false;
        av_write_trailer(format_.get());
    }
    // The muxer and encoder go first: they hold the I/O context, which writes into the file.
    stream_ = nullptr;
    packet_.reset();
    encoder_.reset();
    format_.reset();
    io_.reset();
    // An uncommitted writer removes its hidden file when it is destroyed.
    sink_.reset();
}

} // namespace stratavue
