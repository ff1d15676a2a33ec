/*
 * Shows a comparison as a fixed header over a scrolling list of rows, with the analysis and the
 * notices below the metrics. setContent() is the way in: it drops content equal to what is shown,
 * and otherwise stores it and has rebuild() delete the old widgets and make new ones from the
 * stored copy. Rows and header use the same column widths, and the header's right margin follows
 * the scroll bar. The query methods read the widgets back, so they report what the last rebuild
 * put there.
 */
#include "Stratavue/Comparison/ComparisonTable.h"

#include "Stratavue/Comparison/ComparisonRow.h"
#include "Stratavue/Comparison/ComparisonStrings.h"
#include "Stratavue/Comparison/MiddleElidedLabel.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Model/PrintSummaryTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace stratavue {

namespace {

// The same values as the colour of a worsening in ComparisonRow.cpp, but a separate constant:
// change both to keep notices and changes alike.
const QColor noticeColour(235, 130, 30);

// Drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
std::int64_t truncated(double value) { return std::int64_t(std::trunc(value)); }

QLabel* headerLabel(QLabel* label)
{
    label->setFont(textFont(TextRole::caption, label->font(), QFont::DemiBold));
    setTone(label, ToneRole::secondary);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room above the cap height inside the label itself, which clips what it draws: the accent of
    // a capital ("Écart") is drawn whole.
    label->setContentsMargins(0, 2, 0, 0);
    return label;
}

} // namespace

// setContent() relies on this to skip work, so a field added to Content must be compared here too,
// or a change in that field alone would leave the old table standing.
bool ComparisonTable::Content::operator==(const Content& other) const
{
    return comparison.metrics == other.comparison.metrics &&
           comparison.looksLikeDifferentObjects == other.comparison.looksLikeDifferentObjects &&
           analysis == other.analysis && isAnalyzing == other.isAnalyzing && analysisFailed == other.analysisFailed &&
           leftName == other.leftName && rightName == other.rightName && analysisNotices == other.analysisNotices &&
           mixesDurationSources == other.mixesDurationSources;
}

ComparisonTable::ComparisonTable(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comparisonTable"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Outside the scrolling part, so that no row ever passes above the file names.
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("comparisonHeader"));
    headerLayout_ = new QVBoxLayout(header_);
    headerLayout_->setSpacing(0);
    column->addWidget(header_);

    body_ = new QScrollArea(this);
    body_->setObjectName(QStringLiteral("comparisonRows"));
    body_->setWidgetResizable(true);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsWidget_ = new QWidget(body_);
    layout_ = new QVBoxLayout(rowsWidget_);
    // Room on the right, so that the last column ("Écart" and the changes) keeps clear of the
    // scroll bar beside it.
    layout_->setContentsMargins(0, 0, 10, 0);
    layout_->setSpacing(0);
    body_->setWidget(rowsWidget_);
    column->addWidget(body_, 1);
    // The columns of the header stand over those of the rows, scroll bar or not.
    const auto alignHeader = [this](int minimum, int maximum) {
        // A range with maximum above minimum means the rows overflow and the bar takes width from
        // them. With a bar 15 wide the margin is 10 + 15 = 25; without one it is 10, the right
        // margin of the rows.
        const int scrollBar = maximum > minimum ? body_->verticalScrollBar()->sizeHint().width() : 0;
        headerLayout_->setContentsMargins(0, 0, 10 + scrollBar, 0);
    };
    connect(body_->verticalScrollBar(), &QScrollBar::rangeChanged, this, alignHeader);
    // The signal comes only when the range changes, so a table that fits from the start gets its
    // margin from this call.
    alignHeader(0, 0);
}

void ComparisonTable::setContent(const Content& content)
{
    // Equal content keeps the existing widgets. The first call passes, since an empty optional
    // equals no content.
    if (content_ == content)
        return;
    content_ = content;
    rebuild();
}

