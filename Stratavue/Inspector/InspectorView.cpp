/*
 * Builds the inspector column: a row of tab buttons, one scroll area that holds five pages, and
 * the slot below it. A click goes to setTab(), which records the tab, lets showSelectedTab() fill
 * and show its page, then emits tabChanged. Pages start empty: makeFollowingTab() fills three of
 * them on their first showing, refreshSummary() rebuilds the summary when its inputs have changed,
 * and the owner supplies the analysis through setAnalysis() or setAnalysisPage(). The buttons,
 * pages and made flags share one index, slot(tab).
 */
#include "Stratavue/Inspector/InspectorView.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Inspector/CurrentLayerTab.h"
#include "Stratavue/Inspector/FiltersTab.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Inspector/StudioTab.h"
#include "Stratavue/Inspector/SummaryTab.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace stratavue {

namespace {

constexpr int columnMinimumWidth = 260;
constexpr int columnIdealWidth = 320;

// Enumerators count from 0 in declaration order, so Tab::summary gives 2. buttons_ is filled by
// push_back in the order of allTabs, so that order must match the enum's, or tabButton() and
// showSelectedTab() would reach the wrong button.
std::size_t slot(InspectorView::Tab tab) { return static_cast<std::size_t>(tab); }

// A page of the scroll area holding one tab's content at its top.
QWidget* makePage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}

} // namespace

// These texts are stored as the selected tab and form part of the widgets' object names; a changed
// text would no longer match a stored one, and the view would then open on the studio tab.
QString InspectorView::toString(Tab tab)
{
    switch (tab) {
    case Tab::studio:
        return QStringLiteral("studio");
    case Tab::analysis:
        return QStringLiteral("analysis");
    case Tab::summary:
        return QStringLiteral("summary");
    case Tab::currentLayer:
        return QStringLiteral("currentLayer");
    case Tab::filters:
        return QStringLiteral("filters");
    }
    return QStringLiteral("studio");
}

std::optional<InspectorView::Tab> InspectorView::tabFromString(const QString& text)
{
    // Searching through toString() keeps the two directions in step; the match is case-sensitive,
    // so "Summary" gives none.
    for (const Tab tab : allTabs) {
        if (toString(tab) == text) {
            return tab;
        }
    }
    return std::nullopt;
}

QString InspectorView::title(Tab tab)
{
    switch (tab) {
    case Tab::studio:
        return AppStrings::tabStudio();
    case Tab::analysis:
        return AppStrings::analysisTab();
    case Tab::summary:
        return AppStrings::tabSummary();
    case Tab::currentLayer:
        return AppStrings::tabCurrentLayer();
    case Tab::filters:
        return AppStrings::tabFilters();
    }
    return AppStrings::tabStudio();
}

QString InspectorView::symbolName(Tab tab)
{
    switch (tab) {
    case Tab::studio:
        return QStringLiteral("camera.aperture");
    case Tab::analysis:
        return QStringLiteral("exclamationmark.triangle");
    case Tab::summary:
        return QStringLiteral("list.bullet.rectangle");
    case Tab::currentLayer:
        return QStringLiteral("square.stack.3d.up");
    case Tab::filters:
        return QStringLiteral("line.3.horizontal.decrease");
    }
    return QString();
}

InspectorView::InspectorView(PlayerController& controller, const QString& storedTab, QWidget* parent)
    : QWidget(parent), controller_(controller), tab_(tabFromString(storedTab).value_or(Tab::studio))
{
    setMinimumWidth(columnMinimumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    // The tab picker: one icon segment per tab, spanning the column.
    auto* picker = new QWidget(this);
    picker->setAccessibleName(AppStrings::inspectorAccessibilityLabel());
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(2);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const Tab tab : allTabs) {
        auto* button = new QToolButton(picker);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(symbolIcon(symbolName(tab)));
        button->setIconSize(QSize(18, 18));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolTip(title(tab).toHtmlEscaped());
        button->setAccessibleName(title(tab));
        button->setObjectName(QStringLiteral("tab-") + toString(tab));
        // In an exclusive group, checking one button unchecks the previous one, and a click on the
        // checked button leaves it checked, so the mark stays although setTab() returns early for
        // that tab.
        group->addButton(button);
        pickerLayout->addWidget(button);
        buttons_.push_back(button);
        // `clicked` comes from the user, not from setChecked(), so showSelectedTab() can check a
        // button without calling back into setTab().
        connect(button, &QToolButton::clicked, this, [this, tab] { setTab(tab); });
    }
    layout->addWidget(picker);

    // One scroll area; only the selected page is visible, so it sizes the content alone.
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll_);
    pagesLayout_ = new QVBoxLayout(content);
    pagesLayout_->setContentsMargins(0, 0, 0, 32);
    pagesLayout_->setSpacing(0);
    for (const Tab tab : allTabs) {
        QWidget* page = makePage(content);
        page->setObjectName(QStringLiteral("page-") + toString(tab));
        page->hide();
        pagesLayout_->addWidget(page);
        pages_[slot(tab)] = page;
    }
    pagesLayout_->addStretch(1);
    scroll_->setWidget(content);
    layout->addWidget(scroll_, 1);

    companionSlot_ = new QWidget(this);
    companionSlot_->setObjectName(QStringLiteral("companionSlot"));
    auto* companionLayout = new QVBoxLayout(companionSlot_);
    companionLayout->setContentsMargins(0, 0, 0, 0);
    companionSlot_->hide();
    layout->addWidget(companionSlot_);

    // The summary follows the re-timing and the cost rates.
    const auto summaryInputsChanged = [this] {
        // Marking comes first, since refreshSummary() keeps a summary that is not stale. While
        // another tab is shown the rebuild waits until showSelectedTab() next opens the summary,
        // so several changes cost one rebuild.
        summaryStale_ = true;
        if (tab_ == Tab::summary) {
            refreshSummary();
        }
    };
    connect(&controller_, &PlayerController::kinematicsChanged, this, summaryInputsChanged);
    connect(&controller_.settings(), &StudioSettings::costRatesChanged, this, summaryInputsChanged);

    // Runs last, as it uses the buttons and pages made above; the stored tab opens without a
    // tabChanged.
    showSelectedTab();
}

