#pragma once

#include "GcodeLive/LivePrinterClient.h"
#include "GcodeLive/PrinterConnection.h"

#include "GcodeLive/LiveNetworkSession.h"
#include <QByteArray>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace stratavue {

// Asks a printer that answers the Moonraker HTTP interface for its print state and how far it has
// read its file: one GET of "/printer/objects/query?print_stats&virtual_sdcard", without any key.
// Accepts only status 200.
class MoonrakerClient final : public LivePrinterClient {
public:
    // `session` (usually a LiveNetworkSession) carries the requests.
    MoonrakerClient(PrinterConnection connection, LiveNetworkSession& session);

    const PrinterConnection& connection() const { return connection_; }

    void status(std::stop_token stop, Done done) const override;

    // The query URL on the connection's base URL; none when its host gives no base URL.
    static std::optional<QUrl> requestURL(const PrinterConnection& connection);
    // The status of a reply body; none when the body is not the JSON a Moonraker query answers.
    static std::optional<LiveStatus> decodeStatus(const QByteArray& body);

private:
    PrinterConnection connection_;
    QPointer<LiveNetworkSession> session_;
};

} // namespace stratavue
