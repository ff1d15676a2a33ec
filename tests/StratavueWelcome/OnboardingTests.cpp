/*
 * Tests the five introduction pages, first as data (header, points, symbols, texts, stepping) and
 * then in the view that shows them. OnboardingFixture::make() fills in an environment, shows a
 * view and returns it; the end callback counts in finished and opened links are collected in
 * opened. That callback leaves the view as it is, which is why tests can go on pressing buttons
 * after it has run. Each call of make() replaces the previous view, so a reference from an earlier
 * call must not be used afterwards.
 */
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Desktop/LinkButton.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/OnboardingPage.h"
#include "Stratavue/Welcome/OnboardingPageView.h"
#include "Stratavue/Welcome/OnboardingView.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include "WelcomeTestSupport.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Gives the view an identifier from which it can form a valid privacy address.
BundleInfo stratavueBundle()
{
    BundleInfo bundle;
    bundle.identifier = q("com.orvalent.stratavue");
    return bundle;
}

TEST(OnboardingPage, PagesPointsKeysAndShippedSymbols)
{
    test::ensureApplication();
    // Indexed by rawValue(page), which counts from 0 in the order of the pages. The size check
    // below keeps that index inside the five entries.
    const int pointCounts[]{3, 3, 4, 4, 4};
    ASSERT_EQ(allOnboardingPages.size(), 5u);
    for (OnboardingPage page : allOnboardingPages) {
        SCOPED_TRACE(rawValue(page));
        const OnboardingHeader header = onboardingHeader(page);
        const QList<OnboardingPoint> points = onboardingPoints(page);
        EXPECT_EQ(points.size(), pointCounts[rawValue(page)]);
        // Holds views, not copies of the text; points lives as long as this set, within the same
        // pass of the loop.
        QSet<QStringView> symbols;
        // Two keys for the header and two for each point: a page with three points checks 2 + 3 ×
        // 2 = 8 keys.
        QStringList keys{header.titleKey.toString(), header.subtitleKey.toString()};
        for (const OnboardingPoint& point : points) {
            EXPECT_FALSE(symbols.contains(point.symbol)) << "a symbol twice on one page";
            symbols.insert(point.symbol);
            keys << point.titleKey.toString() << point.textKey.toString();
            EXPECT_FALSE(symbolIcon(point.symbol).isNull())
                << point.symbol.toString().toStdString() << " is not shipped";
        }
        EXPECT_FALSE(symbolIcon(header.symbol).isNull()) << header.symbol.toString().toStdString() << " is not shipped";
        // A key that comes back unchanged counts as one without a text.
        for (const QString& key : keys)
            EXPECT_NE(AppStrings::text(key), key) << key.toStdString() << " has no text";
    }
    EXPECT_EQ(onboardingHeader(OnboardingPage::welcome).symbol, u"square.stack.3d.up");
    EXPECT_EQ(onboardingPoints(OnboardingPage::privacy)[2].symbol, u"antenna.radiowaves.left.and.right");
    EXPECT_FALSE(symbolIcon(u"arrow.up.forward.square").isNull());
    // Stepping stops at both ends instead of wrapping round or leaving the range.
    EXPECT_EQ(steppedPage(OnboardingPage::welcome, -1), OnboardingPage::welcome);
    EXPECT_EQ(steppedPage(OnboardingPage::afterPrint, 1), OnboardingPage::afterPrint);
    // A step may span several pages: analysis is at index 1, and 1 + 2 = 3 is privacy.
    EXPECT_EQ(steppedPage(OnboardingPage::analysis, 2), OnboardingPage::privacy);
}

struct OnboardingFixture : ::testing::Test {
    int finished = 0;
    QList<QUrl> opened;
    std::unique_ptr<OnboardingView> view;

    OnboardingFixture() { test::ensureApplication(); }

