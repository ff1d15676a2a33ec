#pragma once

#include "Stratavue/Desktop/BundleInfo.h"
#include "Stratavue/Desktop/WebLinks.h"
#include "Stratavue/Welcome/OnboardingPage.h"

#include <QIcon>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class QVBoxLayout;

namespace stratavue {

class OnboardingPageView;

struct OnboardingViewEnvironment {
    BundleInfo bundle = BundleInfo::main(); // gives the privacy page's address
    LinkOpener opener;                      // none: the desktop's browser
    std::optional<QIcon> applicationIcon;   // none: the application's window icon
    std::optional<bool> reducesMotion;      // none: the desktop's animation setting
};

// The five-page introduction: a page, the page dots and the buttons (previous, skip, next,
// start). Skip and start end it through `finish`; it stores nothing. Escape skips, Return
// goes on. Pages cross-fade unless motion is reduced. GUI thread only.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    using Environment = OnboardingViewEnvironment;

    explicit OnboardingView(std::function<void()> finish, Environment environment = {}, QWidget* parent = nullptr);

    OnboardingPage page() const { return page_; }
    // Moves by `step` pages, held within the first and the last.
    void step(int step);
    bool reducesMotion() const { return reducesMotion_; }
    void setReducesMotion(bool reduces) { reducesMotion_ = reduces; }
    // Whether a cross-fade is running.
    bool isFading() const;

    // The privacy page's address: the product page and "/privacy.html"; none when it does not
    // parse as a web address.
    std::optional<QUrl> privacyURL() const;

    OnboardingPageView* pageView() const { return pageView_; }
    QWidget* pageDots() const { return dots_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* startButton() const { return start_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPage(bool fade);
    void updateChrome();
    void goOn();
    void skip();

    std::function<void()> finish_;
    Environment environment_;
    bool reducesMotion_ = false;
    OnboardingPage page_ = OnboardingPage::welcome;
    QVBoxLayout* layout_ = nullptr;
    OnboardingPageView* pageView_ = nullptr;
    QPointer<QLabel> outgoing_;
    QPointer<QParallelAnimationGroup> fade_;
    QWidget* dots_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* start_ = nullptr;
};

} // namespace stratavue
