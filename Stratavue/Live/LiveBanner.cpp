/*
 * Turns the phase of a live session into one sentence, a symbol or busy bar, and a tip. Each
 * phaseChanged runs refresh(), which stores the full sentence, its rich-text detail and whether
 * the printer's message was cut, then calls elide() to fit the sentence to the label. A resize or
 * font change of the label runs elide() alone, so it works from those stored fields and never asks
 * the session. Messages and file names from the printer pass through plainCharacters() before they
 * reach a sentence or the tip.
 */
#include "Stratavue/Live/LiveBanner.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Live/LiveSession.h"
#include "Stratavue/Live/LiveStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

constexpr int iconSize = 18;

const QColor green(0x28, 0xA7, 0x45);
const QColor orange(0xF0, 0x8C, 0x00);

// The percentage of a status, halves away from zero; 0 without progress.
std::int64_t percentOf(const LiveStatus& status)
{
    // A progress of 0.125 gives 12.5 and is shown as 13.
    return static_cast<std::int64_t>(std::llround(status.progress().value_or(0.0) * 100.0));
}

// Characters that set or end a direction: inside a file name they could reach beyond it.
bool setsDirection(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

QString failureText(LiveFailure failure, const QString& printerName)
{
    // There is no default label, so a compiler that checks enum switches can point out a failure
    // added without a text; the return after the switch covers a value outside the enum.
    switch (failure) {
    case LiveFailure::unreachable:
        return AppStrings::liveUnreachable(printerName);
    case LiveFailure::noAnswer:
        return AppStrings::liveNoAnswer(printerName);
    case LiveFailure::keyRefused:
        return AppStrings::liveKeyRefused(printerName);
    case LiveFailure::keyUnavailable:
        return AppStrings::liveKeyUnavailable(printerName);
    case LiveFailure::unexpectedReply:
        return AppStrings::liveUnexpectedReply(printerName);
    case LiveFailure::firmwareDisconnected:
        return AppStrings::liveFirmwareDisconnected(printerName);
    }
    return AppStrings::liveUnreachable(printerName);
}

} // namespace

namespace {

// The characters of a printer's text that can be shown as they stand: no control characters, none
// that set a direction.
QList<char32_t> plainCharacters(const QString& reported)
{
    QList<char32_t> kept;
    // Going by code points rather than UTF-16 units makes the length limits count an emoji outside
    // the basic plane once, and keeps a later cut from splitting a surrogate pair.
    for (const char32_t c : reported.toUcs4()) {
        // Tabs and line breaks are control characters too and are dropped, not replaced: "a\nb"
        // becomes "ab". Callers that want a space there call simplified() first.
        if (QChar::category(c) != QChar::Other_Control && !setsDirection(c)) {
            kept.append(c);
        }
    }
    return kept;
}

} // namespace

QString LiveBanner::shownMessage(const QString& reported)
{
    QList<char32_t> kept = plainCharacters(reported.simplified());
    if (kept.size() > maximumShownMessage) {
        // One place is given up for the ellipsis: a message of 200 characters keeps its first 159
        // and ends at 160. The isolate marks added below are not counted.
        kept = kept.first(maximumShownMessage - 1);
        kept.append(U'\u2026');
    }
    // The filter has already removed any U+2069 from the message, so it cannot close this isolate
    // early.
    return QStringLiteral("\u2068") + QString::fromUcs4(kept.constData(), kept.size()) + QStringLiteral("\u2069");
}

QStringList LiveBanner::wholeMessage(const QString& reported)
{
    // Klipper breaks its sentences at about sixty columns and its paragraphs with a blank line.
    static const QRegularExpression blankLine(QStringLiteral("\\n[ \\t\\r]*\\n"));
    QStringList paragraphs;
    // The split has to come before simplified(), which would turn the blank lines into spaces.
    // "A\nB\n\nC" gives "A B" and "C"; the \r in the pattern lets blank lines with Windows line
    // ends match as well.
    for (const QString& paragraph : reported.split(blankLine, Qt::SkipEmptyParts)) {
        const QList<char32_t> kept = plainCharacters(paragraph.simplified());
        // A piece of nothing but whitespace or control characters is empty by now and would show
        // as an empty paragraph.
        if (!kept.isEmpty()) {
            paragraphs.append(QString::fromUcs4(kept.constData(), kept.size()));
        }
    }
    return paragraphs;
}

