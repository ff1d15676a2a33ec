#pragma once

#include <QImage>

#include <filesystem>
#include <stop_token>

namespace stratavue {

// Receives the frames of a timelapse one after another and writes them into one file. A sink serves
// one file: frames are appended, then exactly one of finish() or cancel() ends it. Nothing appears
// at the destination before finish() succeeds, and a failed or cancelled sink leaves whatever stood
// there before as it was. A sink is used by one thread at a time.
class FrameSink {
public:
    FrameSink() = default;
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;
    // A sink dropped without a successful finish() cancels.
    virtual ~FrameSink() = default;

    // Encodes the next frame (any size or format; it is converted to the output's). Throws
    // Cancelled when stop was requested, ExportError when the frame cannot be written.
    virtual void append(const QImage& frame, std::stop_token stop) = 0;
    // Completes the file and moves it to the destination, which it returns. Throws ExportError:
    // noFrames when nothing was appended, writerFailed when the file cannot be completed; either
    // way no file is left.
    virtual std::filesystem::path finish() = 0;
    // Abandons the output; after a successful finish() it removes the finished file. Harmless when
    // repeated.
    virtual void cancel() noexcept = 0;
};

} // namespace stratavue
