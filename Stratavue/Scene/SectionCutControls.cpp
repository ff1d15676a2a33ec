/*
 * Lets the user move a section cut: its axis, its position along that axis and the side that is
 * kept. The controller holds the cut, and the widgets only mirror it. User input goes to the
 * controller's setters, and its sectionCutChanged signal leads back to refresh(), which rewrites
 * the controls from the controller's state. The slider works in whole steps from 0 to
 * sliderResolution, turned into a position within the controller's cut range on the way out and
 * set from the cut's fraction on the way back.
 */
#include "Stratavue/Scene/SectionCutControls.h"

#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/OverlayStyle.h"
#include "Stratavue/Scene/SceneStrings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace stratavue {

// The controller is used by reference and not owned, so it must outlive this widget.
SectionCutControls::SectionCutControls(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), axis_(new SegmentedControl(this)),
      slider_(new QSlider(Qt::Horizontal, this)), value_(new QLabel(this)), side_(new QToolButton(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    // A drag or a wheel on the bar stays on the bar rather than turning the scene under it.
    setAttribute(Qt::WA_NoMousePropagation);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    layout->setSpacing(spacing);

    axis_->setSegments({{AppStrings::cutAxisX(), {}, {}}, {AppStrings::cutAxisY(), {}, {}}});
    axis_->setAccessibleName(AppStrings::cutAxis());
    // The index follows the order of the segments set above: 1 is y, anything else x. refresh()
    // relies on the same order.
    connect(axis_, &SegmentedControl::chosen, this,
            [this](int index) { controller_.setCutAxis(index == 1 ? SectionCut::Axis::y : SectionCut::Axis::x); });
    layout->addWidget(axis_, 0, Qt::AlignVCenter);

    slider_->setRange(0, sliderResolution);
    // With tracking on, valueChanged fires during a drag, so the cut follows the handle before it
    // is released.
    slider_->setTracking(true);
    slider_->setFixedWidth(sliderWidth);
    slider_->setAccessibleName(AppStrings::cutPosition());
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        const PlayerController::CutRange range = controller_.cutRange();
        // The cast keeps the division from truncating to 0 or 1. With a range of 20 to 120, a
        // handle a quarter of the way along gives 20 + 100 * 0.25 = 45.
        const double share = static_cast<double>(position) / sliderResolution;
        controller_.setCutPosition(range.lower + (range.upper - range.lower) * share);
    });
    layout->addWidget(slider_, 0, Qt::AlignVCenter);

    value_->setTextFormat(Qt::PlainText);
    value_->setMinimumWidth(valueMinimumWidth);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setFont(textFont(TextRole::callout, font()));
    QPalette secondary = value_->palette();
    secondary.setColor(QPalette::WindowText, tone(ToneRole::secondary, palette()));
    value_->setPalette(secondary);
    layout->addWidget(value_, 0, Qt::AlignVCenter);

    side_->setCheckable(true);
    side_->setAutoRaise(true);
    side_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    side_->setText(AppStrings::cutInvertSide());
    side_->setAccessibleName(AppStrings::cutInvertSide());
    side_->setToolTip(AppStrings::cutInvertSide());
    connect(side_, &QToolButton::toggled, this, [this](bool inverted) { controller_.setCutKeepsUpperSide(inverted); });
    layout->addWidget(side_, 0, Qt::AlignVCenter);

    connect(&controller_, &PlayerController::sectionCutChanged, this, &SectionCutControls::refresh);
    // The signal reports only later changes, so the first state is read here.
    refresh();
}

QString SectionCutControls::valueText(double millimetres, const QLocale& locale)
{
    return AppStrings::cutPositionMillimeters(locale.toString(millimetres, 'f', 1));
}

void SectionCutControls::refresh()
{
    const SectionCut& cut = controller_.sectionCut();
    axis_->setSelected(cut.axis == SectionCut::Axis::y ? 1 : 0);
    {
        // Without the blocker, setValue() would emit valueChanged and send the position, rounded
        // to a slider step, back to the controller.
        const QSignalBlocker blocker(slider_);
        const double share = std::clamp(static_cast<double>(cut.fraction), 0.0, 1.0);
        slider_->setValue(static_cast<int>(std::lround(share * sliderResolution)));
    }
    const QString text = valueText(controller_.cutPosition(), locale());
    value_->setText(text);
    slider_->setAccessibleDescription(text);
    {
        const QSignalBlocker blocker(side_);
        // Checked means the upper side is kept, the inverse of the stored flag.
        side_->setChecked(!cut.keepsLowerSide);
    }
    side_->setIcon(
        buttonSymbolIcon(cut.keepsLowerSide ? u"arrow.left.and.right.circle" : u"arrow.left.and.right.circle.fill"));
}

void SectionCutControls::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The text holds a locale-formatted number: 12.34 reads 12.3 in English, 12,3 in German.
    if (event->type() == QEvent::LocaleChange) {
        refresh();
    }
}

void SectionCutControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    OverlayStyle::paintMaterial(painter, QRectF(rect()), height() / 2.0, palette());
}

} // namespace stratavue
