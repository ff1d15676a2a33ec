#pragma once

#include "GcodeLive/LivePrinterClient.h"
#include "GcodeLive/PrinterConnection.h"

#include "GcodeLive/LiveNetworkSession.h"
#include <QByteArray>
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

    // `apiKey` is the key read for the connection from its PrinterKeyStore (empty when there is
    // none): a key changed later takes effect with the next client made.
    PrusaLinkClient(PrinterConnection connection, LiveNetworkSession& session, QString apiKey);

    const PrinterConnection& connection() const { return connection_; }

    void status(std::stop_token stop, Done done) const override;

    // The job URL on the connection's base URL; none when its host gives no base URL.
    static std::optional<QUrl> requestURL(const PrinterConnection& connection);
    // The status of a reply body; none when the body is not the JSON of a PrusaLink job.
    static std::optional<LiveStatus> decodeStatus(const QByteArray& body);

private:
    PrinterConnection connection_;
    QPointer<LiveNetworkSession> session_;
    QString apiKey_;
};

} // namespace stratavue
