/*
 * Draws one named row of risk marks and turns a click, a hover or an accessibility action into a
 * marker. Geometry starts from the lane's rectangle, and painting and hit testing both go through
 * marks built from it on demand, so they agree after a resize. The mouse and the accessible
 * actions meet in one selection method, which checks the index and emits the marker's position.
 */
#include "Stratavue/Timeline/RiskTrack.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Timeline/TimelineKeyboardAccess.h"
#include "Stratavue/Timeline/TimelineRiskMarks.h"
#include "Stratavue/Timeline/TimelineStrings.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

// The lane starts at 130 + 12 = 142. In a track 500 wide it is 358 wide, and the inset of 10 on
// both sides leaves the marks a span of 338, starting at 152.
constexpr double labelWidth = 130;
constexpr double spacing = 12;
constexpr double laneHeight = 12;
constexpr double lineHeight = 3;
constexpr double laneInset = 10;
constexpr double markHeight = 9;

TimelineRiskMarks marksOf(const RiskTrack& track)
{
    const QRectF lane = track.laneRect();
    // The span is kept at 1 or more: at a width of 142 the lane is 0 wide, and the insets alone
    // would give -20.
    return TimelineRiskMarks(track.markers(), {lane.left() + laneInset, std::max(1.0, lane.width() - 2 * laneInset),
                                               lane.center().y(), markHeight});
}

// The lane is one element: labelled by its count of risks, valued by its name, with one
// action per marker.
class RiskTrackAccessible final : public QAccessibleWidget {
public:
    explicit RiskTrackAccessible(RiskTrack* track) : QAccessibleWidget(track, QAccessible::Grouping) {}

    QString text(QAccessible::Text type) const override
    {
        switch (type) {
        case QAccessible::Name:
            return AppStrings::timelineRisksLabel(static_cast<std::int64_t>(track()->markers().size()));
        case QAccessible::Value:
            return track()->name();
        default:
            return QAccessibleWidget::text(type);
        }
    }
    // The markers are offered as actions of the lane, not as child elements.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    QStringList actionNames() const override
    {
        QStringList names;
        // Names are made from the index, not the title, so two risks with the same title remain
        // separate actions; the title is what localizedActionName() gives.
        for (std::size_t i = 0; i < track()->markers().size(); ++i)
            names << TimelineKeyboardAccess::riskActionName(i);
        return names;
    }
    QString localizedActionName(const QString& name) const override
    {
        const std::optional<std::size_t> index = TimelineKeyboardAccess::riskActionIndex(name);
        const auto& markers = track()->markers();
        // A client may hold a name from before the markers changed, so an index past the end gives
        // an empty string.
        return index && *index < markers.size() ? markers[*index].title : QString();
    }
    QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
    void doAction(const QString& name) override
    {
        // No range check is needed here, as selectMarker() ignores an index past the end.
        if (const std::optional<std::size_t> index = TimelineKeyboardAccess::riskActionIndex(name))
            track()->selectMarker(*index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    RiskTrack* track() const { return static_cast<RiskTrack*>(widget()); }
};

QAccessibleInterface* trackFactory(const QString&, QObject* object)
{
    if (auto* track = qobject_cast<RiskTrack*>(object))
        return new RiskTrackAccessible(track);
    // Qt asks the factory about objects of other classes too; null leaves them to the other
    // factories.
    return nullptr;
}

void installAccessibility()
{
    // A static local is initialised once per process, so the factory is installed a single time
    // however many tracks are made.
    static const bool installed = [] {
        QAccessible::installFactory(&trackFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

RiskTrack::RiskTrack(QWidget* parent) : QWidget(parent)
{
    installAccessibility();
    setFont(textFont(TextRole::caption, font()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

RiskTrack::RiskTrack(const QString& name, std::vector<TimelineMarker> markers, QWidget* parent) : RiskTrack(parent)
{
    // The delegated constructor has already set the font and size policy. The fields are set
    // directly, as a widget not yet shown needs no repaint.
    name_ = name;
    markers_ = std::move(markers);
}

void RiskTrack::setName(const QString& name)
{
    if (name == name_)
        return;
    name_ = name;
    update();
}

void RiskTrack::setMarkers(std::vector<TimelineMarker> markers)
{
    if (markers == markers_)
        return;
    markers_ = std::move(markers);
    // The pressed index belongs to the old list. Kept, it could make the coming release select a
    // different marker of the new one.
    pressedMarker_.reset();
    update();
}

QRectF RiskTrack::laneRect() const
{
    const double left = labelWidth + spacing;
    // Centred vertically: in a track 16 high the lane's top is at (16 - 12) / 2 = 2. A track
    // narrower than 142 gets a lane of width 0, not a negative one.
    return QRectF(left, (height() - laneHeight) / 2, std::max(0.0, width() - left), laneHeight);
}

double RiskTrack::markerX(double position) const { return marksOf(*this).centreX(position); }

std::optional<std::size_t> RiskTrack::markerAt(QPointF point) const { return marksOf(*this).markerAt(point); }

void RiskTrack::selectMarker(std::size_t index)
{
    if (index < markers_.size())
        emit markerSelected(markers_[index].position);
}

QSize RiskTrack::sizeHint() const
{
    return QSize(static_cast<int>(labelWidth + spacing) + 300, minimumSizeHint().height());
}

QSize RiskTrack::minimumSizeHint() const
{
    // Rounded up so that a font of fractional height, such as 13.4, gets 14 and is not cut off.
    const int height = static_cast<int>(std::ceil(std::max(laneHeight, QFontMetricsF(font()).height())));
    // 130 + 12 + 20 + 1 = 163, the width at which the marks' span is exactly 1.
    return QSize(static_cast<int>(labelWidth + spacing + 2 * laneInset + 1), height);
}

bool RiskTrack::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<std::size_t> index = markerAt(help->pos())) {
            // The title is converted from plain text, so characters such as "<" appear as
            // themselves and are not read as markup.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(markers_[*index].title), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        // Handled in both cases: away from a mark the old tip is hidden, and the base class must
        // not show one of its own.
        return true;
    }
    return QWidget::event(event);
}

void RiskTrack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(tone(ToneRole::secondary, palette()));
    const QRectF label(0, 0, labelWidth, height());
    // Elided in the middle, so both ends of a long name stay readable.
    const QString shown = fontMetrics().elidedText(name_, Qt::ElideMiddle, static_cast<int>(labelWidth));
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF lane = laneRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(ToneRole::hairline, palette()));
    const QRectF line(lane.left(), lane.center().y() - lineHeight / 2, lane.width(), lineHeight);
    painter.drawRoundedRect(line, lineHeight / 2, lineHeight / 2);
    // Painted last, so the marks lie on top of the line.
    marksOf(*this).paint(painter);
}

void RiskTrack::mousePressEvent(QMouseEvent* event)
{
    pressedMarker_.reset();
    if (event->button() == Qt::LeftButton)
        pressedMarker_ = markerAt(event->position());
    // A press beside the marks, or with another button, is left for the parent widget to handle.
    if (!pressedMarker_)
        event->ignore();
}

void RiskTrack::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressedMarker_)
        return;
    // Copied and cleared before the selection, whose signal may lead a listener to change the
    // markers.
    const std::size_t pressed = *pressedMarker_;
    pressedMarker_.reset();
    // Counts as a click only when the release hits the mark that was pressed; dragging off it
    // cancels. Beside the marks markerAt() gives none, which equals no index.
    if (markerAt(event->position()) == pressed)
        selectMarker(pressed);
}

} // namespace stratavue
