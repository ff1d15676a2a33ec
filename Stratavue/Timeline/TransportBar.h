#pragma once

#include "Stratavue/Player/TimelineMarker.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <vector>

class QToolButton;

namespace stratavue {

class PlaybackViewModel;
class SpeedMenu;
class TimelineSlider;
class TransportReadout;
struct PrintJob;

// The strip under a document's scene that drives its replay: play/pause, previous and next
// layer, the speed menu, the stop-at-critical-risks switch (present only while the print has
// stop layers), the feed-speed and mass readout, the timeline, and the layer and time readout.
// It keeps no state: it shows the playback model and writes every control back into it, except
// the stop switch and the risk marks, which its host supplies and receives. Position changes
// repaint the readouts and the slider and never re-lay out the bar. GUI thread only; the model
// must outlive the bar.
class TransportBar final : public QWidget {
    Q_OBJECT

public:
    struct Lines {
        QString first;
        QString second;
        bool dimFirst = false;
        bool operator==(const Lines&) const = default;
    };

    explicit TransportBar(PlaybackViewModel& playback, QWidget* parent = nullptr);

    // Risk marks drawn on the timeline.
    void setRiskMarkers(std::vector<TimelineMarker> markers);
    // Whether the stop-at-risks switch is in the row.
    void setShowsRiskStop(bool shows);
    bool showsRiskStop() const { return showsRiskStop_; }
    // The switch's state, as the host holds it.
    void setStopsAtRisks(bool on);

    SpeedMenu* speedMenu() const { return speedMenu_; }
    TimelineSlider* timeline() const { return timeline_; }
    QToolButton* playPauseButton() const { return playPause_; }
    QToolButton* previousLayerButton() const { return previous_; }
    QToolButton* nextLayerButton() const { return next_; }
    QToolButton* stopAtRisksButton() const { return stopAtRisks_; }
    TransportReadout* speedReadout() const { return speedReadout_; }
    TransportReadout* layerReadout() const { return layerReadout_; }

    // "Couche 12 / 240" over "45 min / 1 h 30" for the playback's position.
    static Lines layerAndTime(const PlaybackViewModel& playback);
    // "50 mm/s" (dimmed while no segment runs there) over "12 g".
    static Lines speedAndMass(const PlaybackViewModel& playback, const QLocale& locale = QLocale());
    // The bubble text of a layer: "Couche 5/240 · Z 1 mm"; empty outside the job's layers.
    static QString hoverText(const PrintJob& job, int layerIndex, const QLocale& locale = QLocale());
    // The layer shown at a fraction of the timeline: the layer running at that time of the
    // print, or the playback's own current layer at its position.
    static int layerAt(const PlaybackViewModel& playback, double fraction);

signals:
    // The user switched the stop at critical risks.
    void stopsAtRisksToggled(bool on);
    // A risk mark was chosen, with its position on the timeline.
    void markerSelected(double position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPlaying();
    void showPosition();
    void drawPlayIcon();
    void drawIcons();
    void reserveReadoutWidths();

    PlaybackViewModel& playback_;
    QToolButton* playPause_;
    QToolButton* previous_;
    QToolButton* next_;
    SpeedMenu* speedMenu_;
    QToolButton* stopAtRisks_;
    TransportReadout* speedReadout_;
    TimelineSlider* timeline_;
    TransportReadout* layerReadout_;
    bool showsRiskStop_ = false;
};

} // namespace stratavue
