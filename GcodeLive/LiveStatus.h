#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// What a printer reports about its current job. The constructor keeps every field within its
// range, so any two statuses compare reliably: progress within 0...1, no negative byte counts.
class LiveStatus {
public:
    // cancelled: the job was stopped by the user; firmwareStarting: the firmware is starting
    // (Klipper connecting to its micro-controller); firmwareStopped: the firmware itself is not
    // running (Klipper shut down or in error), whatever its job reports.
    enum class State { idle, printing, paused, complete, error, cancelled, firmwareStopped, firmwareStarting };

    // Longer than any path a printer's file system holds: whatever lies beyond is no file name.
    static constexpr qsizetype maximumFileNameLength = 4096;
    // A printer's message is a sentence or two: what lies beyond is no message worth keeping.
    static constexpr qsizetype maximumMessageLength = 1024;

    // An idle printer that reports nothing else.
    LiveStatus() = default;
    // A finite progress is clamped to 0...1 and any other becomes 0; a negative byte position or
    // file size becomes 0; absent values stay absent. Of a file name longer than
    // maximumFileNameLength only its end is kept, where its base name is; of a message longer
    // than maximumMessageLength only its start.
    LiveStatus(State state, std::optional<QString> fileName, std::optional<double> progress,
               std::optional<std::int64_t> bytePosition, std::optional<std::int64_t> fileSize,
               std::optional<QString> message = std::nullopt);
    // The same status, with the members of the reply that could not be read named.
    [[nodiscard]] LiveStatus withUnreadMembers(QStringList members) const;

    State state() const { return state_; }
    // The file the printer reports; it may carry a directory path.
    const std::optional<QString>& fileName() const { return fileName_; }
    // The fraction of the job done.
    std::optional<double> progress() const { return progress_; }
    // How far into the printed G-code file the printer has read, in bytes.
    std::optional<std::int64_t> bytePosition() const { return bytePosition_; }
    std::optional<std::int64_t> fileSize() const { return fileSize_; }
    // What the printer says of its state (an error's text, why the firmware stopped); none when
    // it says nothing.
    const std::optional<QString>& message() const { return message_; }
    // The members of the reply that were there but could not be read (a value of another type, a
    // number beyond any range, a text with bytes that are no UTF-8): the rest of the status stands.
    const QStringList& unreadMembers() const { return unreadMembers_; }
    // Whether the file name held bytes that are no UTF-8 (shown as U+FFFD): it names no file exactly.
    bool fileNameUnread() const { return fileName_ && fileName_->contains(QChar::ReplacementCharacter); }

    bool operator==(const LiveStatus&) const = default;

private:
    State state_ = State::idle;
    std::optional<QString> fileName_;
    std::optional<double> progress_;
    std::optional<std::int64_t> bytePosition_;
    std::optional<std::int64_t> fileSize_;
    std::optional<QString> message_;
    QStringList unreadMembers_;
};

std::string_view toString(LiveStatus::State state);
// Accepts exactly the texts of toString ("idle", "printing", "paused", "complete", "error",
// "cancelled", "firmwareStopped", "firmwareStarting"), letter case included.
std::optional<LiveStatus::State> liveStateFromString(std::string_view text);

} // namespace stratavue
