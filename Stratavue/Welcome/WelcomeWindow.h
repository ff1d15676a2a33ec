#pragma once

#include "Stratavue/Desktop/BundleInfo.h"
#include "Stratavue/Desktop/WebLinks.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace stratavue {

class DocumentController;
class DropZone;
class OnboardingView;
class RecentDocumentsList;

// What the welcome window works with; tests replace what reaches the user's files, browser
// and standard error.
struct WelcomeWindowEnvironment {
    StudioSettings* settings = nullptr;                  // holds "hasSeenOnboarding"; required
    DocumentController* documents = nullptr;             // opens files, keeps the recent list; required
    BundleInfo bundle = BundleInfo::main();              // the privacy page's address
    LinkOpener opener;                                   // none: the desktop's browser
    std::optional<QStringList> exampleRoots;             // none: the installed examples
    std::function<void(const QString& line)> writeError; // none: standard error
    std::optional<QIcon> applicationIcon;                // none: the application's icon
    std::optional<bool> reducesMotion;                   // none: the desktop's setting
};

// The window shown at launch: the onboarding until it has been seen, then the start screen,
// a drop zone with the examples above the recent documents. Every file chosen here opens
// through the document controller; a file that cannot be opened writes one line to standard
// error and shows an alert, which offers to take a recent entry whose file is gone off the list.
// The window never closes itself. GUI thread only.
class WelcomeWindow : public QMainWindow {
    Q_OBJECT
public:
    using Environment = WelcomeWindowEnvironment;

    explicit WelcomeWindow(Environment environment, QWidget* parent = nullptr);

    bool isShowingOnboarding() const;
    // The desktop's answer came after the window was made.
    void setReducesMotion(bool reduces);
    // Opens the file as a document; on success the recent list is read again.
    void open(const QString& path);

    // The recent documents shown, most recent first, as the controller keeps them.
    const QStringList& recents() const { return recents_; }
    // The name of the last file that failed to open while its alert shows.
    const std::optional<QString>& failedToOpen() const { return failedToOpen_; }
    QMessageBox* failureAlert() const { return alert_; }

    OnboardingView* onboarding() const { return onboarding_; }
    DropZone* dropZone() const { return dropZone_; }
    RecentDocumentsList* recentDocumentsList() const { return recentList_; }

    static constexpr QSize defaultSize{1000, 760};
    static constexpr QSize minimumContentSize{760, 600};
    static constexpr auto onboardingKey = StudioSettings::hasSeenOnboardingKey;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showContent();
    QWidget* makeStartScreen();
    void loadRecents();
    void chooseAndOpen();
    void openLater(const QString& path);
    void makeAlert();
    // Shows the alert for a file that failed to open; `gone`: nothing is at its path any more.
    void showFailure(const QString& path, bool gone);

    Environment environment_;
    StudioSettings& settings_;
    DocumentController& documents_;
    QStringList recents_;
    std::optional<QString> failedToOpen_;
    // The recent entry that the alert offers to take off the list.
    std::optional<QString> removablePath_;
    QPointer<QMessageBox> alert_;
    // The parts of the content shown; null while the other content shows.
    OnboardingView* onboarding_ = nullptr;
    DropZone* dropZone_ = nullptr;
    RecentDocumentsList* recentList_ = nullptr;
    QWidget* recentScroller_ = nullptr;
};

} // namespace stratavue