    // Takes the environment by value, so the defaults filled in here do not reach the caller's
    // copy.
    OnboardingView& make(OnboardingViewEnvironment environment = {})
    {
        // Tests whether a value was given, not whether it is true: an explicit false is kept for
        // the cross-fade test, and everything else runs without animation.
        if (!environment.reducesMotion)
            environment.reducesMotion = true;
        // Stands in for the system's way of opening an address, so a click starts no browser.
        // Returning true reports success.
        environment.opener = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        // An identifier set by the test is kept, even an unusable one.
        if (!environment.bundle.identifier)
            environment.bundle = stratavueBundle();
        view = std::make_unique<OnboardingView>([this] { ++finished; }, environment);
        view->resize(1000, 760);
        // isVisible() on the buttons is true only inside a shown window, and the key tests want
        // that window active.
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return *view;
    }
};

TEST_F(OnboardingFixture, ButtonsAndKeysOfEachPage)
{
    OnboardingView& onboarding = make();
    // Skip and next share one flag because they are expected to come and go together.
    struct Expected {
        bool previous;
        bool skipAndNext;
        bool start;
    };
    // One row per page: the first has no way back, and the last has start in place of skip and
    // next.
    const Expected expected[]{
        {false, true, false}, {true, true, false}, {true, true, false}, {true, true, false}, {true, false, true}};
    for (OnboardingPage page : allOnboardingPages) {
        SCOPED_TRACE(rawValue(page));
        ASSERT_EQ(onboarding.page(), page);
        const Expected& e = expected[rawValue(page)];
        EXPECT_EQ(onboarding.previousButton()->isVisible(), e.previous);
        EXPECT_EQ(onboarding.skipButton()->isVisible(), e.skipAndNext);
        EXPECT_EQ(onboarding.nextButton()->isVisible(), e.skipAndNext);
        EXPECT_EQ(onboarding.startButton()->isVisible(), e.start);
        // The spoken page number counts from 1, so the page at index 3 is read as page 4 of 5.
        EXPECT_EQ(onboarding.pageDots()->accessibleName(), AppStrings::onboardingPageOf(rawValue(page) + 1, 5));
        EXPECT_EQ(onboarding.pageView()->page(), page);
        if (page != OnboardingPage::afterPrint)
            QTest::keyClick(&onboarding, Qt::Key_Return);
    }
    // Four presses of Return have led to the last page without ending the introduction.
    EXPECT_EQ(finished, 0);
    // Escape does nothing on the last page; Return starts.
    QTest::keyClick(&onboarding, Qt::Key_Escape);
    EXPECT_EQ(finished, 0);
    // Key_Enter is the keypad's key, a different code from the Key_Return used for stepping above.
    // Either one has to work.
    QTest::keyClick(&onboarding, Qt::Key_Enter);
    EXPECT_EQ(finished, 1);
    // The callback is not limited to one run: the click raises the count from 1 to 2.
    onboarding.startButton()->click();
    EXPECT_EQ(finished, 2);

    // Previous steps back one page at a time.
    onboarding.previousButton()->click();
    EXPECT_EQ(onboarding.page(), OnboardingPage::privacy);
    // From index 3, ten steps back stop at the first page.
    onboarding.step(-10);
    EXPECT_EQ(onboarding.page(), OnboardingPage::welcome);
}

TEST_F(OnboardingFixture, EscapeAndSkipEndItOnEveryPageButTheLast)
{
    for (int pageIndex = 0; pageIndex < 4; ++pageIndex) {
        SCOPED_TRACE(pageIndex);
        // The fixture lives through all four passes, so the counter starts again with each new
        // view.
        finished = 0;
        OnboardingView& onboarding = make();
        onboarding.step(pageIndex);
        QTest::keyClick(&onboarding, Qt::Key_Escape);
        EXPECT_EQ(finished, 1);
        // Escape has neither closed the view nor changed the page, so skip can still be clicked
        // and counts a second time.
        onboarding.skipButton()->click();
        EXPECT_EQ(finished, 2);
        EXPECT_EQ(onboarding.page(), allOnboardingPages[std::size_t(pageIndex)]);
    }
}

