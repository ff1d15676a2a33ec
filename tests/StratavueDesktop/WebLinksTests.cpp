/*
 * Checks how the addresses of the product's web pages are put together and what happens when one
 * is opened. A locale gives the language part, a bundle identifier gives the product part, and
 * productPageURL joins both to the base address. Opening goes through a LinkOpener passed in by
 * the caller, so the tests use lambdas that record the address or play a browser that refuses it,
 * and no real browser starts.
 */
#include "Stratavue/Desktop/BundleInfo.h"
#include "Stratavue/Desktop/WebLinks.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QMessageBox>

#include <gtest/gtest.h>

using namespace stratavue;

TEST(WebLinks, LanguagePath)
{
    struct Case {
        const char* name;
        QLocale locale;
        QString expected;
    };
    // Four languages have a part of their own; any other locale in the table gives an empty
    // string, which leaves the part out of the address. An empty and a null QString compare equal,
    // so either would pass.
    const Case cases[] = {
        {"German", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("/de")},
        {"English", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("/en")},
        {"Italian", QLocale(QLocale::Italian), QStringLiteral("/it")},
        {"Spanish", QLocale(QLocale::Spanish), QStringLiteral("/es")},
        {"French", QLocale(QLocale::French, QLocale::France), QString()},
        {"Japanese", QLocale(QLocale::Japanese), QString()},
        {"no language", QLocale::c(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(websiteLanguagePath(c.locale), c.expected);
    }
}

TEST(WebLinks, ProductSlug)
{
    struct Case {
        const char* name;
        std::optional<QString> identifier;
        QString expected;
    };
    // The slug is the last non-empty part in lower case, except that a final "com" gives way to
    // the part before it: "Maker.com" becomes "maker". In "..com.orvalent.Viewer.." the empty
    // parts drop out and "Viewer" is left. With no usable part, or no identifier, the slug is
    // empty.
    const Case cases[] = {
        {"reversed domain", QStringLiteral("com.orvalent.Stratavue"), QStringLiteral("stratavue")},
        {"last part com", QStringLiteral("Maker.com"), QStringLiteral("maker")},
        {"empty parts dropped", QStringLiteral("..com.orvalent.Viewer.."), QStringLiteral("viewer")},
        {"empty", QString(), QString()},
        {"absent", std::nullopt, QString()},
        {"only dots", QStringLiteral("..."), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BundleInfo bundle;
        bundle.identifier = c.identifier;
        EXPECT_EQ(websiteProductSlug(bundle), c.expected);
    }
}

TEST(WebLinks, ProductPageAddresses)
{
    BundleInfo bundle;
    bundle.identifier = QStringLiteral("com.orvalent.stratavue");
    const QString base = websiteBaseURL.toString();
    // The parts follow in the order base, language, product: "/de" and then "/stratavue". French
    // has no language part, so its address goes from the base straight to the product.
    EXPECT_EQ(productPageURL(bundle, QLocale(QLocale::German)) + QStringLiteral("/support.html"),
              base + QStringLiteral("/de/stratavue/support.html"));
    EXPECT_EQ(productPageURL(bundle, QLocale(QLocale::French)) + QStringLiteral("/privacy.html"),
              base + QStringLiteral("/stratavue/privacy.html"));
    // No identifier: the page ends in "/" and the files follow two slashes.
    EXPECT_EQ(productPageURL(BundleInfo{}, QLocale(QLocale::French)) + QStringLiteral("/support.html"),
              base + QStringLiteral("//support.html"));
    // The callers add their own slashes, so a base ending in one would double them in every
    // address.
    EXPECT_FALSE(base.endsWith(QLatin1Char('/')));
}

// The shown name falls back from displayName to name and then to "App"; a missing version or build
// number becomes a dash. In the full bundle both names are set and differ, which shows that
// displayName wins.
TEST(WebLinks, BundleTextsFallBack)
{
    BundleInfo full;
    full.displayName = QStringLiteral("Shown");
    full.name = QStringLiteral("Named");
    full.shortVersion = QStringLiteral("1.2");
    full.buildNumber = QStringLiteral("42");
    EXPECT_EQ(full.resolvedDisplayName(), QStringLiteral("Shown"));
    EXPECT_EQ(full.resolvedShortVersion(), QStringLiteral("1.2"));
    EXPECT_EQ(full.resolvedBuildNumber(), QStringLiteral("42"));

    BundleInfo nameOnly;
    nameOnly.name = QStringLiteral("Named");
    EXPECT_EQ(nameOnly.resolvedDisplayName(), QStringLiteral("Named"));

    const BundleInfo empty;
    EXPECT_EQ(empty.resolvedDisplayName(), QStringLiteral("App"));
    EXPECT_EQ(empty.resolvedShortVersion(), QStringLiteral("\u2014"));
    EXPECT_EQ(empty.resolvedBuildNumber(), QStringLiteral("\u2014"));
}

TEST(WebLinks, OnlyWebAddressesReachTheOpener)
{
    struct Case {
        const char* name;
        QString address;
        bool opened;
    };
    const Case cases[] = {
        {"https", QStringLiteral("https://www.orvalent.com/support.html"), true},
        {"http", QStringLiteral("http://example.org/"), true},
        {"upper-case scheme", QStringLiteral("HTTPS://example.org/"), true},
        {"file", QStringLiteral("file:///etc/passwd"), false},
        {"javascript", QStringLiteral("javascript:alert(1)"), false},
        {"custom scheme", QStringLiteral("spoolhaven://consume?grams=3"), false},
        {"relative", QStringLiteral("support.html"), false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QUrl> opened;
        // It reports success for whatever it is given, so a false result can only come from
        // openWebLink itself. The recorded list then shows that a refused address was never passed
        // on.
        const LinkOpener opener = [&opened](const QUrl& url) {
            opened.append(url);
            return true;
        };
        EXPECT_EQ(openWebLink(QUrl(c.address), opener), c.opened);
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0);
    }
    // With an empty opener even a valid web address has to come back as not opened.
    EXPECT_FALSE(openWebLink(QUrl(QStringLiteral("https://example.org")), LinkOpener{}));
}

TEST(WebLinks, UnparsableAddressesAreLeftOut)
{
    EXPECT_TRUE(parsedWebAddress(QStringLiteral("https://www.orvalent.com/stratavue/support.html")));
    // This one has a space inside its host name; the next has no scheme at all.
    EXPECT_FALSE(parsedWebAddress(QStringLiteral("https://exa mple.org/")));
    EXPECT_FALSE(parsedWebAddress(QStringLiteral("not an address")));
}

TEST(WebLinks, AnAddressNoBrowserTookIsShownToCopy)
{
    test::ensureApplication();
    const QUrl support(QStringLiteral("https://www.orvalent.com/stratavue/support.html"));
    struct Case {
        const char* name;
        QUrl url;
        bool browserTakesIt;
        bool shown;
    };
    // A message is due only when a web address found no browser. The last row is refused as well,
    // but its address is not one to offer, so no message may appear.
    const Case cases[] = {
        {"opened", support, true, false},
        {"no browser", support, false, true},
        {"not a web address", QUrl(QStringLiteral("file:///etc/passwd")), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox* message = openWebLinkOrShowAddress(
            c.url, [&](const QUrl&) { return c.browserTakesIt; }, nullptr);
        // Comparing against the expectation covers both directions, a missing message and an
        // unwanted one, and guarantees a valid pointer below the continue.
        ASSERT_EQ(message != nullptr, c.shown);
        if (!message)
            continue;
        // The call returns with the message already on screen instead of waiting for an answer, so
        // it can be examined here and has to be closed before the next case.
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->informativeText(), c.url.toString());
        EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
        message->close();
    }
}
