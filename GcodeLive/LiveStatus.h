#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// What a printer reports about its current job. The constructor keeps every field within its
// range, so any two statuses compare reliably: progress within 0...1, no negative byte counts.
class LiveStatus {
public:
    enum class State { idle, printing, paused, complete, error };

    // Longer than any path a printer's file system holds: whatever lies beyond is no file name.
    static constexpr qsizetype maximumFileNameLength = 4096;

    // An idle printer that reports nothing else.
    LiveStatus() = default;
    // A finite progress is clamped to 0...1 and any other becomes 0; a negative byte position or
    // file size becomes 0; absent values stay absent. Of a file name longer than
    // maximumFileNameLength only its end is kept, where its base name is.
    LiveStatus(State state, std::optional<QString> fileName, std::optional<double> progress,
               std::optional<std::int64_t> bytePosition, std::optional<std::int64_t> fileSize);

    State state() const { return state_; }
    // The file the printer reports; it may carry a directory path.
    const std::optional<QString>& fileName() const { return fileName_; }
    // The fraction of the job done.
    std::optional<double> progress() const { return progress_; }
    // How far into the printed G-code file the printer has read, in bytes.
    std::optional<std::int64_t> bytePosition() const { return bytePosition_; }
    std::optional<std::int64_t> fileSize() const { return fileSize_; }

    bool operator==(const LiveStatus&) const = default;

private:
    State state_ = State::idle;
    std::optional<QString> fileName_;
    std::optional<double> progress_;
    std::optional<std::int64_t> bytePosition_;
    std::optional<std::int64_t> fileSize_;
};

std::string_view toString(LiveStatus::State state);
// Accepts exactly "idle", "printing", "paused", "complete" and "error", letter case included.
std::optional<LiveStatus::State> liveStateFromString(std::string_view text);

} // namespace stratavue