TEST_F(OnboardingFixture, PagesCrossFadeUnlessMotionIsReduced)
{
    OnboardingViewEnvironment environment;
    // An explicit false, which make() leaves alone, so this view does animate.
    environment.reducesMotion = false;
    OnboardingView& onboarding = make(environment);
    onboarding.nextButton()->click();
    EXPECT_TRUE(onboarding.isFading());
    // The fade works through a graphics effect on the page view; once it is over, the effect must
    // be gone.
    EXPECT_NE(onboarding.pageView()->graphicsEffect(), nullptr);
    // A step during the fade ends it at once and fades to the newest page.
    onboarding.nextButton()->click();
    EXPECT_EQ(onboarding.page(), OnboardingPage::video);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !onboarding.isFading(); }, 3000));
    EXPECT_EQ(onboarding.pageView()->graphicsEffect(), nullptr);
    // The page that faded out must be deleted, not merely hidden, or pages would pile up with each
    // step.
    EXPECT_EQ(onboarding.findChildren<OnboardingPageView*>().size(), 1);

    // Takes effect on a live view: the next step shows its page at once, so the checks below need
    // no waiting.
    onboarding.setReducesMotion(true);
    onboarding.nextButton()->click();
    EXPECT_FALSE(onboarding.isFading());
    EXPECT_EQ(onboarding.pageView()->graphicsEffect(), nullptr);
    EXPECT_EQ(onboarding.page(), OnboardingPage::privacy);
}

TEST_F(OnboardingFixture, WelcomePagePicture)
{
    OnboardingViewEnvironment withIcon;
    withIcon.applicationIcon = symbolIcon(u"cube");
    // The first view is used up within this line, since the next make() destroys it.
    EXPECT_TRUE(make(withIcon).pageView()->showsApplicationIcon());

    OnboardingViewEnvironment withoutIcon;
    // With a null icon the header falls back to the page's own symbol.
    withoutIcon.applicationIcon = QIcon();
    OnboardingView& onboarding = make(withoutIcon);
    EXPECT_FALSE(onboarding.pageView()->showsApplicationIcon());
    EXPECT_EQ(onboarding.pageView()->headerSymbol(), q("square.stack.3d.up"));
    onboarding.step(1);
    EXPECT_EQ(onboarding.pageView()->headerSymbol(), q("exclamationmark.triangle"));
}

TEST_F(OnboardingFixture, PrivacyLinkOpensTheWebPageOnly)
{
    OnboardingView& onboarding = make();
    // Three steps from the first page, index 0, lead to privacy at index 3.
    onboarding.step(3);
    ASSERT_EQ(onboarding.page(), OnboardingPage::privacy);
    LinkButton* link = onboarding.pageView()->privacyLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), AppStrings::aboutPrivacy());
    EXPECT_EQ(link->url().scheme(), q("https"));
    EXPECT_TRUE(link->url().path().endsWith(q("/stratavue/privacy.html"))) << link->url().toString().toStdString();
    // The click ends in the opener set by make(), which records the address.
    link->click();
    EXPECT_EQ(opened, QList<QUrl>{link->url()});
    // Everything fits the default window: no scroll bar.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !onboarding.pageView()->verticalScrollBar()->isVisible(); }, 2000));
    // Other pages carry no link.
    onboarding.step(1);
    EXPECT_EQ(onboarding.pageView()->privacyLink(), nullptr);
}

TEST_F(OnboardingFixture, PrivacyPageWithoutAValidAddressHasNoLink)
{
    OnboardingViewEnvironment environment;
    // The space and the broken percent sequence make the address invalid. The identifier is set,
    // so make() does not replace it.
    environment.bundle.identifier = q("com.orvalent.strata vue%zz");
    OnboardingView& onboarding = make(environment);
    EXPECT_FALSE(onboarding.privacyURL().has_value());
    onboarding.step(3);
    EXPECT_EQ(onboarding.pageView()->privacyLink(), nullptr);
    EXPECT_EQ(onboardingPoints(onboarding.page()).size(), 4);
    // Losing the link must not cost the page its points: each point's widget is looked up by its
    // object name, which is the symbol's name.
    for (const OnboardingPoint& point : onboardingPoints(onboarding.page()))
        EXPECT_NE(onboarding.pageView()->findChild<QWidget*>(point.symbol.toString()), nullptr);
}

} // namespace
} // namespace stratavue
