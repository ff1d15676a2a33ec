/*
 * Joins a document's player to its transport bar. Risk markers, stop layers and the stop switch
 * flow from the controller and its playback into the bar through one refresh, while the user's
 * toggle and picked marker flow back to them. The bar is filled once at construction and again on
 * each of the three change signals.
 */
#include "Stratavue/Timeline/PlayerChrome.h"

#include "Stratavue/Timeline/TimelineSlider.h"

#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Timeline/TransportBar.h"

#include <QVBoxLayout>

namespace stratavue {

PlayerChrome::PlayerChrome(PlayerController& controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("playerChrome"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar_ = new TransportBar(controller_.playback(), this);
    layout->addWidget(bar_);

    PlaybackViewModel& playback = controller_.playback();
    // The three signals share one slot that reads the current values afresh, so the order in which
    // they arrive does not matter.
    connect(&controller_, &PlayerController::riskMarkersChanged, this, &PlayerChrome::refreshRisks);
    connect(&playback, &PlaybackViewModel::stopLayersChanged, this, &PlayerChrome::refreshRisks);
    connect(&playback, &PlaybackViewModel::stopsAtRisksChanged, this, &PlayerChrome::refreshRisks);
    // The switch writes the playback and the setting, so the next document starts with it.
    connect(bar_, &TransportBar::stopsAtRisksToggled, &controller_, &PlayerController::setStopsAtRisks);
    connect(bar_, &TransportBar::markerSelected, &playback, &PlaybackViewModel::setPosition);
    // The signals tell only of later changes; this brings in what the player already holds.
    refreshRisks();
}

SpeedMenu* PlayerChrome::speedMenu() const { return bar_->speedMenu(); }

void PlayerChrome::refreshRisks()
{
    const PlaybackViewModel& playback = controller_.playback();
    bar_->setRiskMarkers(controller_.riskMarkers());
    // The switch is offered only when the playback has at least one layer to stop at.
    bar_->setShowsRiskStop(!playback.stopLayers().empty());
    bar_->setStopsAtRisks(playback.stopsAtRisks());
}

void PlayerChrome::setReducesMotion(bool reduces) { bar_->timeline()->setReducesMotion(reduces); }

} // namespace stratavue
