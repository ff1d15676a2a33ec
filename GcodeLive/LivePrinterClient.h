#pragma once

#include "GcodeLive/LiveError.h"
#include "GcodeLive/LiveStatus.h"

#include <QNetworkReply>

#include <functional>
#include <stop_token>
#include <variant>

namespace stratavue {

// A status request that failed in the network itself: no route, refused connection, timeout,
// refused redirect. Carries Qt's error code unchanged.
struct LiveTransportError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;

    bool operator==(const LiveTransportError&) const = default;
};

// What one status request gives: the printer's status, or why it failed.
using LiveResult = std::variant<LiveStatus, LiveError, LiveTransportError>;

// A client that asks one networked printer what it is printing. Clients keep no state between
// calls; several calls may be under way at once.
class LivePrinterClient {
public:
    using Done = std::function<void(const LiveResult& result)>;

    virtual ~LivePrinterClient() = default;

    // Sends one status request. `done` is called exactly once, later, from the event loop of the
    // client's access manager, unless stop is requested first: then the request is abandoned and
    // `done` is never called. Call it on the access manager's thread; stop may be requested from
    // any thread, but only a stop requested on that thread is sure to come before a `done` already
    // on its way. Nothing is sent or called once the access manager no longer exists.
    virtual void status(std::stop_token stop, Done done) const = 0;

protected:
    LivePrinterClient() = default;
    LivePrinterClient(const LivePrinterClient&) = default;
    LivePrinterClient& operator=(const LivePrinterClient&) = default;
};

} // namespace stratavue
