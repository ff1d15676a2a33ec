/*
 * Shows the state of an analysis and passes two user actions back to it: running again and
 * choosing a profile. The constructor builds the widgets once; afterwards the refresh methods and
 * setCounts only update them. Nothing here listens for changes in the analysis, so the owner calls
 * the matching method when the report, the running state, the profiles or the counts change.
 * Counts are stored by severity value but displayed in the order of severitiesByRank.
 */
#include "Stratavue/Analysis/AnalysisHeader.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/AnalysisTexts.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Analysis/ScoreRing.h"
#include "Stratavue/Components/FlowLayout.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

namespace {

// The pixmap is allocated in device pixels and tagged with the ratio, so painting uses logical
// units: side 8 at ratio 2 makes a 16 × 16 image filled by an ellipse 8 units wide.
QPixmap dot(const QColor& colour, int side, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, side, side));
    return pixmap;
}

} // namespace

// The analysis is held by reference and used by the button and picker handlers, so it must outlive
// this widget.
AnalysisHeader::AnalysisHeader(AnalysisViewModel& analysis, QWidget* parent)
    : QWidget(parent), analysis_(analysis), ring_(new ScoreRing(this)), countRow_(new QWidget(this)),
      rerun_(new QToolButton(this)), picker_(new QComboBox(this))
{
    const QFont caption = textFont(TextRole::caption, font());
    // The dot is 80 % of the caption's ascent but at least 8: an ascent of 15 gives 12, one of 9
    // gives 7 and so 8. Multiplying before dividing keeps the integer result from collapsing to 0.
    const int dotSide = std::max(8, QFontMetrics(caption).ascent() * 8 / 10);

    // The entries wrap to a second line in a narrow column rather than run out of it.
    auto* counts = new FlowLayout(12, 4, countRow_);
    for (const Severity severity : AnalysisTexts::severitiesByRank) {
        // The severity's value indexes both arrays, while the loop order alone decides the place
        // on screen.
        const auto rank = static_cast<std::size_t>(severity);
        auto* entry = new QWidget(countRow_);
        auto* entryLayout = new QHBoxLayout(entry);
        entryLayout->setContentsMargins(0, 0, 0, 0);
        entryLayout->setSpacing(4);
        auto* icon = new QLabel(entry);
        icon->setPixmap(dot(RiskPresentation::tint(severity), dotSide, devicePixelRatioF()));
        auto* label = new QLabel(entry);
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        entryLayout->addWidget(icon);
        entryLayout->addWidget(label);
        counts->addWidget(entry);
        countEntries_[rank] = entry;
        countLabels_[rank] = label;
    }

    rerun_->setAutoRaise(true);
    rerun_->setIcon(symbolIcon(u"arrow.clockwise"));
    // Tool tips detect rich text by themselves, so this text is escaped; the accessible name is
    // taken literally and is not.
    rerun_->setToolTip(AppStrings::analysisRerun().toHtmlEscaped());
    rerun_->setAccessibleName(AppStrings::analysisRerun());
    connect(rerun_, &QToolButton::clicked, this, [this] { analysis_.run(); });

    auto* top = new QGridLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto* centre = new QVBoxLayout;
    centre->setSpacing(8);
    centre->addWidget(ring_, 0, Qt::AlignHCenter);
    centre->addWidget(countRow_);
    top->addLayout(centre, 0, 0);
    // The button shares the grid cell of the ring and counts, so it sits in the corner without
    // pushing the ring off centre.
    top->addWidget(rerun_, 0, 0, Qt::AlignTop | Qt::AlignRight);

    auto* profileRow = new QHBoxLayout;
    auto* profileLabel = new QLabel(AppStrings::analysisProfileLabel(), this);
    profileLabel->setTextFormat(Qt::PlainText);
    profileLabel->setBuddy(picker_);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setAccessibleName(AppStrings::analysisProfileLabel());
    profileRow->addWidget(profileLabel);
    profileRow->addStretch(1);
    profileRow->addWidget(picker_);
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Refilling the picker also changes its index, and the flag keeps that from being taken
        // for a user's choice. The range check covers -1, which means no entry is selected.
        if (fillingPicker_ || index < 0 || index >= static_cast<int>(analysis_.profiles().size()))
            return;
        analysis_.setProfile(analysis_.profiles()[static_cast<std::size_t>(index)]);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addLayout(profileRow);
    // A file without filament has no material to choose a profile for.
    const bool offersProfiles = !analysis_.commandsNoExtrusion();
    // Decided once at construction; the refresh methods leave the visibility of this row alone.
    profileLabel->setVisible(offersProfiles);
    picker_->setVisible(offersProfiles);

    refreshProfiles();
    // Zero counts hide the row and its entries until real counts are given.
    setCounts({0, 0, 0});
    refreshState();
}

void AnalysisHeader::refreshState()
{
    // The report may be absent, before any result exists; the ring then gets no score either.
    const auto& report = analysis_.report();
    // The score is the whole print's: a run stopped before the last layer has none.
    const bool whole = report && !report->budgetStop;
    ring_->setScore(whole ? std::optional<int>(report->score) : std::nullopt);
    const bool running = analysis_.isRunning();
    rerun_->setEnabled(!running);
    picker_->setEnabled(!running);
}

void AnalysisHeader::refreshProfiles()
{
    // The entry shown is the one equal to the current profile (id and thresholds).
    fillingPicker_ = true;
    // Clearing the picker, adding the first entry and setting the index can each emit the change
    // signal, so all three stay between the two flag assignments.
    picker_->clear();
    // Stays -1 when no profile equals the current one, leaving the picker without a selection;
    // among equal profiles the first wins.
    int current = -1;
    const auto& profiles = analysis_.profiles();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        picker_->addItem(AnalysisTexts::profileDisplayName(profiles[i]));
        if (current < 0 && profiles[i] == analysis_.profile())
            current = static_cast<int>(i);
    }
    picker_->setCurrentIndex(current);
    fillingPicker_ = false;
}

// Counts {2, 0, 1} show the critical entry with 1, then the info entry with 2, and hide the
// warning entry.
void AnalysisHeader::setCounts(const std::array<int, 3>& counts)
{
    bool any = false;
    for (const Severity severity : AnalysisTexts::severitiesByRank) {
        const auto rank = static_cast<std::size_t>(severity);
        const int count = counts[rank];
        countEntries_[rank]->setVisible(count > 0);
        if (count > 0) {
            const QString text = AppStrings::analysisSeverityCount(count, severity);
            if (countLabels_[rank]->text() != text)
                countLabels_[rank]->setText(text);
            any = true;
        }
    }
    // With no entry left the row itself is hidden, so it takes no height under the ring.
    countRow_->setVisible(any);
}

QStringList AnalysisHeader::countTexts() const
{
    QStringList texts;
    for (const Severity severity : AnalysisTexts::severitiesByRank) {
        const auto rank = static_cast<std::size_t>(severity);
        // isHidden reports only the entry's own flag; isVisible would be false for every entry
        // while the window is not yet shown.
        if (!countEntries_[rank]->isHidden())
            texts.push_back(countLabels_[rank]->text());
    }
    return texts;
}

} // namespace stratavue
