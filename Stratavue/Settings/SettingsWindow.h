#pragma once

#include "Stratavue/Settings/SettingsPage.h"

#include <QWidget>

#include <functional>

class QSettings;
class QTabWidget;

namespace stratavue {

class AnalysisSettingsTab;
class AppearanceSettingsTab;
class CostSettingsTab;
class GeneralSettingsTab;
class LiveSettingsTab;
class PrinterKeyStore;
class StudioSettings;

// The settings window: five pages as tabs, every control bound to the settings with no
// Apply; it reopens on the page shown last ("settings.page"). GUI thread only.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    using OpenWindow = std::function<void(const QString& identifier)>;

    // `keys` holds the printers' API keys; every object given must outlive the window.
    SettingsWindow(StudioSettings& settings, PrinterKeyStore& keys, QSettings& store, OpenWindow openWindow,
                   QWidget* parent = nullptr);

    SettingsPage currentPage() const;
    // Shows a page as if the user picked its tab (and remembers it).
    void selectPage(SettingsPage page);

    QTabWidget* tabs() const { return tabs_; }
    GeneralSettingsTab* generalTab() const { return general_; }
    AppearanceSettingsTab* appearanceTab() const { return appearance_; }
    AnalysisSettingsTab* analysisTab() const { return analysis_; }
    CostSettingsTab* costTab() const { return cost_; }
    LiveSettingsTab* printersTab() const { return printers_; }

    // The pages' width; wider only when the tab row needs more to show every tab whole.
    static constexpr int fixedWidth = 460;
    static constexpr auto pageKey = "settings.page";

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restorePage();
    void pageChanged(int index);
    void fitToPage();

    QSettings& store_;
    QTabWidget* tabs_ = nullptr;
    GeneralSettingsTab* general_ = nullptr;
    AppearanceSettingsTab* appearance_ = nullptr;
    AnalysisSettingsTab* analysis_ = nullptr;
    CostSettingsTab* cost_ = nullptr;
    LiveSettingsTab* printers_ = nullptr;
    bool restoring_ = false;
};

} // namespace stratavue
