/*
 * Lays out the playback controls in one row and connects them to the playback model in both
 * directions. Clicks, speed choices and slider edits call the model, and its change signals come
 * back through showPlaying(), showPosition() and the speed menu, so those widgets follow what the
 * model holds rather than what was clicked. The risk controls are different: their signals go out
 * to the owner of the bar, which sets their state through the setters. The readout texts come from
 * static helpers that work only from their arguments. Widths reserved for the longest expected
 * texts keep the row still while the numbers run.
 */
#include "Stratavue/Timeline/TransportBar.h"

#include "GcodeCore/PrintJob.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Timeline/SpeedMenu.h"
#include "Stratavue/Timeline/TimelineSlider.h"
#include "Stratavue/Timeline/TimelineStrings.h"
#include "Stratavue/Timeline/TransportReadout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

constexpr int tickCount = 11;
constexpr int speedReadoutWidth = 84;
constexpr int layerReadoutWidth = 150;
constexpr int playIconSize = 22;
constexpr int stepIconSize = 16;
// Padding of the timeline within the row, on each side.
constexpr int timelinePadding = 8;

// A whole number of a Double, halves away from zero; 0 when it is not a finite number.
std::int64_t rounded(double value)
{
    if (!std::isfinite(value))
        return 0;
    // A cast of a double outside the integer's range is undefined. The 64-bit maximum is about
    // 9.22e18, so clamping to 9.0e18 stays inside it.
    return static_cast<std::int64_t>(std::round(std::clamp(value, -9.0e18, 9.0e18)));
}

// A height with 0 to 2 fraction digits, as few as the value needs: 1, 1.2, 1.25.
QString heightText(double z, const QLocale& locale)
{
    // Works in whole hundredths to choose the digits: 1.2 becomes 120, which is no multiple of 100
    // but is one of 10, so one digit; 1.25 becomes 125 and gets two.
    const double hundredths = std::round(z * 100);
    const int digits = std::fmod(hundredths, 100) == 0 ? 0 : (std::fmod(hundredths, 10) == 0 ? 1 : 2);
    return locale.toString(hundredths / 100, 'f', digits);
}