// Also formats the change column when a row's left value is 0, so a difference reads in the same
// unit as the values beside it.
QString ComparisonTable::formattedValue(double value, PrintJobComparison::Metric::Key key, const QLocale& locale)
{
    using Key = PrintJobComparison::Metric::Key;
    switch (key) {
    case Key::duration:
        return formattedDuration(Seconds(value));
    case Key::cost:
        return AppStrings::money(value, locale);
    case Key::filamentLength:
        // The value is in millimetres: 12345.6 becomes 12.3 before the unit is added.
        return AppStrings::metres(locale.toString(value / 1000.0, 'f', 1));
    case Key::filamentMass:
    case Key::purgeMass:
        return AppStrings::grams(roundedWhole(value));
    case Key::layerCount:
    case Key::segmentCount:
    case Key::retractionCount:
    case Key::criticalRisks:
    case Key::warningRisks:
        return locale.toString(qlonglong(truncated(value)));
    case Key::layerHeight:
    case Key::height:
        return AppStrings::millimetres(decimalText(value, 2, locale));
    case Key::footprint:
        return AppStrings::squareMillimetres(locale.toString(qlonglong(roundedWhole(value))));
    case Key::score:
        return AppStrings::compareScoreValue(truncated(value));
    }
    return {};
}

void ComparisonTable::rebuild()
{
    for (QVBoxLayout* layout : {headerLayout_, layout_}) {
        while (QLayoutItem* item = layout->takeAt(0)) {
            // Taking an item out of a layout leaves its widget with its parent, still on screen,
            // so the widget is deleted as well. Deleting at once rather than later also keeps old
            // notices out of the lookups by object name. A stretch has no widget.
            if (QWidget* widget = item->widget())
                delete widget;
            delete item;
        }
    }
    // These pointed at widgets just deleted. The queries below take null to mean that the notice
    // is not shown.
    differentObjects_ = nullptr;
    durationNote_ = nullptr;
    analysisState_ = AnalysisState::hidden;
    if (!content_)
        return;

    rebuildHeader();
    bool durationShown = false;
    for (const PrintJobComparison::Metric& metric : content_->comparison.metrics) {
        addRow(metric);
        durationShown = durationShown || metric.key == PrintJobComparison::Metric::Key::duration;
    }
    // The note qualifies the duration row, so it is left out when the metrics hold no such row.
    if (durationShown && content_->mixesDurationSources) {
        durationNote_ = notice(AppStrings::compareDurationLeavesOut(), true);
        durationNote_->setObjectName(QStringLiteral("durationLeavesOut"));
        durationNote_->setContentsMargins(0, 6, 0, 0);
        layout_->addWidget(durationNote_);
    }

    if (content_->isAnalyzing || content_->analysisFailed || content_->analysis) {
        QLabel* title = sectionTitle(AppStrings::compareAnalysisSection(), rowsWidget_);
        title->setContentsMargins(0, 12, 0, 6);
        layout_->addWidget(title);
        // Results come first, then the running state, then the failure: with results present the
        // rows show even if isAnalyzing is set, and a running analysis hides an earlier failure.
        if (content_->analysis) {
            analysisState_ = AnalysisState::rows;
            layout_->addWidget(makeDivider(rowsWidget_));
            for (const PrintJobComparison::Metric& metric : *content_->analysis)
                addRow(metric);
            for (const QString& text : content_->analysisNotices) {
                QWidget* partial = notice(text, true);
                // analysisNoticeTexts() finds these boxes by this name, which all of them share.
                partial->setObjectName(QStringLiteral("analysisPartial"));
                partial->setContentsMargins(0, 6, 0, 0);
                layout_->addWidget(partial);
            }
        } else if (content_->isAnalyzing) {
            analysisState_ = AnalysisState::running;
            auto* running = new QWidget(rowsWidget_);
            running->setObjectName(QStringLiteral("analysisRunning"));
            auto* row = new QHBoxLayout(running);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            auto* spinner = new QProgressBar(running);
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(48, 8);
            row->addWidget(spinner);
            QLabel* text = secondaryLabel(AppStrings::compareAnalysisRunning(), running);
            text->setFont(textFont(TextRole::caption, text->font()));
            row->addWidget(text);
            row->addStretch(1);
            layout_->addWidget(running);
        } else {
            analysisState_ = AnalysisState::failed;
            QWidget* failed = notice(AppStrings::compareAnalysisFailed(), false);
            failed->setObjectName(QStringLiteral("analysisFailed"));
            layout_->addWidget(failed);
        }
    }

    if (content_->comparison.looksLikeDifferentObjects) {
        differentObjects_ = notice(AppStrings::compareDifferentObjects(), true);
        differentObjects_->setObjectName(QStringLiteral("differentObjects"));
        differentObjects_->setContentsMargins(0, 12, 0, 0);
        layout_->addWidget(differentObjects_);
    }
    // The scroll area stretches the rows' widget to fill its view. This takes up the spare height,
    // so the rows stay together at the top.
    layout_->addStretch(1);
    // Widgets added to a shown table would appear only later: shown now, the table's size
    // hint counts them at once.
    for (int i = 0; i < layout_->count(); ++i) {
        if (QWidget* widget = layout_->itemAt(i)->widget())
            widget->show();
    }
}

