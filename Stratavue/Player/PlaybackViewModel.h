#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/PrintDuration.h"
#include "GcodeCore/PrintJob.h"
#include "Stratavue/Player/PlaybackSpeed.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace stratavue {

class BackgroundWork;

// The replay state of one document: where the replay stands as a fraction of the print's time
// (0 start, 1 end), whether it runs, how fast, and the layers where it stops by itself; and the
// values shown for that position. Setters notify only when the value changes. GUI thread only.
//
// Layers that start at the same time cannot be told apart by a time: the layer that a seek or a
// layer step chose stays the current one until the position is moved by other means.
class PlaybackViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double storedPosition READ storedPosition WRITE setStoredPosition NOTIFY storedPositionChanged)
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY storedPositionChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(stratavue::PlaybackSpeed speed READ speed WRITE setSpeed NOTIFY speedChanged)
    Q_PROPERTY(std::vector<int> stopLayers READ stopLayers WRITE setStopLayers NOTIFY stopLayersChanged)
    Q_PROPERTY(bool stopsAtRisks READ stopsAtRisks WRITE setStopsAtRisks NOTIFY stopsAtRisksChanged)
    Q_PROPERTY(int currentLayer READ currentLayer NOTIFY progressChanged)
    Q_PROPERTY(double fractionInLayer READ fractionInLayer NOTIFY progressChanged)
    Q_PROPERTY(double depositedGrams READ depositedGrams NOTIFY progressChanged)

public:
    using Speed = PlaybackSpeed;
    // Millimetres of filament per layer of a job; runs on a worker.
    using DepositSums = std::function<std::vector<double>(const PrintJob& job, std::stop_token stop)>;

    // Position 1.0 (the whole print), paused, ×8, no stop layers, stopping off. `depositSums`
    // (for tests) sums the deposits per layer; empty: every segment's extrusion.
    explicit PlaybackViewModel(std::shared_ptr<const PrintJob> job, QObject* parent = nullptr,
                               DepositSums depositSums = {});
    ~PlaybackViewModel() override;

    const PrintJob& job() const { return *job_; }
    const std::shared_ptr<const PrintJob>& sharedJob() const { return job_; }

    double storedPosition() const { return storedPosition_; }
    void setStoredPosition(double position);
    // The stored position; writing clamps to 0 … 1.
    double position() const { return storedPosition_; }
    void setPosition(double position);

    bool isPlaying() const { return isPlaying_; }
    void setPlaying(bool playing);
    // Plays or pauses; playing from the end starts again from 0.
    void togglePlayback();

    const PlaybackSpeed& speed() const { return speed_; }
    void setSpeed(const PlaybackSpeed& speed);
    // Seconds of print per second of replay.
    double rate() const;

    // Sorted ascending without duplicates by the writer.
    const std::vector<int>& stopLayers() const { return stopLayers_; }
    void setStopLayers(std::vector<int> layers);
    bool stopsAtRisks() const { return stopsAtRisks_; }
    void setStopsAtRisks(bool on);

    // One clock step by the time that really passed; does nothing while paused.
    void advance(Seconds elapsed);
    // The first stop layer s with from < s ≤ to, none when from ≥ to or none is crossed.
    std::optional<int> firstStopLayer(int from, int to) const;
    // Puts the position at the start of a layer; an index outside the job is ignored.
    void seek(int layerIndex);
    // Seeks the layer `delta` layers away from the current one, clamped into the job; a step
    // forward from the last layer goes to the end of the print and stays there.
    void stepLayer(int delta);

    // The print's duration on the timeline: its estimate, or one second when it has none. The
    // clock the layers' start times are on; what is shown is printDuration().
    Seconds timelineDuration() const;
    // Print time at the position, on the timeline's clock.
    Seconds currentTime() const;
    // The print's duration to show: the slicer's, else the re-timed one, which its owner sets once
    // known; until then it is pending. printDurationChanged() follows a change.
    const PrintDuration& printDuration() const { return printDuration_; }
    void setPrintDuration(const PrintDuration& duration);
    // The shown time at the position; none while the shown duration is unknown.
    std::optional<Seconds> shownTime() const { return printDuration_.shown(currentTime()); }
    // The layer at the position (0 for a job without layers).
    int currentLayer() const;
    // Where the position lies within the current layer, 0 … 1.
    double fractionInLayer() const;
    // Feed rate (mm/s) of the segment at the position; none without segments there.
    std::optional<float> currentSpeed() const;
    // Grams deposited up to the position. Until the table of deposits is ready (it is built on a
    // worker when the model is made), the job's mass in proportion to the position.
    double depositedGrams() const;
    // The per-layer deposits are known; depositsReady() follows once.
    bool hasDepositTable() const { return hasDepositTable_; }
    // Summing the deposits failed: the table never comes; depositsFailed() follows once.
    bool depositTableFailed() const { return depositTableFailed_; }
    // Height (mm) of the current layer; none without layers.
    std::optional<double> currentLayerZ() const;
    // "Couche n/N · Z z mm" of the layer at height z; empty without layers.
    QString hoverLabel(double z) const;

    // Millimetres of filament per layer and their running sums; empty until hasDepositTable().
    const std::vector<double>& depositedPerLayer() const { return depositedPerLayer_; }
    const std::vector<double>& depositedCumulative() const { return depositedCumulative_; }

signals:
    void storedPositionChanged();
    void isPlayingChanged();
    void speedChanged();
    void stopLayersChanged();
    void stopsAtRisksChanged();
    // The shown moment changed: the position, or the layer chosen by a seek at the same time.
    // Every derived value (layer, fraction, speed, grams, height) follows it.
    void progressChanged();
    // The table of deposits arrived; progressChanged follows.
    void depositsReady();
    // The table of deposits will not come.
    void depositsFailed();
    void printDurationChanged();

private:
    // Stores a position that did not come from a seek; the chosen layer is forgotten when it moves.
    void movePosition(double position);
    void storePosition(double position, std::optional<int> chosenLayer);
    double startFraction(int layerIndex) const;
    void storeDeposits(std::vector<double> perLayer);

    std::shared_ptr<const PrintJob> job_;
    double storedPosition_ = 1.0;
    bool isPlaying_ = false;
    PlaybackSpeed speed_ = PlaybackSpeed::times(8);
    std::vector<double> depositedPerLayer_;
    std::vector<double> depositedCumulative_;
    std::vector<int> stopLayers_;
    bool stopsAtRisks_ = false;
    std::optional<int> chosenLayer_; // the layer a seek chose, while the position stays there
    PrintDuration printDuration_;
    bool hasDepositTable_ = false;
    bool depositTableFailed_ = false;
    std::unique_ptr<BackgroundWork> depositWork_;
};

} // namespace stratavue
