#include "Stratavue/Settings/SettingsWindow.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/AnalysisSettingsTab.h"
#include "Stratavue/Settings/AppearanceSettingsTab.h"
#include "Stratavue/Settings/CostSettingsTab.h"
#include "Stratavue/Settings/GeneralSettingsTab.h"
#include "Stratavue/Settings/LiveSettingsTab.h"
#include "Stratavue/Settings/SettingsStrings.h"

#include <QIcon>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

SettingsWindow::SettingsWindow(StudioSettings& settings, PrinterKeyStore& keys, QSettings& store, OpenWindow openWindow,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store)
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(AppStrings::settingsWindowTitle());

    tabs_ = new QTabWidget(this);
    general_ = new GeneralSettingsTab(settings, store, std::move(openWindow));
    appearance_ = new AppearanceSettingsTab(settings);
    analysis_ = new AnalysisSettingsTab(settings);
    cost_ = new CostSettingsTab(settings);
    printers_ = new LiveSettingsTab(settings, keys);
    tabs_->addTab(general_, symbolIcon(u"gearshape"), AppStrings::settingsGeneral());
    tabs_->addTab(appearance_, symbolIcon(u"paintpalette"), AppStrings::settingsAppearance());
    tabs_->addTab(analysis_, symbolIcon(u"exclamationmark.triangle"), AppStrings::settingsAnalysis());
    // The cost page's icon shows the currency chosen there.
    tabs_->addTab(cost_, symbolIcon(currencySymbolNameOf(settings.currency())), AppStrings::settingsCost());
    connect(&settings, &StudioSettings::costRatesChanged, this, [this, &settings] {
        tabs_->setTabIcon(tabs_->indexOf(cost_), symbolIcon(currencySymbolNameOf(settings.currency())));
    });
    tabs_->addTab(printers_, symbolIcon(u"antenna.radiowaves.left.and.right"), AppStrings::settingsLivePrinters());

    // Tabs carry an icon beside their title here: every title stays whole, never behind scroll arrows.
    tabs_->setFixedWidth(std::max(fixedWidth, tabs_->tabBar()->sizeHint().width() +
                                                  2 * tabs_->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap) + 4));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 0, Qt::AlignHCenter);
    // The window keeps one size on every page (fitToPage).
    layout->setSizeConstraint(QLayout::SetFixedSize);

    restorePage();
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsWindow::pageChanged);
    // Adding or deleting a printer changes the page's height; refitted once its layout has settled.
    connect(printers_, &LiveSettingsTab::rowsChanged, this, &SettingsWindow::fitToPage, Qt::QueuedConnection);
}

SettingsPage SettingsWindow::currentPage() const
{
    return allSettingsPages[static_cast<std::size_t>(std::max(tabs_->currentIndex(), 0))];
}

void SettingsWindow::selectPage(SettingsPage page) { tabs_->setCurrentIndex(static_cast<int>(page)); }

void SettingsWindow::showEvent(QShowEvent* event)
{
    restorePage();
    QWidget::showEvent(event);
}

void SettingsWindow::restorePage()
{
    // Restoring the tab is no choice of the user's: the stored text stays as it is.
    restoring_ = true;
    const auto page = settingsPageFromString(store_.value(QLatin1String(pageKey)).toString());
    tabs_->setCurrentIndex(static_cast<int>(page.value_or(SettingsPage::general)));
    restoring_ = false;
    fitToPage();
}

void SettingsWindow::pageChanged(int index)
{
    fitToPage();
    if (restoring_ || index < 0)
        return;
    store_.setValue(QLatin1String(pageKey), toString(allSettingsPages[static_cast<std::size_t>(index)]));
    store_.sync();
}

void SettingsWindow::fitToPage()
{
    // One window whatever the page: the room of the tallest page, each page at the top of it.
    int tallest = 0;
    for (int index = 0; index < tabs_->count(); ++index)
        tallest = std::max(tallest, tabs_->widget(index)->sizeHint().height());
    tabs_->setMinimumHeight(0);
    tabs_->setMaximumHeight(QWIDGETSIZE_MAX);
    const int overhead = tabs_->sizeHint().height() - tallest;
    tabs_->setFixedHeight(overhead + tallest);
    tabs_->adjustSize();
    adjustSize();
}

} // namespace stratavue
