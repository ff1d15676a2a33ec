#include "Stratavue/Settings/SettingsWindow.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Settings/AnalysisSettingsTab.h"
#include "Stratavue/Settings/AppearanceSettingsTab.h"
#include "Stratavue/Settings/CostSettingsTab.h"
#include "Stratavue/Settings/GeneralSettingsTab.h"
#include "Stratavue/Settings/LiveSettingsTab.h"

#include <QIcon>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

namespace {

// The desktop theme's nearest icon for each symbol name of a tab.
QIcon tabIcon(const QString& symbol)
{
    static const std::pair<const char*, const char*> names[] = {
        {"gearshape", "preferences-system"},
        {"paintpalette", "preferences-desktop-color"},
        {"exclamationmark.triangle", "dialog-warning"},
        {"antenna.radiowaves.left.and.right", "network-wireless"},
        {"banknote", "accessories-calculator"},
    };
    for (const auto& [from, to] : names) {
        if (symbol == QLatin1String(from))
            return QIcon::fromTheme(QLatin1String(to));
    }
    return QIcon::fromTheme(QStringLiteral("accessories-calculator"));
}

} // namespace

SettingsWindow::SettingsWindow(StudioSettings& settings, QSettings& store, OpenWindow openWindow, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store)
{
    setObjectName(QStringLiteral("settings"));

    tabs_ = new QTabWidget(this);
    tabs_->setFixedWidth(fixedWidth);
    general_ = new GeneralSettingsTab(settings, store, std::move(openWindow));
    appearance_ = new AppearanceSettingsTab(settings);
    analysis_ = new AnalysisSettingsTab(settings);
    cost_ = new CostSettingsTab(settings);
    printers_ = new LiveSettingsTab(settings);
    tabs_->addTab(general_, tabIcon(QStringLiteral("gearshape")), AppStrings::settingsGeneral());
    tabs_->addTab(appearance_, tabIcon(QStringLiteral("paintpalette")), AppStrings::settingsAppearance());
    tabs_->addTab(analysis_, tabIcon(QStringLiteral("exclamationmark.triangle")), AppStrings::settingsAnalysis());
    tabs_->addTab(cost_, tabIcon(currencySymbolName()), AppStrings::settingsCost());
    tabs_->addTab(printers_, tabIcon(QStringLiteral("antenna.radiowaves.left.and.right")),
                  AppStrings::settingsLivePrinters());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 0, Qt::AlignHCenter);
    // The window takes the size of the page shown: fixed, and refitted on each change.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    restorePage();
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsWindow::pageChanged);
}

SettingsPage SettingsWindow::currentPage() const
{
    return allSettingsPages[static_cast<std::size_t>(std::max(tabs_->currentIndex(), 0))];
}

void SettingsWindow::selectPage(SettingsPage page)
{
    tabs_->setCurrentIndex(static_cast<int>(page));
}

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
    // Like a preferences window, the title names the page shown.
    setWindowTitle(tabs_->tabText(tabs_->currentIndex()));
    // A tab widget asks for the room of its tallest page; the window takes the room of the
    // page shown instead.
    int tallest = 0;
    for (int index = 0; index < tabs_->count(); ++index)
        tallest = std::max(tallest, tabs_->widget(index)->sizeHint().height());
    tabs_->setMinimumHeight(0);
    tabs_->setMaximumHeight(QWIDGETSIZE_MAX);
    const int overhead = tabs_->sizeHint().height() - tallest;
    tabs_->setFixedHeight(overhead + tabs_->currentWidget()->sizeHint().height());
    tabs_->adjustSize();
    adjustSize();
}

} // namespace stratavue
