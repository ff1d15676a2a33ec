#pragma once

#include "GcodeLive/LivePrinterClient.h"
#include "GcodeLive/PrinterConnection.h"
#include "GcodeLive/StatusRequest.h"

#include "GcodeLive/LiveNetworkSession.h"
#include <QByteArray>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace stratavue {

// Asks a printer that answers the Moonraker HTTP interface for its print state, how far it has
// read its file and whether Klipper runs: one GET of
// "/printer/objects/query?print_stats&virtual_sdcard&webhooks", with the API key as "X-Api-Key"
// when the printer has one. Accepts only status 200; a 503 that says Klipper is not connected to
// Moonraker is told apart.
class MoonrakerClient final : public LivePrinterClient {
public:
    // `session` (usually a LiveNetworkSession) carries the requests.
    // `apiKey` is optional: an empty key sends none (Moonraker then relies on its trusted clients).
    MoonrakerClient(PrinterConnection connection, LiveNetworkSession& session, QString apiKey = {});

    const PrinterConnection& connection() const { return connection_; }

    void status(std::stop_token stop, Done done) const override;

    // The query URL on the connection's base URL; none when its host gives no base URL.
    static std::optional<QUrl> requestURL(const PrinterConnection& connection);
    // The status of a reply body; none when the body is not the JSON a Moonraker query answers.
    static std::optional<LiveStatus> decodeStatus(const QByteArray& body);
    // The outcome of a whole reply: decodeStatus for 200, firmwareDisconnected for Moonraker's 503
    // of a Klippy host that is not connected, an HTTP failure for any other status.
    static LiveResult resultOf(const StatusReply& reply);

private:
    PrinterConnection connection_;
    QPointer<LiveNetworkSession> session_;
    QString apiKey_;
};

} // namespace stratavue
