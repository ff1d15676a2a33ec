#pragma once

#include <QMainWindow>

#include <functional>

class QSettings;
class QStackedWidget;

namespace stratavue {

// The window shown at launch (placeholder content until the welcome screen lands): the
// onboarding while "hasSeenOnboarding" is false, the welcome content once it is true.
// GUI thread only.
class WelcomeWindow : public QMainWindow {
    Q_OBJECT
public:
    // store: the user defaults holding the onboarding flag; openFile: the Open action.
    WelcomeWindow(QSettings& store, std::function<void()> openFile, QWidget* parent = nullptr);

    // Rebuilds the content from the onboarding flag; done each time the window is shown.
    void refreshContent();
    bool isShowingOnboarding() const;

    static constexpr QSize defaultSize{1000, 760};
    static constexpr auto onboardingKey = "hasSeenOnboarding";

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSettings& store_;
    QStackedWidget* pages_ = nullptr;
    QWidget* onboarding_ = nullptr;
    QWidget* welcome_ = nullptr;
};

} // namespace stratavue