QString LiveBanner::shownFileName(const QString& reported)
{
    // Without simplified(), runs of spaces stay as the printer reported them, while a line break
    // in the name vanishes.
    QList<char32_t> kept = plainCharacters(reported);
    if (kept.size() > maximumShownFileName) {
        // Both ends stay: a file name differs at its start and its extension.
        const qsizetype head = (maximumShownFileName - 1) / 2;
        // With a limit of 80, head is 39 and tail 40, which with the ellipsis makes exactly 80.
        // Taking the tail as the remainder keeps that sum right for an even or odd limit.
        const qsizetype tail = maximumShownFileName - 1 - head;
        QList<char32_t> shortened = kept.first(head);
        shortened.append(U'\u2026');
        shortened.append(kept.last(tail));
        kept = std::move(shortened);
    }
    // First strong isolate ... pop directional isolate.
    return QStringLiteral("\u2068") + QString::fromUcs4(kept.constData(), kept.size()) + QStringLiteral("\u2069");
}

LiveBanner::LiveBanner(LiveSession& session, std::function<void()> onStop, QWidget* parent)
    : BannerFrame(parent), session_(&session), onStop_(std::move(onStop))
{
    setObjectName(QStringLiteral("liveBanner"));
    symbol()->setFixedSize(iconSize, iconSize);

    sentence()->setObjectName(QStringLiteral("liveBannerText"));
    // The sentence takes the room left beside the button and is shortened to it.
    sentence()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sentence()->setMinimumWidth(0);
    // The layout can resize the label without the banner changing size, so the label's own events
    // are watched.
    sentence()->installEventFilter(this);

    stop_ = new QPushButton(AppStrings::liveStop(), this);
    stop_->setObjectName(QStringLiteral("liveStop"));
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (onStop_) {
            onStop_();
        }
    });
    addButton(stop_);

    connect(&session, &LiveSession::phaseChanged, this, &LiveBanner::refresh);
    // The session signals only changes, so the phase it already has must be drawn here.
    refresh();
}

QString LiveBanner::text(const LivePhase& phase, const QString& printerName)
{
    switch (phase.kind) {
    case LivePhase::Kind::following: {
        const LiveStatus status = phase.status.value_or(LiveStatus{});
        switch (status.state()) {
        case LiveStatus::State::printing:
            return AppStrings::liveFollowing(printerName, percentOf(status));
        case LiveStatus::State::paused:
            return AppStrings::livePaused(printerName);
        case LiveStatus::State::error:
            return status.message() ? AppStrings::livePrintFailedBecause(printerName, shownMessage(*status.message()))
                                    : AppStrings::livePrintFailed(printerName);
        case LiveStatus::State::cancelled:
            return AppStrings::livePrintCancelled(printerName);
        case LiveStatus::State::firmwareStopped:
            return status.message()
                       ? AppStrings::liveFirmwareStoppedBecause(printerName, shownMessage(*status.message()))
                       : AppStrings::liveFirmwareStopped(printerName);
        case LiveStatus::State::firmwareStarting:
            return AppStrings::liveFirmwareStarting(printerName);
        // Idle ends up here. So would complete, but PrinterLiveSession reports that as an ended
        // phase or as idle.
        default:
            return AppStrings::liveIdle(printerName);
        }
    }
    case LivePhase::Kind::mismatch:
        return AppStrings::liveMismatch(shownFileName(phase.otherFile));
    case LivePhase::Kind::connecting:
        return AppStrings::liveConnecting(printerName);
    case LivePhase::Kind::unreachable:
        return failureText(phase.failure, printerName);
    case LivePhase::Kind::ended:
        return AppStrings::liveEnded();
    }
    return {};
}

