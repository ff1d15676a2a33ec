/*
 * Shows a risk's suggestion and line number at once and fetches its excerpt in the background.
 * setRisk and setSource both lead to load, which cancels the earlier read and starts one for the
 * current risk and text; the result goes through showExcerpt, a failure through setReadFailed.
 * Both emit excerptChanged only on a real change, so that the list holding the panel can give it a
 * new height.
 */
#include "Stratavue/Analysis/RiskDetail.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/GcodeExcerptBlock.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

RiskDetail::RiskDetail(QWidget* parent, ExcerptReader reader)
    : QWidget(parent),
      reader_(reader ? std::move(reader)
                     : ExcerptReader([](std::int64_t line, const SharedBytes& text, const GcodeLineIndex& index) {
                           return GcodeExcerpt::around(line, text.span(), index);
                       })),
      suggestion_(new QLabel(this)), lineNumber_(new QLabel(this)),
      failure_(new QLabel(AppStrings::analysisExcerptUnreadable(), this)), block_(new GcodeExcerptBlock(this)),
      work_(std::make_unique<BackgroundWork>(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 8);
    layout->setSpacing(8);
    suggestion_->setTextFormat(Qt::PlainText);
    suggestion_->setWordWrap(true);
    suggestion_->setFont(textFont(TextRole::caption, font()));
    lineNumber_->setTextFormat(Qt::PlainText);
    lineNumber_->setFont(textFont(TextRole::caption, font()));
    lineNumber_->setForegroundRole(QPalette::PlaceholderText);
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setFont(textFont(TextRole::caption, font()));
    failure_->setForegroundRole(QPalette::PlaceholderText);
    block_->setAccessibleName(QString());
    layout->addWidget(suggestion_);
    layout->addWidget(lineNumber_);
    layout->addWidget(failure_);
    layout->addWidget(block_);
    lineNumber_->hide();
    failure_->hide();
    block_->hide();
}

// Defined here because the header only declares BackgroundWork, and deleting it needs the complete
// type.
RiskDetail::~RiskDetail() = default;

void RiskDetail::setSource(std::optional<SharedBytes> text, GcodeLineIndex index)
{
    if (text.has_value() == text_.has_value() && (!text || text->sharesMemoryWith(*text_)) && index == index_)
        return;
    text_ = std::move(text);
    index_ = std::move(index);
    // A risk chosen before its text arrived gets its lines now; an excerpt already shown stays
    // without a new read.
    if (risk_ && excerpt_.lines.empty())
        load();
}

void RiskDetail::setRisk(const Risk& risk)
{
    // Taken before risk_ is overwritten. The same id refreshes the labels but keeps the excerpt,
    // or the read in flight.
    const bool sameRisk = risk_ && risk_->id == risk.id;
    risk_ = risk;
    suggestion_->setText(AppStrings::suggestion(risk));
    lineNumber_->setVisible(risk.sourceLine >= 1);
    if (risk.sourceLine >= 1)
        lineNumber_->setText(AppStrings::analysisGcodeLine(risk.sourceLine));
    if (sameRisk)
        return;
    showExcerpt(GcodeExcerpt::empty());
    load();
}

// Both callers come here with an empty excerpt, so a failed read shows the failure text with no
// old lines beside it.
void RiskDetail::load()
{
    // A newer request replaces the one in flight, whose result is then dropped.
    work_->cancel();
    reading_ = false;
    setReadFailed(false);
    if (!risk_ || risk_->sourceLine < 1 || !text_ || text_->empty()) {
        showExcerpt(GcodeExcerpt::empty());
        return;
    }
    reading_ = true;
    const std::int64_t line = risk_->sourceLine;
    // The worker job holds its own copies of the reader, text and index, so setSource may replace
    // the members while it runs.
    work_->start<GcodeExcerpt>(
        [reader = reader_, line, text = *text_, index = index_](std::stop_token) { return reader(line, text, index); },
        [this, id = risk_->id](GcodeExcerpt&& excerpt) {
            if (!risk_ || risk_->id != id)
                return;
            reading_ = false;
            showExcerpt(std::move(excerpt));
        },
        [this, id = risk_->id](WorkFailure&& failure) {
            BackgroundWork::logFailure(failure);
            if (!risk_ || risk_->id != id)
                return;
            reading_ = false;
            setReadFailed(true);
        });
}

void RiskDetail::setReadFailed(bool failed)
{
    if (failed == readFailed_)
        return;
    readFailed_ = failed;
    failure_->setVisible(failed);
    updateGeometry();
    emit excerptChanged();
}

void RiskDetail::showExcerpt(GcodeExcerpt excerpt)
{
    if (excerpt == excerpt_)
        return;
    excerpt_ = std::move(excerpt);
    // The block gets its lines and visibility before the signal, because the list measures the
    // panel's height in response to it.
    block_->setExcerpt(excerpt_);
    block_->setVisible(!excerpt_.lines.empty());
    updateGeometry();
    emit excerptChanged();
}

// Hidden labels and a hidden block take no room in the layout, so the panel is shorter without an
// excerpt.
int RiskDetail::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

QSize RiskDetail::sizeHint() const { return layout()->totalSizeHint(); }

} // namespace stratavue
