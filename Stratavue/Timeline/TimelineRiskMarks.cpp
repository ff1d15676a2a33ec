/*
 * Places, paints and hit-tests risk capsules from one layout, so what is seen and what is clicked
 * share the same centre. Painting walks the marker indices from the lowest severity value up, and
 * hit testing walks the same list backwards. That order is worked out afresh for each call, so
 * there is no cached order to keep in step with the markers.
 */
#include "Stratavue/Timeline/TimelineRiskMarks.h"

#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Timeline/TimelineGeometry.h"

#include <QPainter>

#include <algorithm>
#include <numeric>

namespace stratavue {

TimelineRiskMarks::TimelineRiskMarks(std::span<const TimelineMarker> risks, const Layout& layout)
    : risks_(risks), layout_(layout)
{}

double TimelineRiskMarks::centreX(double position) const { return layout_.origin + position * layout_.span; }

QRectF TimelineRiskMarks::markRect(double position) const
{
    const double width = TimelineGeometry::markWidth;
    return QRectF(centreX(position) - width / 2, layout_.centreY - layout_.markHeight / 2, width, layout_.markHeight);
}

QRectF TimelineRiskMarks::hitRect(double position) const
{
    // The padding widens the area on both sides, while the height stays that of the mark.
    const double half = TimelineGeometry::markWidth / 2 + TimelineGeometry::markHitPadding;
    return QRectF(centreX(position) - half, layout_.centreY - layout_.markHeight / 2, 2 * half, layout_.markHeight);
}

void TimelineRiskMarks::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = TimelineGeometry::markWidth / 2;
    for (const std::size_t i : drawingOrder()) {
        const TimelineMarker& marker = risks_[i];
        painter.setBrush(RiskPresentation::tint(marker.severity));
        painter.drawRoundedRect(markRect(marker.position), radius, radius);
    }
    painter.restore();
}

std::vector<std::size_t> TimelineRiskMarks::drawingOrder() const
{
    std::vector<std::size_t> order(risks_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability keeps equal severities in list order: severity values 2, 1, 2 give the indices 1,
    // 0, 2.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return static_cast<int>(risks_[a].severity) < static_cast<int>(risks_[b].severity);
    });
    return order;
}

std::optional<std::size_t> TimelineRiskMarks::markerAt(QPointF point) const
{
    const std::vector<std::size_t> order = drawingOrder();
    // The first hit from the back is the mark painted last at that point.
    for (auto i = order.rbegin(); i != order.rend(); ++i) {
        if (hitRect(risks_[*i].position).contains(point))
            return *i;
    }
    return std::nullopt;
}

} // namespace stratavue