QString LiveBanner::detail(const LivePhase& phase, const QString& printerName)
{
    const QString sentence = text(phase, printerName);
    // Without a message from the printer the tip is just the sentence, escaped because elide()
    // wraps the result as rich text.
    if (phase.kind != LivePhase::Kind::following || !phase.status || !phase.status->message()) {
        return sentence.toHtmlEscaped();
    }
    const LiveStatus& status = *phase.status;
    // The sentence without the message, then the message whole, paragraph by paragraph.
    QString lead;
    // For these two states text() builds the shortened message into its sentence; taking the
    // sentence without it keeps the message from appearing twice in the tip.
    if (status.state() == LiveStatus::State::error) {
        lead = AppStrings::livePrintFailed(printerName);
    } else if (status.state() == LiveStatus::State::firmwareStopped) {
        lead = AppStrings::liveFirmwareStopped(printerName);
    } else {
        lead = sentence;
    }
    QString shown = QStringLiteral("<p>") + lead.toHtmlEscaped() + QStringLiteral("</p>");
    for (const QString& paragraph : wholeMessage(*status.message())) {
        // wholeMessage() returns its paragraphs without isolates, unlike shownMessage(), so each
        // gets its own pair here. Escaping keeps a "<" in the message from being read as markup.
        shown += QStringLiteral("<p>\u2068") + paragraph.toHtmlEscaped() + QStringLiteral("\u2069</p>");
    }
    return shown;
}

QString LiveBanner::shownStatusText() const { return sentence()->text(); }

bool LiveBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sentence() && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        elide();
    }
    // The event is not consumed here, since the label still has to handle its own resize or font
    // change.
    return BannerFrame::eventFilter(watched, event);
}

void LiveBanner::elide()
{
    const int width = sentence()->contentsRect().width();
    // The cut starts from fullText_, not from the label's current text, so words come back when
    // the label grows wider.
    const QString shown = sentence()->fontMetrics().elidedText(fullText_, Qt::ElideRight, std::max(width, 0));
    sentence()->setText(shown);
    // What the banner cannot show, the sentence cut to the width or the printer's message cut to
    // a line, is read in its tip; a sentence shown whole has none.
    const bool cut = shown != fullText_ || messageShortened_;
    // The <qt> tag makes Qt treat the tip as rich text even when detail_ is a single escaped
    // sentence; otherwise an "&amp;" could be shown literally.
    const QString tip = cut ? QStringLiteral("<qt>") + detail_ + QStringLiteral("</qt>") : QString();
    sentence()->setToolTip(tip);
}

void LiveBanner::refresh()
{
    if (!session_) {
        return;
    }
    const LivePhase phase = session_->phase();
    fullText_ = LiveBanner::text(phase, session_->connection().name);
    detail_ = LiveBanner::detail(phase, session_->connection().name);
    const std::optional<QString> message =
        phase.kind == LivePhase::Kind::following && phase.status ? phase.status->message() : std::nullopt;
    // This has to stay the same test as in shownMessage(): after the same filtering, 161
    // characters count as cut and 160 do not. It is set before elide(), which reads it to decide
    // on the tip.
    messageShortened_ = message && plainCharacters(message->simplified()).size() > maximumShownMessage;
    elide();
    // Assistive technology gets the full sentence whatever the label's width, and the whole
    // message as description when the sentence holds only its start.
    setAccessibleName(fullText_);
    setAccessibleDescription(messageShortened_ ? wholeMessage(*message).join(QLatin1Char(' ')) : QString());

    // Klipper connecting to its micro-controller is a wait, like the session's own.
    const bool connecting =
        phase.kind == LivePhase::Kind::connecting || (phase.kind == LivePhase::Kind::following && phase.status &&
                                                      phase.status->state() == LiveStatus::State::firmwareStarting);
    // The busy bar and the symbol take turns: exactly one of them is set visible.
    busyBar()->setVisible(connecting);
    symbol()->setVisible(!connecting);
    // A phase without a status counts as idle, so it cannot set the warning through `stopped`.
    const auto state = phase.status ? phase.status->state() : LiveStatus::State::idle;
    const bool stopped = state == LiveStatus::State::error || state == LiveStatus::State::cancelled ||
                         state == LiveStatus::State::firmwareStopped;
    const bool warning = phase.kind == LivePhase::Kind::mismatch || phase.kind == LivePhase::Kind::unreachable ||
                         (phase.kind == LivePhase::Kind::following && stopped);
    // Ended is tested first and cannot be a warning, so the checkmark is green. A cancelled print
    // gets the orange triangle, a paused one the green antenna.
    const QStringView symbolName = phase.kind == LivePhase::Kind::ended ? QStringView(u"checkmark.circle")
                                   : warning                            ? QStringView(u"exclamationmark.triangle")
                                             : QStringView(u"antenna.radiowaves.left.and.right");
    symbol()->setPixmap(
        symbolPixmap(symbolName, QSize(iconSize, iconSize), warning ? orange : green, devicePixelRatioF()));
}

} // namespace stratavue