InspectorView::~InspectorView() = default;

QSize InspectorView::sizeHint() const { return QSize(columnIdealWidth, QWidget::sizeHint().height()); }

void InspectorView::setTab(Tab tab)
{
    if (tab_ == tab) {
        return;
    }
    // The tab and its page change before the signal, so a receiver that reads tab() or storedTab()
    // gets the new one.
    tab_ = tab;
    showSelectedTab();
    emit tabChanged(toString(tab_));
}

void InspectorView::makeFollowingTab(Tab tab)
{
    // The tabs that follow the player by themselves, each made the first time it shows: a window
    // opening a print makes only the one it shows.
    QWidget* page = pages_[slot(tab)];
    // Without this check, each return to a tab would add another copy of its content below the
    // first.
    if (made_[slot(tab)])
        return;
    switch (tab) {
    case Tab::studio:
        page->layout()->addWidget(new StudioTab(controller_, page));
        break;
    case Tab::currentLayer:
        page->layout()->addWidget(new CurrentLayerTab(controller_, page));
        break;
    case Tab::filters: {
        auto* filters = new FiltersTab(controller_.filter(), page);
        page->layout()->addWidget(filters);
        // The filter travels both ways: a choice in the tab goes to the controller, and the
        // controller's filterChanged comes back through setFilter(). The second connection has the
        // tab as its context, so it ends when the tab is destroyed.
        connect(filters, &FiltersTab::filterChanged, &controller_, &PlayerController::setFilter);
        connect(&controller_, &PlayerController::filterChanged, filters,
                [this, filters] { filters->setFilter(controller_.filter()); });
        break;
    }
    // These two are filled elsewhere, by setAnalysisPage() and refreshSummary(), so their made_
    // flags stay false.
    case Tab::analysis:
    case Tab::summary:
        return;
    }
    made_[slot(tab)] = true;
}

void InspectorView::showSelectedTab()
{
    makeFollowingTab(tab_);
    buttons_[slot(tab_)]->setChecked(true);
    if (tab_ == Tab::summary) {
        refreshSummary();
    }
    for (const Tab tab : allTabs) {
        pages_[slot(tab)]->setVisible(tab == tab_);
    }
}

void InspectorView::refreshSummary()
{
    if (!summaryStale_ && summary_) {
        return;
    }
    const PrintJob& job = controller_.playback().job();
    const auto cost = PrintCost::estimate(job, controller_.settings().costRates(), controller_.computedDuration());
    QWidget* page = pages_[slot(Tab::summary)];
    // Deleting the widget also takes it out of the page's layout, so the page holds one summary at
    // a time; on the first call the pointer is null and delete does nothing.
    delete summary_;
    summary_ = new SummaryTab(job, controller_.printDuration(), cost, controller_.kinematics(), page);
    page->layout()->addWidget(summary_);
    summary_->show(); // a child added to a shown page stays hidden until asked
    summaryStale_ = false;
}

void InspectorView::setAnalysisPage(QWidget* page)
{
    QWidget* holder = pages_[slot(Tab::analysis)];
    // takeAt() hands over the layout item, which does not own its widget, so both are deleted. It
    // returns null once the layout is empty, which ends the loop. `page` must therefore not be the
    // page already held.
    while (QLayoutItem* item = holder->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (page) {
        page->setParent(holder);
        holder->layout()->addWidget(page);
        page->show();
    }
}

void InspectorView::setAnalysis(AnalysisViewModel& analysis, AnalysisTab::OnSelect onSelect,
                                const DocumentSourceModel* source)
{
    auto* tab = new AnalysisTab(analysis, std::move(onSelect));
    tab->setReduceMotion(reducesMotion_);
    if (source) {
        tab->followSource(*source);
    }
    setAnalysisPage(tab);
}

void InspectorView::setReducesMotion(bool reduces)
{
    reducesMotion_ = reduces;
    // Null when no analysis is set, or when setAnalysisPage() was given a page with no AnalysisTab
    // in it; the stored flag then waits for the next setAnalysis().
    if (auto* tab = pages_[slot(Tab::analysis)]->findChild<AnalysisTab*>())
        tab->setReduceMotion(reduces);
}

void InspectorView::setCompanion(QWidget* companion)
{
    // companion_ is a QPointer, so it turns null if the widget was destroyed elsewhere, and this
    // delete then does nothing.
    delete companion_;
    companion_ = companion;
    if (companion_) {
        companion_->setParent(companionSlot_);
        companionSlot_->layout()->addWidget(companion_);
        companion_->show();
    }
    companionSlot_->setVisible(companion_ != nullptr);
}

QAbstractButton* InspectorView::tabButton(Tab tab) const { return buttons_[slot(tab)]; }

QWidget* InspectorView::page(Tab tab) const { return pages_[slot(tab)]; }

} // namespace stratavue
