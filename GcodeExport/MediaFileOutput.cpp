#include "GcodeExport/MediaFileOutput.h"

#include "GcodeExport/ExportError.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace stratavue {

namespace {

constexpr int ioBufferSize = 64 * 1024;

// FFmpeg 6.1 made the written bytes const.
#if LIBAVFORMAT_VERSION_MAJOR < 61
using WrittenBytes = std::uint8_t*;
#else
using WrittenBytes = const std::uint8_t*;
#endif

int writeToFile(void* opaque, WrittenBytes bytes, int count)
{
    auto* file = static_cast<QSaveFile*>(opaque);
    // A short write is retried, so that a lasting failure leaves its reason in the file's error.
    const auto* data = reinterpret_cast<const char*>(bytes);
    for (qint64 written = 0; written < count;) {
        const qint64 now = file->write(data + written, count - written);
        if (now <= 0)
            return AVERROR(EIO);
        written += now;
    }
    return count;
}

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence)
{
    auto* file = static_cast<QSaveFile*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0)
        return file->size();
    std::int64_t target = -1;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = file->pos() + offset;
        break;
    case SEEK_END:
        target = file->size() + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || !file->seek(target))
        return AVERROR(EIO);
    return target;
}

[[noreturn]] void setupFailed(std::string detail)
{
    throw ExportError(ExportError::Code::writerSetupFailed, std::move(detail));
}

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

MediaFileOutput::MediaFileOutput(std::filesystem::path destination, const MediaStreamSetup& setup)
    : destination_(std::move(destination))
{
    // QSaveFile writes to a new, exclusively created file beside the destination and renames it
    // over the destination only on commit.
    // Unbuffered: FFmpeg's I/O context buffers already, and every failed write shows at once.
    file_ = std::make_unique<QSaveFile>(QString::fromStdString(destination_.string()));
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        setupFailed(file_->errorString().toStdString());

    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    if (buffer == nullptr)
        setupFailed(ffmpegErrorText(AVERROR(ENOMEM), "start"));
    io_.reset(avio_alloc_context(buffer, ioBufferSize, 1, file_.get(), nullptr, writeToFile, seekInFile));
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
    encoder_->time_base = AVRational{1, setup.frameRate};
    encoder_->framerate = AVRational{setup.frameRate, 1};
    encoder_->sample_aspect_ratio = AVRational{1, 1};
    encoder_->bit_rate = setup.bitRate;
    // Let FFmpeg choose the number of encoding threads.
    encoder_->thread_count = 0;
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (setup.configure)
        setup.configure(*encoder_);
    auto encoderOptions = dictionary(setup.encoderOptions);
    AVDictionary* options = encoderOptions.release();
    const int openResult = avcodec_open2(encoder_.get(), codec, &options);
    encoderOptions.reset(options);
    if (openResult < 0)
        setupFailed("input");

    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (stream_ == nullptr || avcodec_parameters_from_context(stream_->codecpar, encoder_.get()) < 0)
        setupFailed("input");
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;
    stream_->codecpar->codec_tag = setup.codecTag;

    auto muxerOptions = dictionary(setup.muxerOptions);
    options = muxerOptions.release();
    const int headerResult = avformat_write_header(format_.get(), &options);
    muxerOptions.reset(options);
    if (headerResult < 0)
        setupFailed(ffmpegErrorText(headerResult, "start"));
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
    if (const int error = avcodec_send_frame(encoder_.get(), nullptr); error < 0)
        fail(error, fallback);
    writeAvailablePackets(fallback);
    trailerPending_ = false;
    if (const int error = av_write_trailer(format_.get()); error < 0)
        fail(error, fallback);
    avio_flush(io_.get());
    if (io_->error < 0)
        fail(io_->error, fallback);
    // commit() does not report a failure of the last flush itself.
    if (!file_->flush() || file_->error() != QFileDevice::NoError || !file_->commit())
        fail(0, fallback);
    finished_ = true;
    discard();
    return destination_;
}

void MediaFileOutput::cancel() noexcept
{
    if (finished_) {
        std::error_code ignored;
        std::filesystem::remove(destination_, ignored);
        finished_ = false;
    }
    discard();
}

void MediaFileOutput::writeAvailablePackets(const std::string& fallback)
{
    while (true) {
        const int received = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0)
            fail(received, fallback);
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // Takes the packet's data and leaves it empty for the next one.
        if (const int error = av_interleaved_write_frame(format_.get(), packet_.get()); error < 0)
            fail(error, fallback);
    }
}

void MediaFileOutput::fail(int error, const std::string& fallback)
{
    std::string detail = fallback;
    if (file_ != nullptr && file_->error() != QFileDevice::NoError)
        detail = file_->errorString().toStdString();
    else if (error < 0)
        detail = ffmpegErrorText(error, fallback);
    discard();
    throw ExportError(ExportError::Code::writerFailed, std::move(detail));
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
    // An uncommitted QSaveFile removes its hidden file when it is destroyed.
    file_.reset();
}

} // namespace stratavue
