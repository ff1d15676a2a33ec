/*
 * Shows one of two stacked pages: onboarding until its start button is pressed, then the page with
 * the open-file button. The choice rests on a flag in the settings, not on a member;
 * refreshContent() reads it at construction, after that press and at each show event.
 */
#include "Stratavue/Documents/WelcomeWindow.h"

#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace stratavue {

namespace {

// The button is created without a parent, and the page becomes its owner here. The stretches above
// and below centre the content vertically, and an empty subtitle adds no label.
QWidget* page(const QString& title, const QString& subtitle, QPushButton* action, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->addStretch();
    auto* heading = new QLabel(title, widget);
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 2.0);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* text = new QLabel(subtitle, widget);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    layout->addSpacing(16);
    action->setParent(widget);
    layout->addWidget(action, 0, Qt::AlignHCenter);
    layout->addStretch();
    return widget;
}

} // namespace

WelcomeWindow::WelcomeWindow(QSettings& store, std::function<void()> openFile, QWidget* parent)
    : QMainWindow(parent), store_(store)
{
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(AppStrings::welcomeWindowTitle());
    resize(defaultSize);

    auto* start = new QPushButton(AppStrings::onboardingStart());
    start->setObjectName(QStringLiteral("onboardingStart"));
    connect(start, &QPushButton::clicked, this, [this] {
        // The flag must be stored first, because refreshContent() reads it back to choose the
        // page.
        store_.setValue(QLatin1String(onboardingKey), true);
        refreshContent();
    });
    auto* open = new QPushButton(AppStrings::openFile());
    open->setObjectName(QStringLiteral("openFile"));
    connect(open, &QPushButton::clicked, this, [openFile = std::move(openFile)] {
        // Calling an empty std::function throws, so without an action the button does nothing.
        if (openFile)
            openFile();
    });

    pages_ = new QStackedWidget(this);
    onboarding_ = page(AppStrings::onboardingWelcomeTitle(), AppStrings::onboardingWelcomeSubtitle(), start, pages_);
    welcome_ = page(AppStrings::welcomeWindowTitle(), AppStrings::dropZoneFormats(), open, pages_);
    pages_->addWidget(onboarding_);
    pages_->addWidget(welcome_);
    setCentralWidget(pages_);
    refreshContent();
}

void WelcomeWindow::refreshContent()
{
    // A store without the key counts as not seen, so it starts with onboarding.
    const bool seen = store_.value(QLatin1String(onboardingKey), false).toBool();
    pages_->setCurrentWidget(seen ? welcome_ : onboarding_);
}

bool WelcomeWindow::isShowingOnboarding() const
{
    return pages_->currentWidget() == onboarding_;
}

void WelcomeWindow::showEvent(QShowEvent* event)
{
    // The flag may have changed in the store while the window was hidden.
    refreshContent();
    QMainWindow::showEvent(event);
}

} // namespace stratavue
