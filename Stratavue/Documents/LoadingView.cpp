#include "Stratavue/Documents/LoadingView.h"

#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace stratavue {

LoadingView::LoadingView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingView"));
    setAccessibleName(AppStrings::loadingAccessibilityLabel());
    setMaximumWidth(maximumCardWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);

    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setRange(0, 0);
    bar_->setMinimumWidth(maximumCardWidth - 64);
    layout->addWidget(bar_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("loadingStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    status_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(status_);

    cancel_ = new QPushButton(AppStrings::cancel(), this);
    cancel_->setObjectName(QStringLiteral("loadingCancel"));
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, &LoadingView::cancelRequested);
    // Escape cancels at once (a button's own shortcut would only animate a click), and
    // only while the card is on screen.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &LoadingView::cancelRequested);

    refreshStatus();
}

void LoadingView::hideEvent(QHideEvent* event)
{
    // A window that was never activated keeps its focus widget even when it is hidden; the
    // button would then take Space long after the load is over.
    if (QWidget* focus = window()->focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    QWidget::hideEvent(event);
}

void LoadingView::setFraction(std::optional<double> fraction)
{
    if (!fraction || !std::isfinite(*fraction)) {
        bar_->setRange(0, 0);
        return;
    }
    // A progress bar repaints itself, and so flushes the window, there and then at each step it
    // shows; the window's next paint shows the value instead.
    bar_->setUpdatesEnabled(false);
    bar_->setRange(0, barSteps);
    bar_->setValue(static_cast<int>(std::lround(std::clamp(*fraction, 0.0, 1.0) * barSteps)));
    bar_->setUpdatesEnabled(true);
}

void LoadingView::setCounts(std::int64_t segmentCount, std::int64_t layerCount)
{
    if (segmentCount == segmentCount_ && layerCount == layerCount_)
        return;
    segmentCount_ = segmentCount;
    layerCount_ = layerCount;
    refreshStatus();
}

void LoadingView::setHeader(const std::optional<PrintHeader>& header)
{
    if (header == header_)
        return;
    header_ = header;
    refreshStatus();
}

QString LoadingView::statusText(std::int64_t segmentCount, std::int64_t layerCount,
                                const std::optional<PrintHeader>& header, const QLocale& locale)
{
    if (layerCount >= 1)
        return AppStrings::loadingLayers(layerCount, segmentCount, locale);
    if (segmentCount > 0)
        return AppStrings::loadingSegments(segmentCount, locale);
    if (header && header->slicer && !header->slicer->name.empty())
        return AppStrings::loadingSlicer(QString::fromStdString(header->slicer->name));
    return AppStrings::loadingReading();
}

void LoadingView::refreshStatus() { status_->setText(statusText(segmentCount_, layerCount_, header_)); }

void LoadingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, tone(ToneRole::veil, palette()));
    painter.setPen(tone(ToneRole::hairline, palette()));
    painter.drawPath(shape);
}

} // namespace stratavue
