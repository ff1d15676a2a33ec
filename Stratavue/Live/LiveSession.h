#pragma once

#include "GcodeLive/LiveStatus.h"
#include "GcodeLive/PrinterConnection.h"
#include "GcodeText/LiveLayerMapper.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace stratavue {

// Where a followed printer stands, as the live session reports it.
struct LiveTarget {
    struct Layer {
        int index = 0;
        double fraction = 0.0; // of that layer
        bool operator==(const Layer&) const = default;
    };
    struct Fraction {
        double value = 0.0; // of the whole print
        bool operator==(const Fraction&) const = default;
    };
    std::variant<Layer, Fraction> value;
    bool operator==(const LiveTarget&) const = default;
};

// Why the last status request failed, as far as the user can do something about it.
enum class LiveFailure {
    unreachable,          // no connection to the printer (or no address to reach it at)
    noAnswer,             // connected, but no whole answer in time
    keyRefused,           // the printer refused the request (401 or 403): a missing or wrong API key
    keyUnavailable,       // refused as well, but the keyring could not be read: the request went without the key
    unexpectedReply,      // another status, a body that is not the expected JSON or too large, a redirect elsewhere
    firmwareDisconnected, // the printer's host answers, but its firmware is not connected to it (Klipper behind
                          // Moonraker)
};

// What a live session shows: following (the printer's last status), mismatch (the base name of
// the other file it prints), connecting, unreachable (the last request failed, and why) or ended.
struct LivePhase {
    enum class Kind { following, mismatch, connecting, unreachable, ended };
    Kind kind = Kind::connecting;
    std::optional<LiveStatus> status;               // following only
    QString otherFile;                              // mismatch only
    LiveFailure failure = LiveFailure::unreachable; // unreachable only

    static LivePhase following(LiveStatus status) { return {Kind::following, std::move(status), {}, {}}; }
    static LivePhase mismatch(QString file) { return {Kind::mismatch, std::nullopt, std::move(file), {}}; }
    static LivePhase failed(LiveFailure failure) { return {Kind::unreachable, std::nullopt, {}, failure}; }
    static LivePhase of(Kind kind) { return {kind, std::nullopt, {}, {}}; }
    bool operator==(const LivePhase&) const = default;
};

// One followed printer. Live following only starts, stops and feeds it; the banner shows its phase.
// GUI thread only.
class LiveSession : public QObject {
    Q_OBJECT
public:
    using Drive = std::function<void(const LiveTarget&)>;

    ~LiveSession() override = default;
    // Starts polling (stopping any earlier polling); the session calls its drive on the GUI thread.
    virtual void start() = 0;
    // Stops polling; never fails.
    virtual void stop() = 0;
    // An equal mapper changes nothing.
    virtual void setMapper(std::optional<LiveLayerMapper> mapper) = 0;
    virtual const std::optional<LiveLayerMapper>& mapper() const = 0;
    virtual const PrinterConnection& connection() const = 0;
    virtual const QString& documentFileName() const = 0;
    virtual LivePhase phase() const = 0;

signals:
    // Only when the phase differs from the one held.
    void phaseChanged();

protected:
    explicit LiveSession(QObject* parent = nullptr) : QObject(parent) {}
};

// Makes the session of a connection: the client for its kind, the file name to match, the
// mapper and the drive. Empty while no printer client is available.
using LiveSessionFactory =
    std::function<std::unique_ptr<LiveSession>(const PrinterConnection& connection, const QString& documentFileName,
                                               const std::optional<LiveLayerMapper>& mapper, LiveSession::Drive drive)>;

} // namespace stratavue
