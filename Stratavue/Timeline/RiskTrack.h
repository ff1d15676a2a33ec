#pragma once

#include "Stratavue/Player/TimelineMarker.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

namespace stratavue {

// A labelled lane of risk marks: the lane's name on the left (130 points, shown verbatim,
// elided in the middle) and, 12 points to its right, a thin line on which every marker is a
// short tick coloured by its severity, 10 points in from each end of the line. Clicking a tick
// (its hit area is 12 points wide) or performing its accessibility action hands the marker's
// position to the owner through `markerSelected`. Keeps no state of its own. GUI thread only.
class RiskTrack final : public QWidget {
    Q_OBJECT

public:
    explicit RiskTrack(QWidget* parent = nullptr);
    RiskTrack(const QString& name, std::vector<TimelineMarker> markers, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    void setName(const QString& name);
    // Drawn in this order: later marks lie on top and win a shared point.
    const std::vector<TimelineMarker>& markers() const { return markers_; }
    void setMarkers(std::vector<TimelineMarker> markers);

    // The lane right of the label, in the widget's coordinates.
    QRectF laneRect() const;
    // Centre of a marker's tick along the widget's x axis.
    double markerX(double position) const;
    std::optional<std::size_t> markerAt(QPointF point) const;
    // Chooses a marker as a click on its tick does.
    void selectMarker(std::size_t index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void markerSelected(double position);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString name_;
    std::vector<TimelineMarker> markers_;
    std::optional<std::size_t> pressedMarker_;
};

} // namespace stratavue
