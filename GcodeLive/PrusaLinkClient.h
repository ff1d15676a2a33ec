#pragma once

#include "GcodeLive/LivePrinterClient.h"
#include "GcodeLive/PrinterConnection.h"
#include "GcodeLive/PrinterKeyStore.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <optional>

namespace stratavue {

// Asks a printer that answers the PrusaLink HTTP interface for its current job: one GET of
// "/api/v1/job", with the connection's API key in the "X-Api-Key" header when it has one.
// Status 204 means no job (an idle status); any other status than 200 fails.
class PrusaLinkClient final : public LivePrinterClient {
public:
    // The longest a request waits for further data, unless the session gives up sooner.
    static constexpr std::chrono::milliseconds requestTimeout{60000};

    // Reads the connection's key from `keys` now: a key changed later takes effect with the next
    // client made. Call on the thread that may use `keys` (the GUI thread).
    PrusaLinkClient(PrinterConnection connection, QNetworkAccessManager& session, PrinterKeyStore& keys);

    const PrinterConnection& connection() const { return connection_; }

    void status(std::stop_token stop, Done done) const override;

    // The job URL on the connection's base URL; none when its host gives no base URL.
    static std::optional<QUrl> requestURL(const PrinterConnection& connection);
    // The status of a reply body; none when the body is not the JSON of a PrusaLink job.
    static std::optional<LiveStatus> decodeStatus(const QByteArray& body);

private:
    PrinterConnection connection_;
    QPointer<QNetworkAccessManager> session_;
    QString apiKey_;
};

} // namespace stratavue