// Must repeat the column layout of ComparisonRow: a fixed label column, two columns of equal
// stretch, a fixed change column and a spacing of 8. For a width of 500 the names share 500 - 130
// - 96 - 3 * 8 = 250, or 125 each if neither needs more. Reads content_, which must be set.
void ComparisonTable::rebuildHeader()
{
    auto* names = new QWidget(header_);
    auto* headerRow = new QHBoxLayout(names);
    headerRow->setContentsMargins(0, 3, 0, 6);
    headerRow->setSpacing(8);
    auto* corner = new QWidget(names);
    corner->setFixedWidth(ComparisonRow::labelWidth);
    headerRow->addWidget(corner);
    headerRow->addWidget(headerLabel(new MiddleElidedLabel(content_->leftName, names)), 1);
    headerRow->addWidget(headerLabel(new MiddleElidedLabel(content_->rightName, names)), 1);
    QLabel* delta = headerLabel(new QLabel(AppStrings::compareDelta(), names));
    delta->setTextFormat(Qt::PlainText);
    delta->setFixedWidth(ComparisonRow::deltaWidth);
    headerRow->addWidget(delta);
    headerLayout_->addWidget(names);
    headerLayout_->addWidget(makeDivider(header_));
    // The loop at the end of rebuild() goes through the rows' layout only, so the names are shown
    // here.
    names->show();
}

// The height at which nothing scrolls. It asks the widget inside the scroll area, because a scroll
// area limits its own size hint however many rows it holds.
int ComparisonTable::naturalHeight() const { return header_->sizeHint().height() + rowsWidget_->sizeHint().height(); }

void ComparisonTable::addRow(const PrintJobComparison::Metric& metric)
{
    const PrintJobComparison::Metric::Key key = metric.key;
    // The key is captured by value, so the formatter does not depend on the caller's metric.
    layout_->addWidget(new ComparisonRow(
        metric, [key](double value) { return formattedValue(value, key); }, rowsWidget_));
    layout_->addWidget(makeDivider(rowsWidget_));
}

// Makes an icon with a text beside it. The box already belongs to the rows' widget, but the caller
// must add it to the layout, which is also how the next rebuild finds it to delete it.
QWidget* ComparisonTable::notice(const QString& text, bool wraps)
{
    auto* box = new QWidget(rowsWidget_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(box);
    const int size = QFontMetrics(textFont(TextRole::caption, font())).height();
    icon->setPixmap(symbolPixmap(u"exclamationmark.triangle", QSize(size, size), noticeColour, devicePixelRatioF()));
    // Keeps the icon beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, box);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextRole::caption, label->font()));
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, noticeColour);
    label->setPalette(palette);
    row->addWidget(label, 1);
    return box;
}

// Rows from top to bottom, those of the analysis after those of the comparison. Dividers, titles
// and notices fail the cast, as does the stretch, whose widget is null.
std::vector<ComparisonRow*> ComparisonTable::rows() const
{
    std::vector<ComparisonRow*> result;
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* row = qobject_cast<ComparisonRow*>(layout_->itemAt(i)->widget()))
            result.push_back(row);
    }
    return result;
}

std::vector<QString> ComparisonTable::analysisNoticeTexts() const
{
    std::vector<QString> texts;
    for (QWidget* box : rowsWidget_->findChildren<QWidget*>(QStringLiteral("analysisPartial"))) {
        for (QLabel* label : box->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The icon is a QLabel too, but it holds a pixmap and no text, so this test leaves
            // just the notice.
            if (!label->text().isEmpty())
                texts.push_back(label->text());
        }
    }
    return texts;
}

bool ComparisonTable::showsDifferentObjects() const { return differentObjects_ != nullptr; }

QString ComparisonTable::durationNoteText() const
{
    if (!durationNote_)
        return {};
    // Skips the icon's label, whose text is empty, as analysisNoticeTexts() does.
    for (QLabel* label : durationNote_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!label->text().isEmpty())
            return label->text();
    }
    return {};
}

} // namespace stratavue