QToolButton* makeButton(const QString& title, const QString& help, bool borderless)
{
    // Created without a parent; the button gets one when the constructor adds it to the row.
    auto* button = new QToolButton;
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolTip(help);
    // Only the icon is visible, so the accessible name and the tooltip carry the meaning.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(borderless);
    // Reached with the Tab key but not by clicking, so a click leaves the keyboard focus where it
    // was, for example on the timeline with its arrow keys.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// Keeps a reference to the model, which the callbacks and event handlers below read, so the model
// must outlive the bar.
TransportBar::TransportBar(PlaybackViewModel& playback, QWidget* parent)
    : QWidget(parent), playback_(playback),
      playPause_(makeButton(AppStrings::play(), AppStrings::playPauseHelp(), true)),
      previous_(makeButton(AppStrings::previousLayer(), AppStrings::previousLayer(), false)),
      next_(makeButton(AppStrings::nextLayer(), AppStrings::nextLayer(), false)), speedMenu_(new SpeedMenu),
      stopAtRisks_(makeButton(AppStrings::stopAtRisksLabel(), AppStrings::stopAtRisksHelp(), false)),
      speedReadout_(new TransportReadout(speedReadoutWidth)), timeline_(new TimelineSlider),
      layerReadout_(new TransportReadout(layerReadoutWidth))
{
    playPause_->setIconSize(QSize(playIconSize, playIconSize));
    previous_->setIconSize(QSize(stepIconSize, stepIconSize));
    next_->setIconSize(QSize(stepIconSize, stepIconSize));
    stopAtRisks_->setIconSize(QSize(stepIconSize, stepIconSize));
    stopAtRisks_->setCheckable(true);
    // Stays hidden until setShowsRiskStop(true).
    stopAtRisks_->setVisible(false);

    auto* timelineBox = new QWidget;
    auto* timelineLayout = new QHBoxLayout(timelineBox);
    timelineLayout->setContentsMargins(timelinePadding, 0, timelinePadding, 0);
    timelineLayout->addWidget(timeline_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    for (QWidget* item :
         {static_cast<QWidget*>(playPause_), static_cast<QWidget*>(previous_), static_cast<QWidget*>(next_),
          static_cast<QWidget*>(speedMenu_), static_cast<QWidget*>(stopAtRisks_), static_cast<QWidget*>(speedReadout_)})
        row->addWidget(item, 0, Qt::AlignVCenter);
    // The only item with a stretch factor, so the timeline takes the width the others leave.
    row->addWidget(timelineBox, 1, Qt::AlignVCenter);
    row->addWidget(layerReadout_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    const PrintJob& job = playback_.job();
    timeline_->setLayerCount(static_cast<int>(job.layers.size()));
    timeline_->setTickCount(tickCount);
    timeline_->setHoverLabel([this](int index) { return hoverText(playback_.job(), index); });
    timeline_->setLayerLocator([this](double fraction) { return layerAt(playback_, fraction); });
    timeline_->setLayerStepper([this](int direction) { playback_.stepLayer(direction); });
    speedMenu_->setSpeed(playback_.speed());

    connect(playPause_, &QToolButton::clicked, this, [this] { playback_.togglePlayback(); });
    connect(previous_, &QToolButton::clicked, this, [this] { playback_.stepLayer(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { playback_.stepLayer(1); });
    // Uses clicked, which setChecked() does not emit, so setStopsAtRisks() can set the button
    // without reporting a user's choice.
    connect(stopAtRisks_, &QToolButton::clicked, this, &TransportBar::stopsAtRisksToggled);
    connect(speedMenu_, &SpeedMenu::speedChosen, this,
            [this](const PlaybackSpeed& speed) { playback_.setSpeed(speed); });
    // The edit goes to the model. When the model reports progress, showPosition() hands the
    // position back to the slider, which ignores it if it is equal.
    connect(timeline_, &TimelineSlider::positionEdited, this,
            [this](double position) { playback_.setPosition(position); });
    connect(timeline_, &TimelineSlider::riskSelected, this, &TransportBar::markerSelected);

    connect(&playback_, &PlaybackViewModel::isPlayingChanged, this, &TransportBar::showPlaying);
    connect(&playback_, &PlaybackViewModel::speedChanged, this, [this] { speedMenu_->setSpeed(playback_.speed()); });
    connect(&playback_, &PlaybackViewModel::progressChanged, this, &TransportBar::showPosition);
    // A new duration can need longer time texts, so the width is reserved before they are shown.
    connect(&playback_, &PlaybackViewModel::printDurationChanged, this, [this] {
        reserveReadoutWidths();
        showPosition();
    });

    // The signals report later changes only, so the current state is shown once by hand.
    drawIcons();
    reserveReadoutWidths();
    showPlaying();
    showPosition();
    // Play and pause swap icon and title: a fixed size keeps that from re-laying out the row.
    playPause_->setFixedSize(playPause_->sizeHint());
}

void TransportBar::setRiskMarkers(std::vector<TimelineMarker> markers) { timeline_->setRisks(std::move(markers)); }

void TransportBar::setShowsRiskStop(bool shows)
{
    if (shows == showsRiskStop_)
        return;
    showsRiskStop_ = shows;
    stopAtRisks_->setVisible(shows);
}

void TransportBar::setStopsAtRisks(bool on) { stopAtRisks_->setChecked(on); }

TransportBar::Lines TransportBar::layerAndTime(const PlaybackViewModel& playback)
{
    const auto layerCount = static_cast<std::int64_t>(playback.job().layers.size());
    // The shown duration, never the timeline's own clock: until it is known, only that it is computed.
    const PrintDuration& duration = playback.printDuration();
    // Both times must be known for the pair; otherwise the second line is the duration text alone.
    // An elapsed time of 3700 s against a total of 3600 s is shown as 3600 s.
    const std::optional<Seconds> elapsed = playback.shownTime();
    return Lines{AppStrings::layerPosition(playback.currentLayer() + 1, layerCount),
                 // The time played never reads past the whole duration, to the minute shown.
                 elapsed && duration.total
                     ? AppStrings::timePosition(formattedDuration(std::min(*elapsed, *duration.total)),
                                                formattedDuration(duration))
                     : formattedDuration(duration),
                 false};
}

TransportBar::Lines TransportBar::speedAndMass(const PlaybackViewModel& playback, const QLocale& locale)
{
    // A missing speed reads as 0 with the first line flagged to be dimmed, which sets it apart
    // from a real speed of 0.
    const std::optional<float> speed = playback.currentSpeed();
    const std::int64_t shownSpeed = speed ? rounded(*speed) : 0;
    return Lines{AppStrings::transportSpeed(locale.toString(static_cast<qlonglong>(shownSpeed))),
                 AppStrings::grams(rounded(playback.depositedGrams())), !speed.has_value()};
}

QString TransportBar::hoverText(const PrintJob& job, int layerIndex, const QLocale& locale)
{
    // An index outside the job gives an empty text, which the slider takes as no bubble. With no
    // layers, that holds for every index.
    if (layerIndex < 0 || static_cast<std::size_t>(layerIndex) >= job.layers.size())
        return {};
    const Layer& layer = job.layers[static_cast<std::size_t>(layerIndex)];
    return AppStrings::hoverLayer(static_cast<std::int64_t>(layerIndex) + 1,
                                  static_cast<std::int64_t>(job.layers.size()), heightText(layer.z, locale));
}

// The exact comparison below can succeed because showPosition() gives the slider the model's own
// value, and the slider asks with it unchanged for its spoken value.
int TransportBar::layerAt(const PlaybackViewModel& playback, double fraction)
{
    // At the playback's own position the model's layer wins: a seek may have chosen one of
    // several layers that start at the same time.
    if (fraction == playback.position())
        return playback.currentLayer();
    // Uses the timeline's clock, not the shown print duration: fraction 0.25 of 4000 s looks up
    // the layer at 1000 s. If no layer is found, index 0 is used.
    const Seconds time{playback.timelineDuration().count() * fraction};
    return playback.job().layerIndex(time).value_or(0);
}

void TransportBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(QRect(0, 0, width(), 1), tone(ToneRole::hairline, palette()));
}

void TransportBar::changeEvent(QEvent* event)
{
    // The icons are made in a fixed colour taken from the palette, so a new palette needs new
    // icons.
    if (event->type() == QEvent::PaletteChange)
        drawIcons();
    // The reserved widths depend on the font and on how the locale writes numbers.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange)
        reserveReadoutWidths();
    QWidget::changeEvent(event);
}

void TransportBar::showPlaying()
{
    const bool playing = playback_.isPlaying();
    // Names what a click will do, not the present state: while playing, the button says pause.
    const QString title = playing ? AppStrings::pause() : AppStrings::play();
    playPause_->setText(title);
    playPause_->setAccessibleName(title);
    drawPlayIcon();
}

void TransportBar::showPosition()
{
    timeline_->setPosition(playback_.position());
    const Lines layer = layerAndTime(playback_);
    layerReadout_->setLines(layer.first, layer.second, layer.dimFirst);
    const Lines speed = speedAndMass(playback_);
    speedReadout_->setLines(speed.first, speed.second, speed.dimFirst);
}

// Kept apart from drawIcons() because this icon also changes with the playing state, not just with
// the palette.
void TransportBar::drawPlayIcon()
{
    const QColor color = palette().color(QPalette::ButtonText);
    playPause_->setIcon(symbolIcon(playback_.isPlaying() ? u"pause.fill" : u"play.fill", color, playIconSize));
}

void TransportBar::drawIcons()
{
    const QColor color = palette().color(QPalette::ButtonText);
    drawPlayIcon();
    previous_->setIcon(symbolIcon(u"chevron.left", color, stepIconSize));
    next_->setIcon(symbolIcon(u"chevron.right", color, stepIconSize));
    stopAtRisks_->setIcon(symbolIcon(u"exclamationmark.octagon", color, stepIconSize));
}

void TransportBar::reserveReadoutWidths()
{
    const PrintJob& job = playback_.job();
    const QLocale locale;
    const auto layerCount = static_cast<std::int64_t>(job.layers.size());
    const PrintDuration& duration = playback_.printDuration();
    QStringList times;
    if (duration.total) {
        const Seconds total = *duration.total;
        const QString totalText = formattedDuration(total);
        // Elapsed texts take the widest form below the total: the last minutes before an hour.
        const QString longestMinutes = formattedDuration(std::min(total, Seconds(3569)));
        times = {AppStrings::timePosition(totalText, totalText), AppStrings::timePosition(longestMinutes, totalText)};
    } else {
        times = {formattedDuration(duration)};
    }
    // The last layer of the count has the most digits; the pair 1 and 0 is what index 0 yields in
    // a job without layers.
    layerReadout_->reserveWidth({AppStrings::layerPosition(layerCount, layerCount), AppStrings::layerPosition(1, 0)},
                                times);
    // Four digits, grouped as the locale does it, serve as the sample for the speed, and the job's
    // whole filament mass as the largest reading of the deposited grams.
    speedReadout_->reserveWidth({AppStrings::transportSpeed(locale.toString(8888))},
                                {AppStrings::grams(rounded(job.filamentMass()))});
}

} // namespace stratavue
