#pragma once

#include "GcodeCore/PrintJob.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace stratavue {

class PlayerController;

// The layer the replay shows: its number, height, extrusion speeds, retractions and segments.
// It follows the replay, but builds its rows only when the shown layer changes, and only while
// it is visible. GUI thread.
class CurrentLayerTab final : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };

    // The five rows of a layer of the job; none when the index lies outside its layers. Pure.
    static std::optional<std::vector<Row>> rows(const PrintJob& job, int layerIndex, const QLocale& locale = QLocale());

    // `controller` must outlive the tab.
    explicit CurrentLayerTab(PlayerController& controller, QWidget* parent = nullptr);

    // The layer whose rows are shown; none when the job has no layer to show.
    std::optional<int> shownLayer() const { return shownLayer_; }

signals:
    // The rows were built for another layer (or for none).
    void layerShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void build(std::optional<int> layer);

    PlayerController& controller_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    std::optional<int> shownLayer_;
    bool built_ = false;
};

} // namespace stratavue
