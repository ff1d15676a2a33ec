#pragma once

#include "GcodeExport/FFmpegHandles.h"
#include "GcodeExport/PixelSize.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace stratavue {

// The one encoded stream of a MediaFileOutput.
struct MediaStreamSetup {
    // FFmpeg's names of the container ("mp4", "gif") and of the encoder ("libx264", "gif").
    std::string muxer;
    std::string encoder;
    PixelSize size;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    // Frames per second; frame i is given the presentation time i in the time base 1 / frameRate.
    int frameRate = 0;
    // Bits per second; 0 leaves it to the encoder.
    std::int64_t bitRate = 0;
    // The stream's four-character code in the container; 0 lets the muxer choose.
    std::uint32_t codecTag = 0;
    std::vector<std::pair<std::string, std::string>> encoderOptions;
    std::vector<std::pair<std::string, std::string>> muxerOptions;
    // Sets what else the encoder needs before it opens (colour tags…).
    std::function<void(AVCodecContext&)> configure;
};

// One stream encoded and muxed into a file written whole (WholeFileWriter): it stays hidden beside
// its destination until finish() syncs it and moves it over the destination in one step. Any
// failure discards the hidden file, so an earlier file at the destination is never harmed by a
// failed export, and a failure to write carries its cause. One thread at a time.
class MediaFileOutput final {
public:
    // Opens the hidden file, the muxer and the encoder, and writes the container's header. Throws
    // ExportError writerSetupFailed: the file's cause or FFmpeg's description when the file or the muxer
    // cannot be made, "input" when the encoder or its stream cannot, FFmpeg's description or "start"
    // when the header cannot be written.
    MediaFileOutput(std::filesystem::path destination, const MediaStreamSetup& setup);
    MediaFileOutput(const MediaFileOutput&) = delete;
    MediaFileOutput& operator=(const MediaFileOutput&) = delete;
    ~MediaFileOutput();

    const AVCodecContext& encoder() const { return *encoder_; }
    // Until finish(), cancel() or a failure.
    bool isOpen() const { return format_ != nullptr; }
    // Encodes one frame and writes the packets the encoder gives back. Throws ExportError
    // writerFailed with the failure's description, else "append"; the output is then discarded.
    void encode(const AVFrame& frame);
    // Sets an option of the muxer that it reads when it completes the file. Throws like finish().
    void setMuxerOption(const std::string& name, std::int64_t value, const std::string& fallback);
    // Drains the encoder, completes the container and moves the file over the destination. Throws
    // ExportError writerFailed with the failure's description, else fallback; the output is then
    // discarded.
    std::filesystem::path finish(const std::string& fallback);
    // Before finish(): discards the hidden file. After it: removes the finished file.
    void cancel() noexcept;
    // Discards an unfinished output and throws ExportError writerFailed with the file's cause, else
    // FFmpeg's description of error (none when 0), else fallback. A finished file is left alone.
    [[noreturn]] void fail(int error, const std::string& fallback);

    // The hidden file and the first failure met while FFmpeg wrote into it.
    struct Sink;

private:
    void writeAvailablePackets(const std::string& fallback);
    void discard() noexcept;

    std::filesystem::path destination_;
    bool finished_ = false;
    bool trailerPending_ = false;
    std::unique_ptr<Sink> sink_;
    IOContextHandle io_;
    OutputFormatContextHandle format_;
    CodecContextHandle encoder_;
    PacketHandle packet_;
    AVStream* stream_ = nullptr;
};

} // namespace stratavue
