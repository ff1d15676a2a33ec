#pragma once

#include "GcodeLive/LivePrinterClient.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace stratavue {

class LiveNetworkSession;

// What came back for one GET: enough for a client to choose between its status codes, a body to
// decode and a network failure.
struct StatusReply {
    std::optional<int> statusCode;                              // none when no HTTP answer arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError; // of the transfer as a whole
    bool oversized = false;                                     // the body went past maximumBytes
    bool pastDeadline = false;                                  // the request ran out of time
    QByteArray body;                                            // empty when oversized
};

// The longest body read: a printer's status is a few kilobytes, and an answer far beyond that is
// no status (nor worth holding in memory).
inline constexpr std::int64_t maximumStatusReplyBytes = 1 << 20;

// How much of a reply is held at a time before it is read: the network layer waits for room
// rather than buffering whatever a printer sends.
inline constexpr std::int64_t statusReadBufferBytes = 64 * 1024;

// Sends a GET through `session` and calls `finish` once from the session's event loop, never
// from within this call and never after stop was requested (stop aborts the transfer). Nothing
// is sent when stop was already requested. A body is aborted as soon as it passes
// maximumStatusReplyBytes, and the request as soon as it has run for the session's request
// deadline. Call on the session's thread; stop may be requested from any thread.
void sendStatusRequest(LiveNetworkSession& session, const QNetworkRequest& request, std::stop_token stop,
                       std::function<void(const StatusReply& reply)> finish);

// Sends the printer's API key as an "X-Api-Key" header, as PrusaLink and Moonraker read it; an
// empty key sends nothing, and so does one with a line break or another control character, which
// would end the header and start another.
void setAPIKeyHeader(QNetworkRequest& request, const QString& key);

// Calls `deliver` from the session's event loop unless stop is requested first.
void postToSession(LiveNetworkSession& session, std::stop_token stop, std::function<void()> deliver);

// The outcome of a reply whose status is in a body answered with `acceptedStatus`: no answer is
// a transport failure, another status code an HTTP failure, an oversized or undecodable body a
// malformed response, a transfer that failed after the headers a transport failure, a request
// past its deadline a time-out (QNetworkReply::TimeoutError).
LiveResult statusResult(const StatusReply& reply, int acceptedStatus,
                        std::optional<LiveStatus> (*decode)(const QByteArray& body));

} // namespace stratavue
