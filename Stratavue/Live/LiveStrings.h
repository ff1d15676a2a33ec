#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_LIVE_STRINGS(X) \
    X(liveStop) \
    X(liveEnded)
STRATAVUE_LIVE_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString liveConnecting(const QString& printer) { return text(u"liveConnecting", {printer}); }

inline QString liveFollowing(const QString& printer, std::int64_t percent)
{
    return text(u"liveFollowing", {printer, percent});
}

inline QString livePaused(const QString& printer) { return text(u"livePaused", {printer}); }

inline QString liveIdle(const QString& printer) { return text(u"liveIdle", {printer}); }

inline QString liveMismatch(const QString& fileName) { return text(u"liveMismatch", {fileName}); }

inline QString liveUnreachable(const QString& printer) { return text(u"liveUnreachable", {printer}); }

// Why following fails: the printer refuses the key, answers something else, or does not answer.
inline QString liveKeyRefused(const QString& printer) { return text(u"liveKeyRefused", {printer}); }
inline QString liveKeyUnavailable(const QString& printer) { return text(u"liveKeyUnavailable", {printer}); }

inline QString liveUnexpectedReply(const QString& printer) { return text(u"liveUnexpectedReply", {printer}); }

inline QString liveNoAnswer(const QString& printer) { return text(u"liveNoAnswer", {printer}); }

// Klipper behind Moonraker: not connected to it, stopped (shutdown, error) with why, or starting.
inline QString liveFirmwareDisconnected(const QString& printer) { return text(u"liveFirmwareDisconnected", {printer}); }
inline QString liveFirmwareStopped(const QString& printer) { return text(u"liveFirmwareStopped", {printer}); }
inline QString liveFirmwareStarting(const QString& printer) { return text(u"liveFirmwareStarting", {printer}); }
inline QString liveFirmwareStoppedBecause(const QString& printer, const QString& message)
{
    return text(u"liveFirmwareStoppedBecause", {printer, message});
}

// A print that ended otherwise than complete: on an error (with the printer's message) or cancelled.
inline QString livePrintFailed(const QString& printer) { return text(u"livePrintFailed", {printer}); }
inline QString livePrintFailedBecause(const QString& printer, const QString& message)
{
    return text(u"livePrintFailedBecause", {printer, message});
}
inline QString livePrintCancelled(const QString& printer) { return text(u"livePrintCancelled", {printer}); }

} // namespace stratavue::AppStrings
