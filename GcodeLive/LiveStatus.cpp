/*
 * Brings the raw values of a printer's report into range and converts job states to and from text.
 * The constructor passes each value through a helper, so the getters and the comparison need no
 * checks of their own. The list of unread members is added afterwards on a copy, and the state
 * texts are matched by searching a table of states.
 */
#include "GcodeLive/LiveStatus.h"

#include <array>
#include <cmath>
#include <utility>

namespace stratavue {

namespace {

// liveStateFromString searches this list, so a new state must be added here as well as to
// toString, or its text is not recognised.
constexpr std::array allStates{LiveStatus::State::idle,
                               LiveStatus::State::printing,
                               LiveStatus::State::paused,
                               LiveStatus::State::complete,
                               LiveStatus::State::error,
                               LiveStatus::State::cancelled,
                               LiveStatus::State::firmwareStopped,
                               LiveStatus::State::firmwareStarting};

std::optional<double> clampedProgress(std::optional<double> progress)
{
    if (!progress) {
        return std::nullopt;
    }
    const double value = *progress;
    // NaN fails every ordered comparison and would slip through both range tests, and a status
    // holding it would not equal itself. Positive infinity also ends here, as 0 and not 1.
    if (!std::isfinite(value) || value <= 0.0) {
        return 0.0; // also turns -0.0 into 0, so that equal statuses compare equal
    }
    return value > 1.0 ? 1.0 : value;
}

std::optional<std::int64_t> nonNegative(std::optional<std::int64_t> count)
{
    if (count && *count < 0) {
        return 0;
    }
    return count;
}

std::optional<QString> cappedFileName(std::optional<QString> name)
{
    if (!name || name->size() <= LiveStatus::maximumFileNameLength) {
        return name;
    }
    // A name of 5000 UTF-16 units starts at 5000 - 4096 = 904. If unit 904 is the second half of a
    // surrogate pair, the start moves to 905 and 4095 units remain.
    qsizetype start = name->size() - LiveStatus::maximumFileNameLength;
    if (name->at(start).isLowSurrogate()) {
        ++start; // never half a character
    }
    return name->mid(start);
}

std::optional<QString> cappedMessage(std::optional<QString> message)
{
    if (!message || message->size() <= LiveStatus::maximumMessageLength) {
        return message;
    }
    // The last unit kept is 1023. If it is the first half of a surrogate pair, its partner at 1024
    // is cut off, so it goes too and 1023 units remain.
    qsizetype end = LiveStatus::maximumMessageLength;
    if (message->at(end - 1).isHighSurrogate()) {
        --end; // never half a character
    }
    return message->left(end);
}

} // namespace

LiveStatus::LiveStatus(State state, std::optional<QString> fileName, std::optional<double> progress,
                       std::optional<std::int64_t> bytePosition, std::optional<std::int64_t> fileSize,
                       std::optional<QString> message)
    : state_(state), fileName_(cappedFileName(std::move(fileName))), progress_(clampedProgress(progress)),
      bytePosition_(nonNegative(bytePosition)), fileSize_(nonNegative(fileSize)),
      message_(cappedMessage(std::move(message)))
{}

LiveStatus LiveStatus::withUnreadMembers(QStringList members) const
{
    LiveStatus status = *this;
    // Replaces any list already there; it does not add to it.
    status.unreadMembers_ = std::move(members);
    return status;
}

std::string_view toString(LiveStatus::State state)
{
    switch (state) {
    case LiveStatus::State::idle:
        return "idle";
    case LiveStatus::State::printing:
        return "printing";
    case LiveStatus::State::paused:
        return "paused";
    case LiveStatus::State::complete:
        return "complete";
    case LiveStatus::State::error:
        return "error";
    case LiveStatus::State::cancelled:
        return "cancelled";
    case LiveStatus::State::firmwareStopped:
        return "firmwareStopped";
    case LiveStatus::State::firmwareStarting:
        return "firmwareStarting";
    }
    return "idle";
}

std::optional<LiveStatus::State> liveStateFromString(std::string_view text)
{
    for (const auto state : allStates) {
        if (toString(state) == text) {
            return state;
        }
    }
    return std::nullopt;
}

} // namespace stratavue
