/*
 * Fills the banner frame with a check mark, a sentence naming the saved file and two buttons: one
 * hands the full path to the reveal function, the other removes the strip.
 */
#include "Stratavue/Analysis/ReportSavedBanner.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Desktop/FileReveal.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace stratavue {

// An empty reveal function is replaced here, so the click handler can call revealFile_ without
// testing it.
ReportSavedBanner::ReportSavedBanner(std::filesystem::path file, QWidget* parent, Reveal reveal)
    : BannerFrame(parent), file_(std::move(file)), revealFile_(reveal ? std::move(reveal) : Reveal(revealInFileManager))
{
    setObjectName(QStringLiteral("reportSavedBanner"));
    busyBar()->hide();
    symbol()->setPixmap(
        symbolPixmap(u"checkmark.circle", {18, 18}, palette().color(QPalette::WindowText), devicePixelRatioF()));
    sentence()->setWordWrap(true);
    sentence()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sentence()->setText(AppStrings::reportSaved(QString::fromStdString(file_.filename().string())));

    reveal_ = new QPushButton(AppStrings::reportRevealInFolder(), this);
    reveal_->setObjectName(QStringLiteral("reportReveal"));
    reveal_->setAutoDefault(false);
    connect(reveal_, &QPushButton::clicked, this, [this] { revealFile_(file_); });
    addButton(reveal_);

    close_ = new QPushButton(AppStrings::reportSavedClose(), this);
    close_->setObjectName(QStringLiteral("reportSavedClose"));
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, [this] {
        hide();
        // The click comes from a child of this strip, so deleting at once would destroy the button
        // while it is still emitting. The strip is hidden right away and deleted later by the
        // event loop.
        deleteLater();
    });
    addButton(close_);
}

QString ReportSavedBanner::text() const { return sentence()->text(); }

} // namespace stratavue
