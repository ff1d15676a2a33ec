#pragma once

#include "GcodeLive/LiveNetworkSession.h"
#include "GcodeLive/LivePrinterClient.h"
#include "Stratavue/Live/LiveSession.h"

#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

namespace stratavue {

class PrinterKeyStore;
class SystemActivity;

// The base name of a file a printer reports: the last non-empty piece between "/"; the text
// itself when it has none.
QString fileBaseName(const QString& reported);

// How often a live session asks its printer: this long after each answer or failure.
struct LivePollOptions {
    std::chrono::milliseconds pollInterval{2000};
};

// Why a status request failed, as the banner tells it.
LiveFailure liveFailureOf(const LiveError& error);
LiveFailure liveFailureOf(const LiveTransportError& error);

// Follows one printer through its status client: asks it again a poll interval after each answer
// or failure, checks that it prints the document's file and drives the player to the printed
// layer (through the mapper) or fraction. Keeps the machine awake while polling. One request is
// in flight at a time; the requests run on the GUI thread's event loop. GUI thread only.
class PrinterLiveSession final : public LiveSession {
    Q_OBJECT
public:
    using Options = LivePollOptions;
    // keyUnread: the client had to be made without its API key, which the keyring did not give.
    using ClientReady = std::function<void(std::unique_ptr<const LivePrinterClient> client, bool keyUnread)>;
    // Makes the session's client and hands it to `ready` on the GUI thread, at once or later (the
    // client waits for its key to be read); asked when polling first starts, and again whenever
    // the connection's key changes.
    using ClientMaker = std::function<void(ClientReady ready)>;

    PrinterLiveSession(PrinterConnection connection, std::unique_ptr<const LivePrinterClient> client,
                       QString documentFileName, std::optional<LiveLayerMapper> mapper, Drive drive,
                       Options options = {}, QObject* parent = nullptr);
    // The session stays connecting until its client is made.
    PrinterLiveSession(PrinterConnection connection, ClientMaker makeClient, QString documentFileName,
                       std::optional<LiveLayerMapper> mapper, Drive drive, Options options = {},
                       QObject* parent = nullptr);
    // Stops polling: no request is answered into a session that is gone.
    ~PrinterLiveSession() override;

    void start() override;
    // Ends polling and the system activity; the phase stays as it is.
    void stop() override;
    void setMapper(std::optional<LiveLayerMapper> mapper) override;
    const std::optional<LiveLayerMapper>& mapper() const override { return mapper_; }
    const PrinterConnection& connection() const override { return connection_; }
    const QString& documentFileName() const override { return documentFileName_; }
    LivePhase phase() const override { return phase_; }

    // How many answers in a row of "not found" keep the phase as it was: a restarting Moonraker
    // gives them for about a second and a half.
    static constexpr int notFoundGracePolls = 2;

    bool isPolling() const { return polling_; }
    bool holdsActivity() const { return activity_ != nullptr; }
    // How many status requests were sent.
    int requestCount() const { return requests_; }

    // What one status does to the phase and the player.
    void apply(const LiveStatus& status);
    // The connection's key changed: the client is made again, with the key read anew, and the
    // next poll goes with it. Nothing without a client maker.
    void keyChanged();

private:
    void poll();
    void askClient();
    void clientReady(int made, std::unique_ptr<const LivePrinterClient> client, bool keyUnread);
    void answered(const LiveResult& result);
    void setPhase(LivePhase phase);
    bool printsThisDocument(const LiveStatus& status) const;

    PrinterConnection connection_;
    std::unique_ptr<const LivePrinterClient> client_; // none until made
    ClientMaker makeClient_;
    bool clientAsked_ = false;
    int clientsAsked_ = 0; // the latest client asked of the maker is the one kept
    bool keyUnread_ = false;
    QString documentFileName_;
    std::optional<LiveLayerMapper> mapper_;
    Drive drive_;
    LivePhase phase_;
    QTimer pause_;
    std::unique_ptr<SystemActivity> activity_;
    std::optional<std::stop_source> request_; // the request in flight
    bool polling_ = false;
    int requests_ = 0;
    int notFoundInARow_ = 0;
};

// Makes the sessions of the player: a PrusaLink client for a PrusaLink connection, a Moonraker
// client for any other, each made with its key once `keys` has answered, and made again when
// `keys` tells that key changed; both are carried by `network`. `network` and `keys` must outlive
// the sessions.
LiveSessionFactory makeLiveSessionFactory(LiveNetworkSession& network, PrinterKeyStore& keys,
                                          PrinterLiveSession::Options options = {});

} // namespace stratavue
