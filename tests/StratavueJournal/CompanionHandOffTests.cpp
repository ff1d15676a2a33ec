/*
 * Checks the hand-off of a filament mass to the companion app, from building the spoolhaven URL to
 * the link widget that opens it. The first tests cover the parts that need no widget: the URL's
 * text, the encoding of odd labels, the rounding to whole grams and the reading of stored labels.
 * The next one writes desktop entries into temporary folders and asks whether one of them declares
 * the scheme. The last one joins these parts in a SpoolhavenLink, where the setting, the installed
 * entry and the mass together decide whether the button shows, and a click must pass on the same
 * URL.
 */
#include "Stratavue/Journal/CompanionHandOff.h"
#include "Stratavue/Journal/SpoolhavenLink.h"

#include "JournalTestSupport.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace stratavue {
namespace {

using Material = FilamentInfo::Material;

QString q(const char* text) { return QString::fromUtf8(text); }

// Compares URLs in their encoded form, so that a change in percent-encoding is noticed too. A
// missing URL becomes "none", which lets one table hold both outcomes.
QString encoded(const std::optional<QUrl>& url) { return url ? QString::fromLatin1(url->toEncoded()) : q("none"); }

TEST(CompanionHandOff, ConsumeUrlCarriesWholeGramsAndTheMaterialLabel)
{
    struct Case {
        const char* name;
        std::int64_t grams;
        Material material;
        const char* expected;
    };
    // Below one gram there is no URL at all, rather than one with grams=0 or a negative number.
    const Case cases[] = {
        {"the documented example", 13, Material::petg, "spoolhaven://consume?grams=13&material=PETG"},
        {"one gram is enough", 1, Material::pla, "spoolhaven://consume?grams=1&material=PLA"},
        {"unknown material", 42, Material::unknown, "spoolhaven://consume?grams=42&material=?"},
        {"nylon's label", 250, Material::nylon, "spoolhaven://consume?grams=250&material=PA"},
        {"large mass", 1234567, Material::polycarbonate, "spoolhaven://consume?grams=1234567&material=PC"},
        {"zero grams", 0, Material::pla, "none"},
        {"negative grams", -5, Material::pla, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(CompanionHandOff::consumeURL(c.grams, c.material)), q(c.expected));
    }
    for (const Material material : allMaterials) {
        SCOPED_TRACE(std::string(toString(material)));
        const auto url = CompanionHandOff::consumeURL(5, material);
        ASSERT_TRUE(url);
        // What follows the two slashes is the URL's host, so "consume" is found there and the path
        // stays empty.
        EXPECT_EQ(url->scheme(), q("spoolhaven"));
        EXPECT_EQ(url->host(), q("consume"));
        EXPECT_TRUE(url->path().isEmpty());
        // data() is read up to a terminating zero, so the text toString gives must end with one.
        EXPECT_EQ(QUrlQuery(*url).queryItemValue(q("material"), QUrl::FullyDecoded), q(toString(material).data()));
    }
}

TEST(CompanionHandOff, LabelsAreEncodedAndNeverReadAsQuerySyntax)
{
    struct Case {
        const char* name;
        const char* label;
        const char* encodedQuery;
    };
    // A raw "&" in "PLA&grams=1000" would start a second grams item; as %26 it stays inside the
    // material value. A percent sign is encoded again even before digits: "100%25" becomes
    // "100%2525", or the reader would decode it to "100%".
    const Case cases[] = {
        {"space", "Silk PLA", "grams=7&material=Silk%20PLA"},
        {"ampersand and equals", "PLA&grams=1000", "grams=7&material=PLA%26grams%3D1000"},
        {"hash", "PETG#2", "grams=7&material=PETG%232"},
        {"plus", "PLA+", "grams=7&material=PLA%2B"},
        {"percent", "100%25", "grams=7&material=100%2525"},
        {"accents", "bobine à café", "grams=7&material=bobine%20%C3%A0%20caf%C3%A9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = CompanionHandOff::consumeURL(7, q(c.label));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->query(QUrl::FullyEncoded), q(c.encodedQuery));
        // What the companion reads back is the label itself, and there are exactly two items.
        const QUrlQuery query(*url);
        EXPECT_EQ(query.queryItems().size(), 2);
        EXPECT_EQ(query.queryItemValue(q("material"), QUrl::FullyDecoded), q(c.label));
        EXPECT_EQ(query.queryItemValue(q("grams")), q("7"));
        // A raw "#" would end the query, leaving "PETG" as the material and "2" as the fragment.
        EXPECT_TRUE(url->fragment().isNull());
    }
}

TEST(CompanionHandOff, GramsRoundHalfAwayFromZeroAndStoredLabelsMapToKnownMaterials)
{
    struct Case {
        const char* name;
        double grams;
        std::optional<std::int64_t> whole;
    };
    // The largest signed 64-bit value is about 9.22e18, so 1.0e19 has no whole number to become;
    // converting it unchecked would be undefined.
    const double huge = 1.0e19;
    // Rounding half to even would give 2 for 2.5 and -2 for -2.5; here they must be 3 and -3. A
    // negative mass still rounds to a value, as turning it down is left to consumeURL.
    const Case cases[] = {
        {"below a half", 0.49, 0},
        {"a half", 0.5, 1},
        {"twelve and a half", 12.5, 13},
        {"two and a half", 2.5, 3},
        {"negative half", -2.5, -3},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
        {"beyond 64 bits", huge, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompanionHandOff::wholeGrams(c.grams), c.whole);
    }
    EXPECT_EQ(CompanionHandOff::materialFromLabel(q("PETG")), Material::petg);
    EXPECT_EQ(CompanionHandOff::materialFromLabel(q("PA")), Material::nylon);
    // Labels match exactly: another case ("pla") or a suffix ("PLA+") already makes the material
    // unknown.
    for (const char* label : {"PLA+", "pla", "", "PLA&grams=1000", "?"})
        EXPECT_EQ(CompanionHandOff::materialFromLabel(q(label)), Material::unknown) << label;
}

// Callers give only the keys under test; the group header, type and name are the same for each
// entry. A failed ASSERT leaves this helper alone, not the test that called it.
void writeEntry(const QString& folder, const QString& name, const QByteArray& body)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=X\n" + body);
}

TEST(CompanionHandOff, InstalledWhenAnApplicationEntryDeclaresTheScheme)
{
    QTemporaryDir user;
    QTemporaryDir system;
    // The user's folder stands first, as in the desktop's own lookup, where an entry in an earlier
    // folder takes the place of a later one with the same id.
    const QStringList folders{user.path(), system.path()};
    EXPECT_FALSE(CompanionHandOff::isInstalled(folders));
    EXPECT_FALSE(CompanionHandOff::isInstalled({user.filePath(q("missing"))}));

    // "spoolhavenx" begins with the right name, so a search for the scheme as a mere piece of text
    // would wrongly accept this entry.
    writeEntry(system.path(), q("viewer.desktop"),
               "Exec=viewer %u\nMimeType=x-scheme-handler/spoolhavenx;text/plain;\n");
    writeEntry(system.path(), q("noexec.desktop"), "MimeType=x-scheme-handler/spoolhaven;\n");
    EXPECT_FALSE(CompanionHandOff::isInstalled(folders)) << "another scheme, or an entry that cannot start";

    writeEntry(system.filePath(q("vendor")), q("spool.desktop"),
               "Exec=spool %u\nMimeType=x-scheme-handler/spoolhaven;\n");
    EXPECT_TRUE(CompanionHandOff::isInstalled(folders)) << "entries in subfolders count";

    // The user's hidden entry of the same id removes the system's one.
    writeEntry(user.path(), q("vendor-spool.desktop"), "Exec=spool %u\nHidden=true\n");
    EXPECT_FALSE(CompanionHandOff::isInstalled(folders));
}

TEST(SpoolhavenLink, ShowsOnlyWhenSwitchedOnInstalledAndAtLeastOneGram)
{
    test::ensureApplication();
    test::TestSettings settings;
    test::CompanionDesktop desktop;
    test::UrlCatcher catcher(q("spoolhaven"));

    struct Case {
        const char* name;
        double grams;
        bool enabled;
        bool installed;
        const char* text; // empty: no link
    };
    const Case cases[] = {
        {"off", 12.5, false, true, ""},
        {"not installed", 12.5, true, false, ""},
        {"below half a gram", 0.49, true, true, ""},
        {"half a gram", 0.5, true, true, "Déduire 1 g d’une bobine dans Spoolhaven"},
        {"rounded up", 12.5, true, true, "Déduire 13 g d’une bobine dans Spoolhaven"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.installed)
            desktop.install();
        else
            QFile::remove(QDir(desktop.applicationsFolder()).filePath(q("app.spoolhaven.desktop")));
        settings.settings.setSpoolhavenEnabled(c.enabled);
        SpoolhavenLink link(c.grams, Material::petg, settings.settings);
        link.resize(300, 80);
        link.show();
        // The answer may come after show(), so the test waits for it. Where no app is expected the
        // condition can hold before the check has run, which is why settle() follows before
        // anything is compared.
        ASSERT_TRUE(test::waitUntil([&] { return link.isInstalled() == c.installed; }));
        test::settle();
        EXPECT_EQ(link.button()->isVisible(), *c.text != 0);
        EXPECT_EQ(link.text(), q(c.text));
        if (*c.text == 0) {
            EXPECT_EQ(link.sizeHint().height(), 0) << "takes no space";
        }
    }

    // Switching the setting on shows the link at once, the last check having found the app.
    desktop.install();
    settings.settings.setSpoolhavenEnabled(false);
    SpoolhavenLink link(3.0, Material::unknown, settings.settings);
    link.show();
    ASSERT_TRUE(test::waitUntil([&] { return link.isInstalled(); }));
    // The app is found but the setting is off: being installed is not enough for a URL.
    EXPECT_FALSE(link.url());
    settings.settings.setSpoolhavenEnabled(true);
    EXPECT_TRUE(link.button()->isVisible());
    EXPECT_EQ(encoded(link.url()), q("spoolhaven://consume?grams=3&material=?"));
    link.button()->click();
    // An ASSERT, since front() on an empty list is undefined.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(encoded(catcher.urls.front()), q("spoolhaven://consume?grams=3&material=?"));
}

} // namespace
} // namespace stratavue
