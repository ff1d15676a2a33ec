#include "Stratavue/Live/LiveBanner.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/LiveSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace stratavue {

namespace {

constexpr int iconSize = 18;

const QColor green(0x28, 0xA7, 0x45);
const QColor orange(0xF0, 0x8C, 0x00);

// The percentage of a status, halves away from zero; 0 without progress.
std::int64_t percentOf(const LiveStatus& status)
{
    return static_cast<std::int64_t>(std::llround(status.progress().value_or(0.0) * 100.0));
}

} // namespace

LiveBanner::LiveBanner(LiveSession& session, std::function<void()> onStop, QWidget* parent)
    : QFrame(parent), session_(&session), onStop_(std::move(onStop))
{
    setObjectName(QStringLiteral("liveBanner"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    icon_ = new QLabel(this);
    icon_->setFixedSize(iconSize, iconSize);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    busy_ = new QProgressBar(this);
    busy_->setRange(0, 0); // indeterminate
    busy_->setFixedSize(48, 8);
    busy_->setTextVisible(false);
    row->addWidget(busy_, 0, Qt::AlignVCenter);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("liveBannerText"));
    status_->setTextFormat(Qt::PlainText); // printer and file names as they are
    status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(status_, 1, Qt::AlignVCenter);
    row->addSpacing(8);

    stop_ = new QPushButton(AppStrings::liveStop(), this);
    stop_->setObjectName(QStringLiteral("liveStop"));
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (onStop_) {
            onStop_();
        }
    });
    row->addWidget(stop_, 0, Qt::AlignVCenter);

    connect(&session, &LiveSession::phaseChanged, this, &LiveBanner::refresh);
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
        default:
            return AppStrings::liveIdle(printerName);
        }
    }
    case LivePhase::Kind::mismatch:
        return AppStrings::liveMismatch(phase.otherFile);
    case LivePhase::Kind::connecting:
        return AppStrings::liveConnecting(printerName);
    case LivePhase::Kind::unreachable:
        return AppStrings::liveUnreachable(printerName);
    case LivePhase::Kind::ended:
        return AppStrings::liveEnded();
    }
    return {};
}

QString LiveBanner::statusText() const { return status_->text(); }

void LiveBanner::refresh()
{
    if (!session_) {
        return;
    }
    const LivePhase phase = session_->phase();
    const QString text = LiveBanner::text(phase, session_->connection().name);
    status_->setText(text);
    setAccessibleName(text);

    const bool connecting = phase.kind == LivePhase::Kind::connecting;
    busy_->setVisible(connecting);
    icon_->setVisible(!connecting);
    const bool warning = phase.kind == LivePhase::Kind::mismatch || phase.kind == LivePhase::Kind::unreachable;
    const QStringView symbol = phase.kind == LivePhase::Kind::ended ? QStringView(u"checkmark.circle")
                               : warning                            ? QStringView(u"exclamationmark.triangle")
                                                                    : QStringView(u"antenna.radiowaves.left.and.right");
    icon_->setPixmap(symbolPixmap(symbol, QSize(iconSize, iconSize), warning ? orange : green, devicePixelRatioF()));
}

} // namespace stratavue
