#pragma once

#include "GcodeLive/PrinterConnection.h"
#include "GcodeText/LiveLayerMapper.h"
#include "Stratavue/Live/LiveSession.h"

#include <QObject>

#include <memory>
#include <optional>

namespace stratavue {

class DocumentViewState;
class PlayerController;

// Following a networked printer with a document's player: holds the one live session, hands it
// the document's live mapper and moves the replay to where the printer stands. GUI thread only.
class LiveFollowing final : public QObject {
    Q_OBJECT

public:
    // `player` and `view` must outlive the object; empty `sessions`: following is not available.
    LiveFollowing(PlayerController& player, const DocumentViewState& view, LiveSessionFactory sessions,
                  QObject* parent = nullptr);
    // Stops the live session, if any.
    ~LiveFollowing() override;

    // Follows a networked printer, stopping any earlier session. Does nothing when no printer
    // client is available. Returns whether a session was started.
    bool follow(const PrinterConnection& connection);
    // Stops and drops the live session, if any.
    void stopFollowing();
    LiveSession* liveSession() const { return liveSession_.get(); }
    const std::optional<LiveLayerMapper>& liveMapper() const { return liveMapper_; }
    // Also hands the mapper to a running session, even when equal.
    void setLiveMapper(std::optional<LiveLayerMapper> mapper);
    // Moves the replay to where a followed printer stands (pausing it first).
    void drive(const LiveTarget& target);

signals:
    void liveSessionChanged();
    void liveMapperChanged();

private:
    void setLiveSession(std::unique_ptr<LiveSession> session);

    PlayerController& player_;
    const DocumentViewState& view_;
    LiveSessionFactory sessions_;
    std::unique_ptr<LiveSession> liveSession_;
    std::optional<LiveLayerMapper> liveMapper_;
};

} // namespace stratavue
