/*
 * Runs the onboarding: it holds the current page, swaps the page widget above a fixed bar of dots
 * and buttons, and reports the end through a callback. Buttons and shortcuts lead to step(),
 * goOn() or skip(); a real change of page goes through showPage(), which builds a new page view
 * and then has updateChrome() bring the bar into line with page_. When motion is allowed, a
 * snapshot of the old page fades out over the new one. The snapshot and the animation group are
 * held in QPointers, and showPage() clears both before it starts anything new.
 */
#include "Stratavue/Welcome/OnboardingView.h"

#include "Stratavue/Components/ProminentButton.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/OnboardingPageView.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace stratavue {

namespace {

// Sizes the dots and the spoken count, so both follow the list of pages.
constexpr int pageCount = int(allOnboardingPages.size());

// The row of page dots; one accessible element labelled "Page n sur 5".
class PageDots : public QWidget {
public:
    explicit PageDots(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("onboardingDots"));
        // Five dots of 8 with four gaps of 8 make a strip 72 wide and 8 high.
        setFixedSize(pageCount * dotSize + (pageCount - 1) * spacing, dotSize);
    }

    // Takes the zero-based page index but speaks it from one: index 2 is announced as page 3 of 5.
    // The accessible name is first set here, so a call must follow construction.
    void setCurrent(int index)
    {
        current_ = index;
        setAccessibleName(AppStrings::onboardingPageOf(index + 1, pageCount));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor resting = tone(ToneRole::hairline, palette());
        for (int index = 0; index < pageCount; ++index) {
            painter.setBrush(index == current_ ? palette().color(QPalette::Highlight) : resting);
            painter.drawEllipse(QRectF(index * (dotSize + spacing), 0, dotSize, dotSize));
        }
    }

private:
    static constexpr int dotSize = 8;
    static constexpr int spacing = 8;
    int current_ = 0;
};

// Makes a button at least as wide as asked, or wider when its text needs it, so a long translation
// isn't cut off.
QPushButton* button(const QString& text, const char* name, int minimumWidth, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setMinimumWidth(std::max(minimumWidth, result->sizeHint().width() + 24));
    result->setMinimumHeight(result->sizeHint().height() + 8);
    // In a dialog, an auto-default button would answer Return itself when focused; here Return
    // belongs to the shortcuts set up in the constructor.
    result->setAutoDefault(false);
    return result;
}

} // namespace

OnboardingView::OnboardingView(std::function<void()> finish, Environment environment, QWidget* parent)
    : QWidget(parent), finish_(std::move(finish)), environment_(std::move(environment))
{
    setObjectName(QStringLiteral("onboarding"));
    // Filled in before the first page is built, since each page receives its own copy of the
    // opener.
    if (!environment_.opener)
        environment_.opener = desktopLinkOpener();
    reducesMotion_ = environment_.reducesMotion.value_or(false); // unknown: motion

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barStack = new QVBoxLayout(bar);
    barStack->setContentsMargins(24, 12, 24, 20);
    barStack->setSpacing(12);
    auto* dots = new PageDots(bar);
    dots_ = dots;
    barStack->addWidget(dots_, 0, Qt::AlignHCenter);

    auto* buttons = new QWidget(bar);
    buttons->setMaximumWidth(560);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    previous_ = button(AppStrings::onboardingPrevious(), "onboardingPrevious", 88, buttons);
    skip_ = button(AppStrings::onboardingSkip(), "onboardingSkip", 0, buttons);
    next_ = button(AppStrings::onboardingNext(), "onboardingNext", 88, buttons);
    start_ = button(AppStrings::onboardingStart(), "onboardingStart", 120, buttons);
    makeProminent(next_);
    makeProminent(start_);
    row->addWidget(previous_);
    row->addStretch();
    row->addWidget(skip_);
    row->addWidget(next_);
    row->addWidget(start_);
    buttons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addWidget(buttons, 1);
    centred->addStretch();
    barStack->addLayout(centred);
    // The bar goes in first and showPage() inserts the page at index 0, above it.
    layout_->addWidget(bar);

    connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { step(1); });
    connect(skip_, &QPushButton::clicked, this, &OnboardingView::skip);
    connect(start_, &QPushButton::clicked, this, [this] {
        if (finish_)
            finish_();
    });
    // Escape is the cancel action (skip) and Return the default action (next, then start).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &OnboardingView::skip);
    escape->setContext(Qt::WindowShortcut);
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* confirm = new QShortcut(QKeySequence(key), this, this, &OnboardingView::goOn);
        confirm->setContext(Qt::WindowShortcut);
    }
    // Must come last: it uses the layout, the dots and all four buttons. There is no earlier page
    // to fade from.
    showPage(false);
}

// At either end the held target equals the current page, so nothing is rebuilt and no fade starts.
// A step of 2 from analysis (1) goes straight to privacy (3) in a single change.
void OnboardingView::step(int step)
{
    const OnboardingPage target = steppedPage(page_, step);
    if (target == page_)
        return;
    page_ = target;
    showPage(!reducesMotion_);
}

