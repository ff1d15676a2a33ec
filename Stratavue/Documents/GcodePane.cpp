/*
 * Stacks a header, the rows and a status line, and keeps the rows at the playback position.
 * setCurrent is the way in: it refreshes the status, moves the highlight and, while following is
 * on, hands the line to the throttle. The throttle answers with a Step, either a line to scroll to
 * now or a time to come back. applyStep carries it out by centring the line or by starting a
 * single-shot timer, whose timeout asks the throttle again through wake.
 */
#include "Stratavue/Documents/GcodePane.h"

#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Documents/GcodeLineView.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace stratavue {

// One line of text that repaints itself on change and never asks for a new layout, so that
// it can change with every tick of the replay.
class TextLine : public QWidget {
public:
    explicit TextLine(QWidget* parent) : QWidget(parent)
    {
        setFont(textFont(TextRole::caption, font()));
        setFixedHeight(fontMetrics().height() + 12);
        // The width hint is ignored, so a long text cannot widen the pane, and the height set
        // above does not depend on the text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(tone(ToneRole::secondary, palette()));
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
    }

private:
    QString text_;
};

namespace {

// An arrow pointing down to a line: follow the replay downwards.
QIcon followIcon(const QColor& ink)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(16, 5), QPointF(16, 21));
    painter.drawPolyline(QPolygonF({QPointF(10, 15), QPointF(16, 21), QPointF(22, 15)}));
    painter.drawLine(QPointF(8, 27), QPointF(24, 27));
    return QIcon(picture);
}

} // namespace

GcodePane::GcodePane(GcodeLineStore& store, StudioSettings& settings, Clock clock, QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("gcodePane"));
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    // now() reads this timer when no clock was given, and an elapsed timer has no meaningful
    // reading until it is started.
    steady_.start();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(8);
    header->addWidget(makeTitle(this));
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("gcodeRowsFilter"));
    filter_->addItem(AppStrings::gcodeShowAll());
    filter_->addItem(AppStrings::gcodeHideComments());
    filter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    header->addWidget(filter_);
    header->addStretch();
    follow_ = new QToolButton(this);
    follow_->setObjectName(QStringLiteral("gcodeFollow"));
    follow_->setCheckable(true);
    follow_->setChecked(true);
    follow_->setAutoRaise(true);
    follow_->setIcon(followIcon(palette().color(QPalette::ButtonText)));
    follow_->setText(AppStrings::gcodeFollowPlayback());
    // Qt reads a tool tip as rich text when it looks like markup, so the text is escaped.
    follow_->setToolTip(AppStrings::gcodeFollowPlayback().toHtmlEscaped());
    follow_->setAccessibleName(AppStrings::gcodeFollowPlayback());
    follow_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    header->addWidget(follow_);
    layout->addLayout(header);
    layout->addWidget(makeDivider(this));

    lines_ = new GcodeLineView(this);
    lines_->setStore(&store_);
    lines_->setTextSize(settings_.gcodeTextSize());
    layout->addWidget(lines_, 1);
    layout->addWidget(makeDivider(this));

    status_ = new TextLine(this);
    status_->setObjectName(QStringLiteral("gcodeStatus"));
    layout->addWidget(status_);

    // One shot per start: each wake decides from its Step whether another is needed.
    wakeTimer_.setSingleShot(true);
    // A coarse timer may be off by about 5 percent, while a precise one aims at the millisecond.
    wakeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&wakeTimer_, &QTimer::timeout, this, &GcodePane::wake);
    connect(filter_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index 1 is the second item added above, the one that hides comments. The order of the
        // addItem calls, this test and setHidesComments must agree.
        lines_->setRows(index == 1 ? GcodeLineStore::Rows::codeLines : GcodeLineStore::Rows::allLines);
    });
    connect(&settings_, &StudioSettings::gcodeTextSizeChanged, this,
            [this] { lines_->setTextSize(settings_.gcodeTextSize()); });
    refreshStatus();
}

// Only the width is replaced; the height still comes from the layout.
QSize GcodePane::sizeHint() const { return {idealWidth, QWidget::sizeHint().height()}; }

QLabel* GcodePane::makeTitle(QWidget* parent)
{
    auto* title = new QLabel(AppStrings::gcodePaneTitle(), parent);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextRole::body, title->font(), QFont::DemiBold));
    return title;
}

void GcodePane::setLayerStarts(const std::unordered_map<std::int64_t, int>& layerStarts)
{
    lines_->setLayerStarts(layerStarts);
}

void GcodePane::setCurrent(std::int64_t line, std::int64_t layer)
{
    // Compared before the members are overwritten. A change of layer alone refreshes the status
    // and leaves the highlight and the throttle as they are.
    const bool lineChanged = line != currentLine_;
    if (!lineChanged && layer == currentLayer_)
        return;
    currentLine_ = line;
    currentLayer_ = layer;
    refreshStatus();
    if (lineChanged)
        currentLineChanged();
}

// Goes through the combo box, whose signal then switches the rows just as a choice by the user
// does. Setting the index it already has emits nothing.
void GcodePane::setHidesComments(bool hides) { filter_->setCurrentIndex(hides ? 1 : 0); }

bool GcodePane::followsPlayback() const { return follow_->isChecked(); }

// The button's state is read when the line next changes, so switching it on does not scroll by
// itself.
void GcodePane::setFollowsPlayback(bool follows) { follow_->setChecked(follows); }

QString GcodePane::statusText() const { return status_->text(); }

void GcodePane::currentLineChanged()
{
    // The highlight moves whether or not the pane follows; only the scrolling is throttled.
    lines_->setCurrentLine(currentLine_);
    // A change while not following drops a scroll still pending from before.
    if (!followsPlayback()) {
        throttle_.cancel();
        return;
    }
    applyStep(throttle_.change(currentLine_, now()));
}

void GcodePane::applyStep(const FollowThrottle::Step& step)
{
    if (step.scrollTo) {
        scrollTo(*step.scrollTo);
        return;
    }
    // A running timer is left alone, since changes held back after the same scroll share one wake
    // time. Should it fire too early for a later scroll, wake answers with a new time.
    if (step.wakeAt && !wakeTimer_.isActive()) {
        // The clock is read afresh and may already be past wakeAt, and a timer takes no negative
        // wait.
        const auto wait = std::max<std::int64_t>(0, (*step.wakeAt - now()).count());
        wakeTimer_.start(static_cast<int>(wait));
    }
}

// With nothing pending the Step is empty, and applyStep then does nothing.
void GcodePane::wake() { applyStep(throttle_.wake(now())); }

void GcodePane::scrollTo(std::int64_t line)
{
    // Counts the request, even when the line has no row and the view stays where it is.
    ++followScrolls_;
    lines_->centerOnLine(line);
}

void GcodePane::refreshStatus()
{
    status_->setText(AppStrings::gcodeLineStatus(currentLine_, store_.lineCount(), currentLayer_ + 1));
}

FollowThrottle::Time GcodePane::now() const
{
    // The throttle subtracts these times from one another, so they must come from one clock; which
    // one is settled at construction.
    if (clock_)
        return clock_();
    return FollowThrottle::Time(steady_.elapsed());
}

} // namespace stratavue
