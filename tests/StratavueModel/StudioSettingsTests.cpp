/*
 * Runs StudioSettings against a settings file and an in-memory key store, and pins down its
 * defaults, how it reads damaged values, when it writes, when it signals and how printer keys
 * leave the settings text. Every call of file.open() gives a further handle on the same file: one
 * handle serves the object under test, while a fresh one shows what has really reached the file.
 * The store and the key store are handed in from outside and declared before the settings, so they
 * are destroyed after them. The table tests build a new file for each row, so no row sees the
 * values of another. The tests that move a key also need an application object, because the clear
 * copy is removed only after an answer that comes through the event loop.
 */
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace stratavue {
namespace {

using test::SettingsFile;
using CostRates = PrintCost::Rates;

// Lets the tests write UTF-8 literals where the settings API and the comparisons want a QString.
QString q(const char* text) { return QString::fromUtf8(text); }

// Sorts the keys so that a comparison does not depend on the order in which QSettings lists them.
// An expected list has to be written in sorted order too, for example cost.energyPrice before
// cost.printerPower.
QStringList sortedKeys(QSettings& settings)
{
    QStringList keys = settings.allKeys();
    keys.sort();
    return keys;
}

// With nothing stored, each getter has to supply its own default. The last check uses a second
// handle to show that these defaults are not written back, so a key in the file means that a
// setter or an outside writer put it there.
TEST(StudioSettings, EmptyStoreGivesTheDefaults)
{
    // The file starts without any keys.
    SettingsFile file;
    auto store = file.open();
    InMemoryKeyStore keys;
    const StudioSettings settings(*store, keys);
    EXPECT_EQ(settings.defaultPrinterID(), q("prusa-mk4"));
    EXPECT_EQ(settings.plateStyle(), PlateStyle::texturedPEI);
    EXPECT_EQ(settings.lighting(), LightingPreset::productStudio);
    EXPECT_EQ(settings.launchBehaviour(), StudioSettings::LaunchBehaviour::welcomeWindow);
    // The order in the braces is spool price, spool weight, energy price and printer power. The
    // same order applies wherever rates are written this way below.
    EXPECT_EQ(settings.costRates(), (CostRates{22.0, 1000.0, 0.25, 120.0}));
    EXPECT_EQ(settings.defaultFilamentColor(), RenderColor::fromBytes(232, 131, 58));
    EXPECT_TRUE(settings.analyzesOnOpen());
    EXPECT_FALSE(settings.spoolhavenEnabled());
    EXPECT_TRUE(settings.livePrinters().empty());
    EXPECT_FALSE(settings.stopsAtCriticalRisks());
    EXPECT_EQ(settings.fallbackProfileID(), q("pla"));
    // The default custom profile has the PLA thresholds under its own id. Without the changed id
    // the comparison would fail even though all the thresholds match.
    MaterialProfile custom = MaterialProfile::pla();
    custom.id = "custom";
    EXPECT_EQ(settings.customProfile(), custom);
    EXPECT_FALSE(settings.hasSeenOnboarding());
    // Reading writes nothing.
    EXPECT_TRUE(file.open()->allKeys().isEmpty());
}

// What one stored INI text reads as. The store keeps every scalar as text, so a number
// and the same number written as text are one and the same stored value.
TEST(StudioSettings, StoredValuesAndWhatTheyReadAs)
{
    // One row: a line of INI text and the check to run on the settings that read it. The check
    // receives a const reference, so it can look at the settings but not call a setter.
    struct Case {
        const char* name;
        const char* ini;
        std::function<void(const StudioSettings&)> check;
    };
    // Values that cannot be read give the default rather than an error. The switches differ in
    // what they accept: analysis.onOpen=0 is not taken as a Boolean and leaves the default true,
    // while analysis.stopAtRisks takes numbers and yes, so 2 and YES are true and 0 is false.
    // Printer and fallback profile ids are not checked against a known list, so voron-24 and nylon
    // come back as they are.
    const std::vector<Case> cases{
        {"plate raw value", "studio.plate=glass",
         [](const StudioSettings& s) { EXPECT_EQ(s.plateStyle(), PlateStyle::glass); }},
        {"plate in lower case", "studio.plate=smoothpei",
         [](const StudioSettings& s) { EXPECT_EQ(s.plateStyle(), PlateStyle::texturedPEI); }},
        {"lighting raw value", "studio.lighting=dramatic",
         [](const StudioSettings& s) { EXPECT_EQ(s.lighting(), LightingPreset::dramatic); }},
        {"lighting unknown", "studio.lighting=neon",
         [](const StudioSettings& s) { EXPECT_EQ(s.lighting(), LightingPreset::productStudio); }},
        {"launch exact", "studio.launch=lastDocument",
         [](const StudioSettings& s) {
             // The raw text matches letter for letter, so the stored choice is used.
             EXPECT_EQ(s.launchBehaviour(), StudioSettings::LaunchBehaviour::lastDocument);
         }},
        {"launch capitalised", "studio.launch=LastDocument",
         [](const StudioSettings& s) {
             // Raw texts are compared with their case. LastDocument is therefore an unknown text
             // and the default launch behaviour applies, just as smoothpei gives the default plate
             // above.
             EXPECT_EQ(s.launchBehaviour(), StudioSettings::LaunchBehaviour::welcomeWindow);
         }},
        {"unknown printer id kept", "studio.printer=voron-24",
         [](const StudioSettings& s) { EXPECT_EQ(s.defaultPrinterID(), q("voron-24")); }},
        {"printer id that is a list", "studio.printer=a, b",
         [](const StudioSettings& s) { EXPECT_EQ(s.defaultPrinterID(), q("prusa-mk4")); }},
        {"only the energy price", "cost.energyPrice=0.31",
         [](const StudioSettings& s) {
             // Each rate falls back on its own: the stored 0.31 replaces 0.25, and the three
             // missing rates keep their defaults.
             EXPECT_EQ(s.costRates(), (CostRates{22.0, 1000.0, 0.31, 120.0}));
         }},
        {"price not a number", "cost.spoolPrice=thirty",
         [](const StudioSettings& s) { EXPECT_EQ(s.costRates().spoolPrice, 22.0); }},
        {"price NaN", "cost.spoolPrice=nan",
         [](const StudioSettings& s) { EXPECT_EQ(s.costRates().spoolPrice, 22.0); }},
        {"weight infinite", "cost.spoolWeight=inf",
         [](const StudioSettings& s) { EXPECT_EQ(s.costRates().spoolWeight, 1000.0); }},
        {"negative power kept as typed", "cost.printerPower=-5",
         [](const StudioSettings& s) { EXPECT_EQ(s.costRates().printerPower, -5.0); }},
        {"price as number text", "cost.spoolPrice=30",
         [](const StudioSettings& s) { EXPECT_EQ(s.costRates().spoolPrice, 30.0); }},
        {"colour of three numbers", "studio.filamentColor=1, 0.5, 0",
         [](const StudioSettings& s) {
             // QSettings splits an unquoted INI value at its commas, so this arrives as a list of
             // three texts. They become red, green and blue, and alpha is filled in as 1.
             EXPECT_EQ(s.defaultFilamentColor(), (RenderColor{1.0f, 0.5f, 0.0f, 1.0f}));
         }},
        {"colour of four numbers", "studio.filamentColor=1, 0.5, 0, 1",
         [](const StudioSettings& s) {
             // The list must have exactly three entries. A fourth is not read as alpha, even when
             // it is a valid 1, and the whole colour is dropped.
             EXPECT_EQ(s.defaultFilamentColor(), StudioStyle::defaultStyle().filamentColor);
         }},
        {"colour with a text", "studio.filamentColor=1, 0.5, red",
         [](const StudioSettings& s) {
             // One unreadable component discards the whole colour. Red and green are not kept with
             // a made-up blue.
             EXPECT_EQ(s.defaultFilamentColor(), StudioStyle::defaultStyle().filamentColor);
         }},
        {"colour out of range", "studio.filamentColor=1, 2, 0",
         [](const StudioSettings& s) {
             // A component of 2 is not clamped to 1; it makes the whole colour invalid.
             EXPECT_EQ(s.defaultFilamentColor(), StudioStyle::defaultStyle().filamentColor);
         }},
        {"colour not a list", "studio.filamentColor=orange",
         [](const StudioSettings& s) {
             // Text without a comma arrives as a single string and not as a list, so there are no
             // components to read.
             EXPECT_EQ(s.defaultFilamentColor(), StudioStyle::defaultStyle().filamentColor);
         }},
        {"analyse on open false", "analysis.onOpen=false",
         [](const StudioSettings& s) { EXPECT_FALSE(s.analyzesOnOpen()); }},
        {"analyse on open not a Boolean", "analysis.onOpen=0",
         [](const StudioSettings& s) { EXPECT_TRUE(s.analyzesOnOpen()); }},
        {"companion switch on", "integration.spoolhaven=true",
         [](const StudioSettings& s) { EXPECT_TRUE(s.spoolhavenEnabled()); }},
        {"companion switch unreadable", "integration.spoolhaven=oui",
         [](const StudioSettings& s) { EXPECT_FALSE(s.spoolhavenEnabled()); }},
        {"stop at risks non-zero number", "analysis.stopAtRisks=2",
         [](const StudioSettings& s) { EXPECT_TRUE(s.stopsAtCriticalRisks()); }},
        {"stop at risks zero", "analysis.stopAtRisks=0",
         [](const StudioSettings& s) { EXPECT_FALSE(s.stopsAtCriticalRisks()); }},
        {"stop at risks yes", "analysis.stopAtRisks=YES",
         [](const StudioSettings& s) { EXPECT_TRUE(s.stopsAtCriticalRisks()); }},
        {"stop at risks other text", "analysis.stopAtRisks=maybe",
         [](const StudioSettings& s) { EXPECT_FALSE(s.stopsAtCriticalRisks()); }},
        {"fallback profile kept as it is", "analysis.fallbackProfile=nylon",
         [](const StudioSettings& s) { EXPECT_EQ(s.fallbackProfileID(), q("nylon")); }},
    };
    // Each row gets its own file, store and key store. The trace adds the row's name to a failure,
    // which would otherwise only point at a shared line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        // The text goes in raw so that the INI parser of QSettings decides what type each value
        // gets. Keys in the General section are read without a group prefix, and the dot is simply
        // part of the key name.
        file.writeRaw(QByteArray("[General]\n") + c.ini + "\n");
        auto store = file.open();
        InMemoryKeyStore keys;
        const StudioSettings settings(*store, keys);
        c.check(settings);
    }
}

// Covers the two values kept as JSON in a byte array: the printer list and the custom profile. An
// unreadable list reads as empty, and an unreadable or incomplete profile is replaced as a whole
// by the default one, never mixed with it.
TEST(StudioSettings, StoredRecordsAndWhatTheyReadAs)
{
    // Has every threshold except maximumVolumetricFlow, the one that may be absent. Rows below
    // also derive their damaged variants from this text.
    const QByteArray profileWithoutFlow =
        R"({"id":"custom","maximumOverhangAngle":45,"maximumBridgeLength":10,"minimumIslandArea":1,)"
        R"("minimumLayerTime":4,"maximumOuterWallSpeed":60})";
    // Lacks minimumLayerTime as well. That threshold is required, so this text must not produce a
    // profile.
    const QByteArray profileWithoutLayerTime =
        R"({"id":"custom","maximumOverhangAngle":45,"maximumBridgeLength":10,"minimumIslandArea":1,)"
        R"("maximumOuterWallSpeed":60})";
    // Here a row names its key and carries a QVariant, so it can offer a byte array or a real list
    // instead of a line of INI text.
    struct Case {
        const char* name;
        QString key;
        QVariant value;
        std::function<void(const StudioSettings&)> check;
    };
    // Two rows cut off the closing brace with chopped(1) and append a flow member together with a
    // new brace. The row with the numeric id works on a copy, because replace changes the array it
    // is called on and the later use of the shared text would suffer.
    const std::vector<Case> cases{
        {"printers not JSON", q("live.printers"), QByteArray("garbage"),
         [](const StudioSettings& s) { EXPECT_TRUE(s.livePrinters().empty()); }},
        {"printers not an array", q("live.printers"), QByteArray(R"({"name":"a"})"),
         [](const StudioSettings& s) { EXPECT_TRUE(s.livePrinters().empty()); }},
        {"record without kind", q("live.printers"), QByteArray(R"([{"name":"Atelier","host":"a.local"}])"),
         [](const StudioSettings& s) {
             // The size is asserted first because indexing an empty list would be undefined. A
             // failed assertion leaves only this lambda, which is enough to skip the two lines
             // below.
             ASSERT_EQ(s.livePrinters().size(), 1u);
             // A record without a kind is kept and counts as moonraker. The missing id does not
             // make the record invalid either.
             EXPECT_EQ(s.livePrinters()[0].kind, PrinterConnection::Kind::moonraker);
             EXPECT_EQ(s.livePrinters()[0].name, q("Atelier"));
         }},
        {"printers not data", q("live.printers"), QVariantList{1, 2},
         [](const StudioSettings& s) { EXPECT_TRUE(s.livePrinters().empty()); }},
        {"profile without flow", q("analysis.customProfile"), profileWithoutFlow,
         [](const StudioSettings& s) {
             // Five thresholds come from the text, and the absent flow becomes 15. Absent is not
             // the same as wrong: a flow that is null or the text "12" rejects the entire profile
             // in the rows below.
             EXPECT_EQ(s.customProfile(), (MaterialProfile{"custom", 45, 10, 1, 4, 60, 15}));
         }},
        {"profile missing a threshold", q("analysis.customProfile"), profileWithoutLayerTime,
         [](const StudioSettings& s) { EXPECT_EQ(s.customProfile(), StudioSettings::defaultCustomProfile()); }},
        {"profile not JSON", q("analysis.customProfile"), QByteArray("{"),
         [](const StudioSettings& s) { EXPECT_EQ(s.customProfile(), StudioSettings::defaultCustomProfile()); }},
        {"profile with a null flow", q("analysis.customProfile"),
         profileWithoutFlow.chopped(1) + R"(,"maximumVolumetricFlow":null})",
         [](const StudioSettings& s) { EXPECT_EQ(s.customProfile(), StudioSettings::defaultCustomProfile()); }},
        {"profile with a flow as text", q("analysis.customProfile"),
         profileWithoutFlow.chopped(1) + R"(,"maximumVolumetricFlow":"12"})",
         [](const StudioSettings& s) { EXPECT_EQ(s.customProfile(), StudioSettings::defaultCustomProfile()); }},
        {"profile with a numeric id", q("analysis.customProfile"),
         QByteArray(profileWithoutFlow).replace(R"("id":"custom")", R"("id":7)"),
         [](const StudioSettings& s) { EXPECT_EQ(s.customProfile(), StudioSettings::defaultCustomProfile()); }},
        {"profile that is an array", q("analysis.customProfile"), QByteArray("[]"),
         [](const StudioSettings& s) { EXPECT_EQ(s.customProfile(), StudioSettings::defaultCustomProfile()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        // Stores the row's value under its key before the settings are built, so they find it on
        // their first read.
        file.write({{c.key, c.value}});
        auto store = file.open();
        InMemoryKeyStore keys;
        const StudioSettings settings(*store, keys);
        c.check(settings);
    }
}

// Every row starts from an empty file, so the keys found afterwards are exactly those that one
// setter wrote. A missing key fails the row, and so does an extra one, such as a default written
// along the way.
TEST(StudioSettings, EachSetterWritesItsKeysAtOnce)
{
    // Captured by copy in the printers row, so the table does not depend on this variable
    // afterwards.
    PrinterConnection printer;
    printer.name = q("Atelier");
    printer.host = q("atelier.local");
    struct Case {
        const char* name;
        std::function<void(StudioSettings&)> change;
        QStringList keys;
    };
    // The key lists have to be in sorted order, since they are compared with the result of
    // sortedKeys. An empty list means that the setter must leave the file alone.
    const std::vector<Case> cases{
        {"printer", [](StudioSettings& s) { s.setDefaultPrinterID(q("bambu-x1c")); }, {q("studio.printer")}},
        {"plate", [](StudioSettings& s) { s.setPlateStyle(PlateStyle::glass); }, {q("studio.plate")}},
        {"lighting", [](StudioSettings& s) { s.setLighting(LightingPreset::soft); }, {q("studio.lighting")}},
        {"launch",
         [](StudioSettings& s) { s.setLaunchBehaviour(StudioSettings::LaunchBehaviour::lastDocument); },
         {q("studio.launch")}},
        {"colour",
         [](StudioSettings& s) {
             s.setDefaultFilamentColor(RenderColor{0.1f, 0.2f, 0.3f, 1.0f});
         },
         {q("studio.filamentColor")}},
        {"energy price only",
         [](StudioSettings& s) {
             // Only one rate changes, yet four keys are expected: the setter stores the rates as a
             // group, including those that still have their default value.
             CostRates rates = s.costRates();
             rates.energyPrice = 0.4;
             s.setCostRates(rates);
         },
         {q("cost.energyPrice"), q("cost.printerPower"), q("cost.spoolPrice"), q("cost.spoolWeight")}},
        {"analyse on open", [](StudioSettings& s) { s.setAnalyzesOnOpen(false); }, {q("analysis.onOpen")}},
        {"companion", [](StudioSettings& s) { s.setSpoolhavenEnabled(true); }, {q("integration.spoolhaven")}},
        {"printers", [printer](StudioSettings& s) { s.setLivePrinters({printer}); }, {q("live.printers")}},
        {"stop at risks", [](StudioSettings& s) { s.setStopsAtCriticalRisks(true); }, {q("analysis.stopAtRisks")}},
        {"fallback profile",
         [](StudioSettings& s) { s.setFallbackProfileID(q("petg")); },
         {q("analysis.fallbackProfile")}},
        {"onboarding seen", [](StudioSettings& s) { s.setHasSeenOnboarding(true); }, {q("hasSeenOnboarding")}},
        {"custom profile",
         [](StudioSettings& s) {
             MaterialProfile profile = s.customProfile();
             profile.minimumLayerTime = 9;
             s.setCustomProfile(profile);
         },
         {q("analysis.customProfile")}},
        {"colour without sRGB form",
         [](StudioSettings& s) {
             // NaN cannot be turned into an sRGB component, so there is nothing valid to store and
             // no key appears.
             s.setDefaultFilamentColor(RenderColor{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f});
         },
         {}},
        {"profile that does not encode",
         [](StudioSettings& s) {
             MaterialProfile profile = s.customProfile();
             // JSON has no number for infinity, so the profile cannot be encoded. The setter then
             // writes nothing rather than a text that could not be read back.
             profile.maximumBridgeLength = std::numeric_limits<double>::infinity();
             s.setCustomProfile(profile);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        auto store = file.open();
        InMemoryKeyStore keys;
        StudioSettings settings(*store, keys);
        c.change(settings);
        // A second store on the same file sees the change without any further call.
        auto reader = file.open();
        EXPECT_EQ(sortedKeys(*reader), c.keys);
    }
}

// Each value set here differs from its default. A setting that was not stored, or not read again,
// would come back as the default and fail its check.
TEST(StudioSettings, ChangesSurviveIntoANewInstance)
{
    SettingsFile file;
    InMemoryKeyStore keys;
    PrinterConnection printer;
    printer.name = q("Atelier");
    printer.host = q("atelier.local:7125");
    printer.kind = PrinterConnection::Kind::prusaLink;
    // Differs from the default profile in its thresholds too, so falling back to the default
    // cannot pass for a successful read.
    const MaterialProfile profile{"custom", 40, 12, 1.5, 6, 70, 13};
    {
        // The block destroys the first settings and then their store before the second pair is
        // opened, so the values can only come from the file. The key store is shared by both.
        auto store = file.open();
        StudioSettings settings(*store, keys);
        settings.setDefaultPrinterID(q("creality-k1"));
        settings.setPlateStyle(PlateStyle::smoothPEI);
        settings.setLighting(LightingPreset::dramatic);
        settings.setLaunchBehaviour(StudioSettings::LaunchBehaviour::lastDocument);
        settings.setDefaultFilamentColor(RenderColor::fromBytes(10, 200, 30));
        settings.setCostRates(CostRates{25.5, 750, 0.3, 95});
        settings.setAnalyzesOnOpen(false);
        settings.setSpoolhavenEnabled(true);
        settings.setLivePrinters({printer});
        settings.setStopsAtCriticalRisks(true);
        settings.setFallbackProfileID(q("custom"));
        settings.setCustomProfile(profile);
    }
    auto store = file.open();
    const StudioSettings settings(*store, keys);
    EXPECT_EQ(settings.defaultPrinterID(), q("creality-k1"));
    EXPECT_EQ(settings.plateStyle(), PlateStyle::smoothPEI);
    EXPECT_EQ(settings.lighting(), LightingPreset::dramatic);
    EXPECT_EQ(settings.launchBehaviour(), StudioSettings::LaunchBehaviour::lastDocument);
    EXPECT_EQ(settings.defaultFilamentColor(), RenderColor::fromBytes(10, 200, 30));
    EXPECT_EQ(settings.costRates(), (CostRates{25.5, 750, 0.3, 95}));
    EXPECT_FALSE(settings.analyzesOnOpen());
    EXPECT_TRUE(settings.spoolhavenEnabled());
    // Guards the indexing in the next check.
    ASSERT_EQ(settings.livePrinters().size(), 1u);
    EXPECT_EQ(settings.livePrinters()[0], printer);
    EXPECT_TRUE(settings.stopsAtCriticalRisks());
    EXPECT_EQ(settings.fallbackProfileID(), q("custom"));
    EXPECT_EQ(settings.customProfile(), profile);
}

// Writing and notifying are separate: a setter stores the value even when it equals the current
// one, but signals only when the value differs. This is how a default can become an explicit
// choice in the file.
TEST(StudioSettings, EqualAssignmentWritesButNotifiesNobody)
{
    SettingsFile file;
    auto store = file.open();
    InMemoryKeyStore keys;
    StudioSettings settings(*store, keys);
    int notifications = 0;
    QObject::connect(&settings, &StudioSettings::plateStyleChanged, [&] { ++notifications; });
    // texturedPEI is already the value in force on an empty store, so no signal is due, but the
    // key must still appear.
    settings.setPlateStyle(PlateStyle::texturedPEI);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(file.open()->value(q("studio.plate")).toString(), q("texturedPEI"));
    settings.setPlateStyle(PlateStyle::glass);
    EXPECT_EQ(notifications, 1);

    int rateNotifications = 0;
    QObject::connect(&settings, &StudioSettings::costRatesChanged, [&] { ++rateNotifications; });
    // Assigns the rates just read, all of them defaults. The four cost keys are written without a
    // signal.
    settings.setCostRates(settings.costRates());
    EXPECT_EQ(rateNotifications, 0);
    // Five keys are one for the plate and four for the rates, which shows that the silent
    // assignment above did reach the file.
    EXPECT_EQ(file.open()->allKeys().size(), 5);
}

// Starts from a stored true, so that setting true is the silent case and setting false is the
// change.
TEST(StudioSettings, OnboardingFlagNotifiesOnlyWhenItChanges)
{
    SettingsFile file;
    auto store = file.open();
    // Must be stored before the settings are built. The text true stands for the Boolean, as it
    // would when read from an INI file.
    store->setValue(q("hasSeenOnboarding"), q("true"));
    InMemoryKeyStore keys;
    StudioSettings settings(*store, keys);
    EXPECT_TRUE(settings.hasSeenOnboarding());
    int notifications = 0;
    QObject::connect(&settings, &StudioSettings::hasSeenOnboardingChanged, [&] { ++notifications; });
    settings.setHasSeenOnboarding(true);
    EXPECT_EQ(notifications, 0);
    settings.setHasSeenOnboarding(false);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(settings.hasSeenOnboarding());
    EXPECT_FALSE(file.open()->value(q("hasSeenOnboarding")).toBool());
}

// Pins the exact bytes of the stored profile. QJsonObject keeps its members sorted by name, so the
// order in the text does not follow the order of the struct, and whole numbers such as 12 appear
// without decimals.
TEST(StudioSettings, CustomProfileIsStoredAsCompactJSON)
{
    SettingsFile file;
    auto store = file.open();
    InMemoryKeyStore keys;
    StudioSettings settings(*store, keys);
    // In the struct the order is id, overhang angle 40, bridge length 12, island area 1.5, layer
    // time 6, outer wall speed 70 and flow 13.
    settings.setCustomProfile(MaterialProfile{"nylon", 40, 12, 1.5, 6, 70, 13});
    EXPECT_EQ(file.open()->value(q("analysis.customProfile")).toByteArray(),
              QByteArray(R"({"id":"nylon","maximumBridgeLength":12,"maximumOuterWallSpeed":70,)"
                         R"("maximumOverhangAngle":40,"maximumVolumetricFlow":13,"minimumIslandArea":1.5,)"
                         R"("minimumLayerTime":6})"));
    // Encoding may yield no result, so the value has to be unwrapped; a built-in profile has
    // finite numbers and does encode. The round trip must give back an equal profile.
    EXPECT_EQ(StudioSettings::profileFromJson(*StudioSettings::profileToJson(MaterialProfile::petg())),
              MaterialProfile::petg());
}

// The style is put together from three settings, plate, lighting and filament colour, on top of
// the default style. It has to follow each of them without being set itself.
TEST(StudioSettings, StudioStyleFollowsTheLookSettings)
{
    SettingsFile file;
    auto store = file.open();
    InMemoryKeyStore keys;
    StudioSettings settings(*store, keys);
    EXPECT_EQ(settings.studioStyle(), StudioStyle::defaultStyle());

    settings.setPlateStyle(PlateStyle::glass);
    settings.setLighting(LightingPreset::dramatic);
    settings.setDefaultFilamentColor(RenderColor::fromBytes(10, 200, 30));
    // Starts from the default style and changes only the three fields, so the comparison also
    // covers the fields that no setting controls.
    StudioStyle expected = StudioStyle::defaultStyle();
    expected.filamentColor = RenderColor::fromBytes(10, 200, 30);
    expected.plate = PlateStyle::glass;
    expected.lighting = LightingPreset::dramatic;
    EXPECT_EQ(settings.studioStyle(), expected);

    // A colour without an sRGB form gives way to the default style's.
    settings.setDefaultFilamentColor(RenderColor{std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 1.0f});
    // The result is the default colour and not the 10, 200, 30 set before, so an unusable colour
    // does not leave the previous one in the style. Plate and lighting keep their values.
    expected.filamentColor = StudioStyle::defaultStyle().filamentColor;
    EXPECT_EQ(settings.studioStyle(), expected);
    EXPECT_TRUE(settings.studioStyle().castsShadow);
    EXPECT_EQ(settings.studioStyle().backdrop, StudioStyle::defaultStyle().backdrop);
}

// PLA and PETG have their own profiles and ASA shares the one for ABS. TPU and an unknown material
// use the profile named by the fallback id, and an id that names none ends at PLA.
TEST(StudioSettings, ProfileForAMaterial)
{
    const MaterialProfile custom{"custom", 42, 11, 1, 3, 70, 14};
    struct Case {
        const char* name;
        FilamentInfo::Material material;
        const char* fallback;
        MaterialProfile expected;
    };
    // The fallback is compared with its case, so PETG in capitals names no profile and gives PLA.
    // Rows for a material with its own profile set a different fallback on purpose, to show that
    // it is ignored.
    const std::vector<Case> cases{
        {"TPU with custom fallback", FilamentInfo::Material::tpu, "custom", custom},
        {"TPU with petg fallback", FilamentInfo::Material::tpu, "petg", MaterialProfile::petg()},
        {"TPU with unknown fallback", FilamentInfo::Material::tpu, "silk", MaterialProfile::pla()},
        {"fallback compared exactly", FilamentInfo::Material::unknown, "PETG", MaterialProfile::pla()},
        {"PLA ignores the fallback", FilamentInfo::Material::pla, "custom", MaterialProfile::pla()},
        {"ASA takes ABS", FilamentInfo::Material::asa, "custom", MaterialProfile::abs()},
        {"PETG", FilamentInfo::Material::petg, "abs", MaterialProfile::petg()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        auto store = file.open();
        InMemoryKeyStore keys;
        StudioSettings settings(*store, keys);
        // Set in every row, also where it is not expected, so that a wrong choice of the custom
        // profile would show.
        settings.setCustomProfile(custom);
        settings.setFallbackProfileID(q(c.fallback));
        EXPECT_EQ(settings.profile(c.material), c.expected);
    }
}

// Builds a printer list in the form where the API key stands in clear inside the record. Only the
// first record has an apiKey member, so a test sees both kinds side by side. With an empty
// firstKey the member is still there, holding an empty text.
QByteArray legacyRecords(const QString& firstKey)
{
    QJsonArray array;
    // The id is fixed because the tests look up the moved key by it.
    array.append(QJsonObject{{q("id"), q("11111111-2222-3333-4444-555555555555")},
                             {q("name"), q("Atelier")},
                             {q("host"), q("atelier.local")},
                             {q("kind"), q("prusaLink")},
                             {q("apiKey"), firstKey}});
    array.append(QJsonObject{{q("id"), q("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE")},
                             {q("name"), q("Garage")},
                             {q("host"), q("garage.local")},
                             {q("kind"), q("moonraker")}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Reads the list through a fresh handle, so it shows the file and not what the settings object
// holds in memory. Missing or unparsable text gives an empty array.
QJsonArray storedRecords(const SettingsFile& file)
{
    return QJsonDocument::fromJson(file.open()->value(q("live.printers")).toByteArray()).array();
}

// Building the settings starts the move. The key is offered to the key store, and the clear text
// stays in the file until the store has confirmed, so the key is never without a home.
TEST(StudioSettings, LegacyKeyMovesIntoTheKeyStore)
{
    SettingsFile file;
    file.write({{q("live.printers"), legacyRecords(q("s3cret"))}});
    // Needed before the settings are built, since the confirmation is delivered through the event
    // loop.
    test::ensureApplication();
    InMemoryKeyStore keys;
    auto store = file.open();
    const StudioSettings settings(*store, keys);
    const QUuid first = QUuid::fromString(q("11111111-2222-3333-4444-555555555555"));
    // The clear copy goes once the key store answers that it holds the key.
    EXPECT_TRUE(file.open()->value(q("live.printers")).toByteArray().contains("s3cret"));
    // Waiting lets the confirmation arrive. The file is opened anew on every poll, so the
    // condition looks at the stored text. The assertion stops the test here if the clear copy
    // never goes.
    ASSERT_TRUE(
        test::waitUntil([&] { return !file.open()->value(q("live.printers")).toByteArray().contains("s3cret"); }));
    EXPECT_EQ(keys.apiKey(first), q("s3cret"));
    // Only Atelier had a key; Garage must not create an empty entry.
    EXPECT_EQ(keys.items().size(), 1);
    ASSERT_EQ(settings.livePrinters().size(), 2u);
    const QJsonArray records = storedRecords(file);
    ASSERT_EQ(records.size(), 2);
    // Both printers are still in the list. Only the apiKey member is gone from the record that had
    // it.
    for (const auto& record : records) {
        EXPECT_FALSE(record.toObject().contains(q("apiKey")));
    }
    EXPECT_FALSE(file.open()->value(q("live.printers")).toByteArray().contains("s3cret"));
}

// As long as the key store refuses, the clear copy is the only one, so it has to survive both the
// failed move and later writes of the list.
TEST(StudioSettings, LegacyKeyStaysWhileTheKeyStoreRefuses)
{
    SettingsFile file;
    file.write({{q("live.printers"), legacyRecords(q("s3cret"))}});
    test::ensureApplication();
    InMemoryKeyStore keys;
    // Set before the settings are built, because their constructor already tries to move the key.
    keys.setRefusesChanges(true);
    {
        auto store = file.open();
        StudioSettings settings(*store, keys);
        // Gives pending answers time to arrive before the key store is checked.
        test::settle();
        EXPECT_TRUE(keys.items().isEmpty());
        // Later writes of the list keep the key that has nowhere else to live.
        auto printers = settings.livePrinters();
        // Changes the record without a key, so the list is really rewritten while the other
        // record's key must be carried along.
        printers[1].name = q("Garage 2");
        settings.setLivePrinters(printers);
        const QJsonArray records = storedRecords(file);
        ASSERT_EQ(records.size(), 2);
        // The key is still in its own record and has not spread to the second one.
        EXPECT_EQ(records[0].toObject().value(q("apiKey")).toString(), q("s3cret"));
        EXPECT_FALSE(records[1].toObject().contains(q("apiKey")));
    }
    // The next start, with a store that accepts, moves it.
    keys.setRefusesChanges(false);
    // A new settings object on the same file and key store plays the part of the next start and
    // tries the move again.
    auto store = file.open();
    const StudioSettings settings(*store, keys);
    // The key can be read as soon as the settings are built. The clear copy may go later, which is
    // why only the next check waits.
    EXPECT_EQ(keys.apiKey(QUuid::fromString(q("11111111-2222-3333-4444-555555555555"))), q("s3cret"));
    EXPECT_TRUE(
        test::waitUntil([&] { return !file.open()->value(q("live.printers")).toByteArray().contains("s3cret"); }));
    // The name changed during the refused run is not lost when the move rewrites the list.
    EXPECT_EQ(settings.livePrinters()[1].name, q("Garage 2"));
}

// The keyring taking the key late, while the settings are open: the clear copy goes then.
TEST(StudioSettings, LegacyKeyGoesOnceTheKeyringTakesItLate)
{
    SettingsFile file;
    file.write({{q("live.printers"), legacyRecords(q("s3cret"))}});
    test::ensureApplication();
    InMemoryKeyStore keys;
    keys.setRefusesChanges(true);
    auto store = file.open();
    const StudioSettings settings(*store, keys);
    test::settle();
    // Makes sure the clear copy is still there at this point. Otherwise the last check would pass
    // without showing anything.
    ASSERT_TRUE(file.open()->value(q("live.printers")).toByteArray().contains("s3cret"));
    keys.setRefusesChanges(false);
    EXPECT_EQ(keys.apiKey(QUuid::fromString(q("11111111-2222-3333-4444-555555555555"))), q("s3cret"));
    // Nothing waits here, so the clear copy must be gone by the time the key has been read from
    // the accepting store.
    EXPECT_FALSE(file.open()->value(q("live.printers")).toByteArray().contains("s3cret"));
}

// An empty key is nothing to protect, so no entry is made. Its member is dropped while the
// settings are being built, with no confirmation to wait for.
TEST(StudioSettings, EmptyLegacyKeyStoresNothingAndIsDropped)
{
    SettingsFile file;
    file.write({{q("live.printers"), legacyRecords(QString())}});
    InMemoryKeyStore keys;
    auto store = file.open();
    const StudioSettings settings(*store, keys);
    EXPECT_TRUE(keys.items().isEmpty());
    for (const auto& record : storedRecords(file)) {
        EXPECT_FALSE(record.toObject().contains(q("apiKey")));
    }
}

// A printer that is in the old list but not in the new one loses its key, while the keys of the
// remaining printers are untouched. This keeps keys from outliving their printers.
TEST(StudioSettings, RemovingAPrinterRemovesItsKey)
{
    SettingsFile file;
    InMemoryKeyStore keys;
    auto store = file.open();
    StudioSettings settings(*store, keys);
    // The test depends on two printers built without arguments having different ids, since keys
    // are filed by id.
    PrinterConnection kept;
    PrinterConnection removed;
    // Done before the counter is connected, so that only the removal below is counted.
    settings.setLivePrinters({kept, removed});
    keys.setAPIKey(q("key-1"), kept.id);
    keys.setAPIKey(q("key-2"), removed.id);
    int notifications = 0;
    QObject::connect(&settings, &StudioSettings::livePrintersChanged, [&] { ++notifications; });
    settings.setLivePrinters({kept});
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(keys.apiKey(kept.id), q("key-1"));
    EXPECT_TRUE(keys.apiKey(removed.id).isEmpty());
}

// These texts are what the settings file contains. Renaming one would make stored values unknown,
// and they would then read as the default. Parsing is exact, so Glass gives no value.
TEST(StudioSettings, EnumerationRawTexts)
{
    EXPECT_EQ(toString(PlateStyle::smoothPEI), "smoothPEI");
    EXPECT_EQ(toString(LightingPreset::productStudio), "productStudio");
    EXPECT_EQ(toString(StudioSettings::LaunchBehaviour::lastDocument), "lastDocument");
    EXPECT_EQ(plateStyleFromString("glass"), PlateStyle::glass);
    EXPECT_FALSE(plateStyleFromString("Glass").has_value());
    EXPECT_EQ(launchBehaviourFromString("welcomeWindow"), StudioSettings::LaunchBehaviour::welcomeWindow);
    EXPECT_EQ(lightingPresetFromString("soft"), LightingPreset::soft);
}

// Covers the default of 10, the refusal of unusable sizes and the return of the size in a new
// instance.
TEST(StudioSettings, GcodeTextSizeIsSharedAndKept)
{
    SettingsFile file;
    InMemoryKeyStore keys;
    {
        auto store = file.open();
        StudioSettings settings(*store, keys);
        EXPECT_EQ(settings.gcodeTextSize(), 10);
        int changes = 0;
        QObject::connect(&settings, &StudioSettings::gcodeTextSizeChanged, [&] { ++changes; });
        // The first call moves the size from 10 to 14 and signals. The second is equal, and NaN
        // and -3 are refused, so one change is counted and 14 stays in force.
        settings.setGcodeTextSize(14);
        settings.setGcodeTextSize(14);
        settings.setGcodeTextSize(std::numeric_limits<double>::quiet_NaN());
        settings.setGcodeTextSize(-3);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(settings.gcodeTextSize(), 14);
        EXPECT_EQ(store->value(q("gcode.textSize")).toDouble(), 14);
    }
    auto store = file.open();
    EXPECT_EQ(StudioSettings(*store, keys).gcodeTextSize(), 14);
    // Goes straight to the store and so past the checks of the setter. A new instance is built
    // afterwards so that the text is read afresh.
    store->setValue(q("gcode.textSize"), q("large"));
    EXPECT_EQ(StudioSettings(*store, keys).gcodeTextSize(), 10) << "an unreadable value takes the default";
}

} // namespace
} // namespace stratavue
