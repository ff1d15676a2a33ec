#include "Stratavue/Welcome/WelcomeWindow.h"

#include "Stratavue/Components/ContentSizedScrollArea.h"
#include "Stratavue/Components/DialogLayout.h"

#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/DocumentActions.h"
#include "Stratavue/Welcome/DropZone.h"
#include "Stratavue/Welcome/OnboardingView.h"
#include "Stratavue/Welcome/RecentDocumentsList.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace stratavue {

namespace {

void writeToStandardError(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

WelcomeWindow::WelcomeWindow(Environment environment, QWidget* parent)
    : QMainWindow(parent), environment_(std::move(environment)), settings_(*environment_.settings),
      documents_(*environment_.documents)
{
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(AppStrings::welcomeWindowTitle());
    resize(defaultSize);
    if (!environment_.exampleRoots)
        environment_.exampleRoots = DocumentActions::defaultExampleRoots();
    if (!environment_.writeError)
        environment_.writeError = writeToStandardError;
    // The settings page's "replay" stores false: the onboarding comes back at once.
    connect(&settings_, &StudioSettings::hasSeenOnboardingChanged, this, &WelcomeWindow::showContent);
    // Files opened anywhere else (the open command, a document window's drop, the command
    // line) come into the list at once.
    connect(&documents_, &DocumentController::recentDocumentsChanged, this, [this] {
        if (!isShowingOnboarding())
            loadRecents();
    });
    showContent();
}

void WelcomeWindow::setReducesMotion(bool reduces)
{
    environment_.reducesMotion = reduces;
    if (dropZone_)
        dropZone_->setReducesMotion(reduces);
    if (onboarding_)
        onboarding_->setReducesMotion(reduces);
}

bool WelcomeWindow::isShowingOnboarding() const { return onboarding_ != nullptr; }

void WelcomeWindow::showContent()
{
    const bool onboardingWanted = !settings_.hasSeenOnboarding();
    if (centralWidget() && onboardingWanted == isShowingOnboarding())
        return;
    QWidget* content = nullptr;
    onboarding_ = nullptr;
    dropZone_ = nullptr;
    recentList_ = nullptr;
    recentScroller_ = nullptr;
    if (onboardingWanted) {
        OnboardingView::Environment onboarding;
        onboarding.bundle = environment_.bundle;
        onboarding.opener = environment_.opener;
        onboarding.applicationIcon = environment_.applicationIcon;
        onboarding.reducesMotion = environment_.reducesMotion;
        onboarding_ = new OnboardingView([this] { settings_.setHasSeenOnboarding(true); }, onboarding);
        content = onboarding_;
    } else {
        content = makeStartScreen();
    }
    content->setMinimumSize(minimumContentSize);
    // Replaces (and deletes) the previous content.
    setCentralWidget(content);
    if (!onboardingWanted && isVisible())
        loadRecents();
}

QWidget* WelcomeWindow::makeStartScreen()
{
    auto* screen = new QWidget;
    screen->setObjectName(QStringLiteral("startScreen"));
    auto* stack = new QVBoxLayout(screen);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(24);

    DropZone::Actions actions;
    actions.onOpen = [this] { chooseAndOpen(); };
    actions.onExample = [this](const QString& path) { openLater(path); };
    actions.onDrop = [this](const QString& path) { openLater(path); };
    dropZone_ = new DropZone(std::move(actions), *environment_.exampleRoots, screen);
    dropZone_->setReducesMotion(environment_.reducesMotion.value_or(false)); // unknown: motion
    stack->addWidget(dropZone_, 1);

    // A long list scrolls rather than growing the window past the screen.
    auto* scroller = new ContentSizedScrollArea(screen);
    scroller->setObjectName(QStringLiteral("recentDocumentsScroller"));
    // No taller than the list; the drop zone above takes whatever is left.
    scroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    recentList_ = new RecentDocumentsList([this](const QString& path) { openLater(path); });
    scroller->setWidget(recentList_);
    stack->addWidget(scroller);
    recentScroller_ = scroller;
    return screen;
}

void WelcomeWindow::loadRecents()
{
    recents_ = documents_.recentDocuments();
    if (!recentList_)
        return;
    recentList_->setDocuments(recents_);
    // The scroll area sizes itself from the list: tell the layout that it changed.
    recentScroller_->updateGeometry();
}

void WelcomeWindow::chooseAndOpen()
{
    const std::optional<QString> file = DocumentActions::chooseFile(documents_, this);
    if (file)
        openLater(*file);
}

void WelcomeWindow::openLater(const QString& path)
{
    // Out of the click, menu or drop that chose it: the document window may take a moment.
    QMetaObject::invokeMethod(
        this, [this, path] { open(path); }, Qt::QueuedConnection);
}

void WelcomeWindow::open(const QString& path)
{
    std::optional<DocumentError> failure;
    if (documents_.openDocument(path, &failure)) {
        loadRecents();
        return;
    }
    const QString fileName = QFileInfo(path).fileName();
    const QString reason = failure ? reasonText(*failure) : QString();
    environment_.writeError(AppStrings::welcomeOpenFailed(fileName, reason) + QLatin1Char('\n'));
    const bool gone = failure && failure->code() == DocumentError::Code::fileReadNoSuchFile;
    showFailure(path, gone);
}

void WelcomeWindow::makeAlert()
{
    alert_ = new QMessageBox(QMessageBox::Warning, AppStrings::failureTitle(), AppStrings::failureTitle(),
                             QMessageBox::NoButton, this);
    alert_->setObjectName(QStringLiteral("openFailureAlert"));
    alert_->setTextFormat(Qt::PlainText);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = alert_->addButton(AppStrings::recentRemove(), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("removeFromRecents"));
    QPushButton* ok = alert_->addButton(AppStrings::ok(), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    alert_->setDefaultButton(ok);
    alert_->setEscapeButton(ok);
    // However the alert goes, the failure is cleared; the entry leaves the list only when the
    // user asks (a file on a drive that is not mounted comes back with it).
    connect(alert_, &QDialog::finished, this, [this, remove] {
        if (alert_ && alert_->clickedButton() == remove && removablePath_)
            documents_.removeRecentDocument(*removablePath_);
        failedToOpen_.reset();
        removablePath_.reset();
    });
}

void WelcomeWindow::showFailure(const QString& path, bool gone)
{
    const QString fileName = QFileInfo(path).fileName();
    failedToOpen_ = fileName;
    // A recent entry whose file is gone may be taken off the list; any other failure may pass.
    removablePath_.reset();
    if (gone && recents_.contains(path))
        removablePath_ = path;
    if (!alert_)
        makeAlert();
    // A later failure replaces the name shown.
    alert_->setInformativeText(gone ? AppStrings::welcomeFileGone(fileName) : AppStrings::errorUnreadable(fileName));
    // File names are shown as they stand, never as markup.
    if (auto* informative = alert_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    alert_->findChild<QPushButton*>(QStringLiteral("removeFromRecents"))->setVisible(removablePath_.has_value());
    keepTitleWhole(*alert_);
    alert_->open();
}

void WelcomeWindow::showEvent(QShowEvent* event)
{
    // The start screen reads the recent documents each time it comes on screen.
    if (!isShowingOnboarding())
        loadRecents();
    QMainWindow::showEvent(event);
}

void WelcomeWindow::changeEvent(QEvent* event)
{
    // Coming back to the window (or leaving it): a file deleted or changed meanwhile shows its
    // date as it is now.
    if (event->type() == QEvent::ActivationChange && recentList_)
        recentList_->refreshDates();
    QMainWindow::changeEvent(event);
}

} // namespace stratavue
