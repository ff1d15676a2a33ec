#pragma once

#include <QNetworkAccessManager>

#include <chrono>

namespace stratavue {

// The HTTP access that carries the printers' status requests. Nothing is kept on disk (no cache,
// cookies in memory only), a request fails once it has waited `transferTimeout` for further data
// or has run for `requestDeadline` in all, a request to an unreachable host fails at once, and a
// redirect is followed only within the same scheme, host and port, so that a printer's answer can
// never send a request (and its API key) elsewhere.
//
// A QNetworkAccessManager serves the thread that made it: make one per thread that sends status
// requests (the application's GUI thread has one), keep it as long as the clients that use it, and
// pass it to every client made on that thread.
class LiveNetworkSession : public QNetworkAccessManager {
public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout{5000};
    // A printer that trickles its answer must not hold a poll for ever.
    static constexpr std::chrono::milliseconds defaultRequestDeadline{10000};

    explicit LiveNetworkSession(std::chrono::milliseconds transferTimeout = defaultTransferTimeout,
                                QObject* parent = nullptr);

    // The longest one status request may run, from sending to its last byte.
    std::chrono::milliseconds requestDeadline() const { return requestDeadline_; }
    void setRequestDeadline(std::chrono::milliseconds deadline) { requestDeadline_ = deadline; }

private:
    std::chrono::milliseconds requestDeadline_ = defaultRequestDeadline;
};

} // namespace stratavue
