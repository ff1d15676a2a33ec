#include "Stratavue/Timeline/TimelineRiskMarks.h"

#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Timeline/TimelineGeometry.h"

#include <QPainter>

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
    const double half = TimelineGeometry::markWidth / 2 + TimelineGeometry::markHitPadding;
    return QRectF(centreX(position) - half, layout_.centreY - layout_.markHeight / 2, 2 * half, layout_.markHeight);
}

void TimelineRiskMarks::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = TimelineGeometry::markWidth / 2;
    for (const TimelineMarker& marker : risks_) {
        painter.setBrush(RiskPresentation::tint(marker.severity));
        painter.drawRoundedRect(markRect(marker.position), radius, radius);
    }
    painter.restore();
}

std::optional<std::size_t> TimelineRiskMarks::markerAt(QPointF point) const
{
    for (std::size_t i = risks_.size(); i-- > 0;) {
        if (hitRect(risks_[i].position).contains(point))
            return i;
    }
    return std::nullopt;
}

} // namespace stratavue