// The group exists only from the start of a fade until it finishes or the next showPage() removes
// it.
bool OnboardingView::isFading() const { return fade_ != nullptr; }

std::optional<QUrl> OnboardingView::privacyURL() const
{
    return parsedWebAddress(productPageURL(environment_.bundle) + QStringLiteral("/privacy.html"));
}

// Return does what the visible prominent button does: start on the last page, next on the others.
void OnboardingView::goOn()
{
    if (page_ == OnboardingPage::afterPrint) {
        if (finish_)
            finish_();
        return;
    }
    step(1);
}

// Escape still arrives here on the last page, where the skip button is hidden, and must not end
// the onboarding there.
void OnboardingView::skip()
{
    if (page_ == OnboardingPage::afterPrint)
        return;
    if (finish_)
        finish_();
}

// Replaces the shown page with a new view of page_, which the caller has already set. The fade is
// only a request: it needs an old page that is visible.
void OnboardingView::showPage(bool fade)
{
    // A fade still running ends at once: its outgoing picture goes, the shown page stays whole.
    if (fade_)
        fade_->stop();
    // The group goes before the widgets, as its animations drive effects those widgets own. Both
    // pointers then read null, and deleting null is harmless on the first call.
    delete fade_.data();
    delete outgoing_.data();

    // Only an unset icon falls back to the window icon. One set to a null icon stays null, and the
    // welcome page then draws its symbol.
    const QIcon icon = environment_.applicationIcon.value_or(QApplication::windowIcon());
    auto* incoming = new OnboardingPageView(page_, privacyURL(), icon, environment_.opener, this);
    OnboardingPageView* old = pageView_;
    if (old) {
        // Born at its final size, the page lays out once.
        incoming->setGeometry(old->geometry());
        if (fade && old->isVisible()) {
            // The old page leaves as a picture over the new one, both fading.
            old->setGraphicsEffect(nullptr);
            outgoing_ = new QLabel(this);
            outgoing_->setPixmap(old->grab());
            outgoing_->setGeometry(old->geometry());
        }
        // replaceWidget() returns the old layout item, which is the caller's to delete, and leaves
        // the old widget alive. The widget is deleted separately, after its picture was taken.
        delete layout_->replaceWidget(old, incoming);
        delete old;
    } else {
        layout_->insertWidget(0, incoming, 1);
    }
    pageView_ = incoming;
    updateChrome();
    // Any earlier picture was deleted above, so this one exists only if a fade was prepared in
    // this call.
    if (!outgoing_)
        return;

    // A child created under a visible parent stays hidden until shown; raising it puts it over the
    // new page.
    outgoing_->show();
    outgoing_->raise();
    auto* incomingOpacity = new QGraphicsOpacityEffect(incoming);
    incoming->setGraphicsEffect(incomingOpacity);
    auto* outgoingOpacity = new QGraphicsOpacityEffect(outgoing_);
    outgoing_->setGraphicsEffect(outgoingOpacity);
    fade_ = new QParallelAnimationGroup(this);
    for (auto [effect, from, to] : {std::tuple{incomingOpacity, 0.0, 1.0}, std::tuple{outgoingOpacity, 1.0, 0.0}}) {
        auto* animation = new QPropertyAnimation(effect, "opacity", fade_);
        // The two opacities mirror each other over 250 ms: after 125 ms both stand at 0.5.
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(from);
        animation->setEndValue(to);
        fade_->addAnimation(animation);
    }
    // Runs when the fade reaches its end, not when stop() cuts it short; showPage() cleans up
    // itself in that case. Removing the effect also deletes it, so the page paints directly again.
    connect(fade_, &QAbstractAnimation::finished, this, [this, incoming] {
        if (pageView_ == incoming)
            incoming->setGraphicsEffect(nullptr);
        if (outgoing_)
            outgoing_->deleteLater();
        // The group is emitting this signal, so its deletion is deferred. Clearing the pointer
        // makes isFading() false at once.
        if (fade_)
            fade_->deleteLater();
        fade_ = nullptr;
    });
    fade_->start();
}

void OnboardingView::updateChrome()
{
    // The header knows dots_ only as a QWidget, since PageDots is private to this file. The cast
    // holds because the constructor stores nothing else there.
    static_cast<PageDots*>(dots_)->setCurrent(rawValue(page_));
    const bool last = page_ == OnboardingPage::afterPrint;
    // Hidden buttons take no room in the row: the first page shows skip and next, the middle ones
    // add previous, and the last shows previous and start.
    previous_->setVisible(page_ != OnboardingPage::welcome);
    skip_->setVisible(!last);
    next_->setVisible(!last);
    start_->setVisible(last);
}

// The opaque window colour goes down first, because the accent wash over it is translucent and
// fades to nothing at the bottom. The pages leave their backgrounds unfilled so that this shows
// through.
void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QColor accent = palette().color(QPalette::Highlight);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, toned(accent, ToneRole::wash));
    gradient.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), gradient);
}

} // namespace stratavue
