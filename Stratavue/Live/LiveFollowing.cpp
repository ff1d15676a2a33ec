/*
 * Owns the live session and turns the targets it reports into positions of the replay. follow()
 * replaces any earlier session with one from the factory, whose callback leads to drive(). The
 * mapper is kept here as well, so a session started later receives the latest one.
 */
#include "Stratavue/Live/LiveFollowing.h"

#include "Stratavue/Model/ChangedValue.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"

#include <QPointer>

#include <utility>
#include <variant>

namespace stratavue {

LiveFollowing::LiveFollowing(PlayerController& player, const DocumentViewState& view, LiveSessionFactory sessions,
                             QObject* parent)
    : QObject(parent), player_(player), view_(view), sessions_(std::move(sessions))
{}

LiveFollowing::~LiveFollowing()
{
    // Unlike stopFollowing(), this emits no liveSessionChanged.
    if (liveSession_) {
        liveSession_->stop();
    }
}

bool LiveFollowing::follow(const PrinterConnection& connection)
{
    if (!sessions_) {
        return false;
    }
    // The earlier session is gone even if the factory then returns none.
    stopFollowing();
    const PrintJob& job = player_.job();
    const QString fileName = view_.documentFileName().value_or(QString::fromStdString(job.source.filename().string()));
    QPointer<LiveFollowing> self(this);
    auto session = sessions_(connection, fileName, liveMapper_, [self](const LiveTarget& target) {
        if (self) {
            self->drive(target);
        }
    });
    if (!session) {
        return false;
    }
    // Announced before it starts, so that listeners can connect before its first phase change.
    setLiveSession(std::move(session));
    liveSession_->start();
    return true;
}

void LiveFollowing::stopFollowing()
{
    if (!liveSession_) {
        return;
    }
    liveSession_->stop();
    setLiveSession(nullptr);
}

void LiveFollowing::setLiveSession(std::unique_ptr<LiveSession> session)
{
    // The previous session is destroyed here, before the signal; receivers must not use an older
    // pointer to it.
    liveSession_ = std::move(session);
    emit liveSessionChanged();
}

void LiveFollowing::setLiveMapper(std::optional<LiveLayerMapper> mapper)
{
    if (assignIfChanged(liveMapper_, std::move(mapper))) {
        emit liveMapperChanged();
    }
    if (liveSession_) {
        liveSession_->setMapper(liveMapper_);
    }
}

void LiveFollowing::drive(const LiveTarget& target)
{
    const PrintJob& job = player_.job();
    PlaybackViewModel& playback = player_.playback();
    playback.setPlaying(false); // following a printer pauses the replay
    if (const auto* fraction = std::get_if<LiveTarget::Fraction>(&target.value)) {
        playback.setPosition(fraction->value);
    } else {
        const auto& layer = std::get<LiveTarget::Layer>(target.value);
        // An index outside this job leaves the position alone, though the replay is already
        // paused.
        if (layer.index < 0 || static_cast<std::size_t>(layer.index) >= job.layers.size()) {
            return;
        }
        const double estimate = job.estimatedDuration.count();
        if (estimate > 0.0) {
            const double start = job.layers[static_cast<std::size_t>(layer.index)].startTime.count();
            // A layer starting at 120 s and lasting 30 s, half done, in a 600 s print gives (120 +
            // 15) / 600 = 0.225.
            playback.setPosition((start + job.duration(layer.index).count() * layer.fraction) / estimate);
        } else {
            // Without an estimate there is nothing to divide by, so the fraction within the layer
            // is dropped.
            playback.seek(layer.index);
        }
    }
    player_.applyPlayback();
}

} // namespace stratavue
