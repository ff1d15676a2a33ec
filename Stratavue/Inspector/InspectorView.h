#pragma once

#include "Stratavue/Analysis/AnalysisTab.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace stratavue {

class AnalysisViewModel;
class CurrentLayerTab;
class DocumentSourceModel;
class FiltersTab;
class PlayerController;
class StudioTab;

// The inspector column beside the scene: a strip of five icon tabs over one scroll area that
// shows the selected tab, and below it the companion slot, hidden until it is given content.
// The window keeps the selected tab with the document's state (`tabChanged` carries its raw
// value). GUI thread.
class InspectorView final : public QWidget {
    Q_OBJECT

public:
    enum class Tab { studio, analysis, summary, currentLayer, filters };
    static constexpr std::array<Tab, 5> allTabs{Tab::studio, Tab::analysis, Tab::summary, Tab::currentLayer,
                                                Tab::filters};

    static QString toString(Tab tab);
    // Exactly one of the five raw values; none for any other text.
    static std::optional<Tab> tabFromString(const QString& text);
    // The tab's title and its symbol name.
    static QString title(Tab tab);
    static QString symbolName(Tab tab);

    // Opens on the stored tab; a stored text that names no tab opens the studio tab.
    // `controller` must outlive the view.
    InspectorView(PlayerController& controller, const QString& storedTab, QWidget* parent = nullptr);
    ~InspectorView() override;

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    // The raw value to store with the window's state.
    QString storedTab() const { return toString(tab_); }

    // The analysis tab's page; the view takes it over (an earlier page is deleted). Until one is
    // given, the analysis tab is empty.
    void setAnalysisPage(QWidget* page);
    // Shows the document's analysis in the analysis tab: a risk picked there calls `onSelect`,
    // and the selected risk's G-code excerpt is read from the source model once its text is
    // there (none: no excerpts). The analysis and the source model must outlive the view.
    void setAnalysis(AnalysisViewModel& analysis, AnalysisTab::OnSelect onSelect, const DocumentSourceModel* source);
    // The content under the scroll area, shown on every tab; null hides the slot. The view takes
    // it over (an earlier one is deleted).
    void setCompanion(QWidget* companion);
    // The analysis page's score ring shows its score at once.
    void setReducesMotion(bool reduces);

    // The widgets, for the window and tests.
    QAbstractButton* tabButton(Tab tab) const;
    QWidget* page(Tab tab) const;
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* companionSlot() const { return companionSlot_; }

    QSize sizeHint() const override;

signals:
    void tabChanged(const QString& storedTab);

private:
    void showSelectedTab();
    void makeFollowingTab(Tab tab);
    void refreshSummary();

    PlayerController& controller_;
    Tab tab_ = Tab::studio;
    std::vector<QAbstractButton*> buttons_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* pagesLayout_ = nullptr;
    std::array<QWidget*, 5> pages_{};
    std::array<bool, 5> made_{}; // the tabs that follow the player, made on their first showing
    QWidget* summary_ = nullptr; // the summary tab inside its page, rebuilt on change
    bool summaryStale_ = true;
    QWidget* companionSlot_ = nullptr;
    QPointer<QWidget> companion_;
    bool reducesMotion_ = false;
};

} // namespace stratavue
