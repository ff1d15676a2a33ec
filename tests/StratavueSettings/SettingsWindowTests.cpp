/*
 * Drives the settings window through its widgets and checks what reaches the settings store, what
 * the controls then show, and how the window is laid out. The fixture ties a temporary store, an
 * in-memory key store and a StudioSettings model to one window. A typical test prepares the store,
 * calls makeWindow(), acts on a control and reads the key back with stored(). Each makeWindow()
 * builds the model again from the same store, so a raw value meant for the model is written before
 * that call, and a second call plays the part of a restart.
 */
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrinterPreset.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/AnalysisSettingsTab.h"
#include "Stratavue/Settings/AppearanceSettingsTab.h"
#include "Stratavue/Settings/CostSettingsTab.h"
#include "Stratavue/Settings/GeneralSettingsTab.h"
#include "Stratavue/Settings/LiveSettingsTab.h"
#include "Stratavue/Settings/PrinterRow.h"
#include "Stratavue/Settings/ProfileField.h"
#include "Stratavue/Settings/SettingsPage.h"
#include "Stratavue/Settings/SettingsStrings.h"
#include "Stratavue/Settings/SettingsWindow.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace stratavue;

namespace {

// Sets the default locale for the life of the object.
struct LocaleScope {
    // Initialised before the constructor body runs, so it holds the default locale from before the
    // change; a default-constructed QLocale is a copy of the current default.
    QLocale previous;
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous); }
};

// A user's choice in a picker: the row becomes current and the picker says it was chosen.
void choose(QComboBox* picker, int index)
{
    // Setting the index in code does not make QComboBox emit activated(), which it keeps for user
    // choices. The signal is therefore sent by hand, after the row has become current, so a slot
    // that reads the picker sees the new row.
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// Replaces the text the way a user does: with everything selected, the first key typed overwrites
// the old content, and Return commits the edit.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Texts in row order, so comparing two lists also checks the order of the choices.
QStringList items(const QComboBox* picker)
{
    QStringList texts;
    for (int index = 0; index < picker->count(); ++index)
        texts.append(picker->itemText(index));
    return texts;
}

// Member order matters here. Members are destroyed from last to first, so the window goes before
// the list its callback appends to, the model and the two stores it was built on, and the locale
// is restored at the very end.
struct SettingsFixture : ::testing::Test {
    // Fixes the number format the tests spell out, such as 1,000 with a comma and 0.31 with a
    // point, whatever the machine's own locale.
    LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    std::unique_ptr<StudioSettings> settings;
    QStringList openedWindows;
    std::unique_ptr<SettingsWindow> window;

    // The returned reference lives until the next makeWindow() or window.reset(); anything taken
    // from the old window, such as a tab or a field, dies with it.
    SettingsWindow& makeWindow()
    {
        // The old window has to go first: the next line destroys the model it was built on.
        window.reset();
        settings = std::make_unique<StudioSettings>(*store.settings, keys);
        window = std::make_unique<SettingsWindow>(*settings, keys, *store.settings,
                                                  [this](const QString& id) { openedWindows.append(id); });
        // A shown window gets a real layout and can give its fields keyboard focus, which the size
        // checks and the typing depend on.
        window->show();
        return *window;
    }

    // Reads the store itself, not the model, so a control that changed the model alone would be
    // caught. A missing key gives an invalid QVariant, which converts to an empty string, zero or
    // false.
    QVariant stored(const char* key) const
    {
        store.settings->sync();
        return store.settings->value(QLatin1String(key));
    }

    // The stored values other than the page choice.
    QVariantMap settingsSnapshot() const
    {
        // Which page is open may be recorded while pages are switched, so that key must not count
        // as a changed setting.
        QVariantMap values = store.snapshot();
        values.remove(QLatin1String(SettingsWindow::pageKey));
        return values;
    }
};

// The scroll area a widget lies in, if any.
const QAbstractScrollArea* enclosingScrollArea(const QWidget* widget)
{
    // The search starts at the parent, so a widget that is itself a scroll area is not returned
    // for itself; the nearest enclosing one wins.
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent))
            return area;
    }
    // Callers assert on this before they use the viewport.
    return nullptr;
}

} // namespace

// Compares the whole store before the window exists with the store after each page was shown and
// its fields were left untouched. A control that writes while it is being filled, or that stores
// its rounded display text, makes the two maps differ.
TEST_F(SettingsFixture, ShowingEveryPageWritesNothing)
{
    struct Case {
        const char* name;
        std::function<void(QSettings&)> fill;
    };
    const Case cases[] = {
        {"empty store", [](QSettings&) {}},
        {"awkward values",
         [](QSettings& s) {
             // Values that a careless control would round, clamp or replace when filled.
             s.setValue(QStringLiteral("studio.printer"), QStringLiteral("no-such-printer"));
             s.setValue(QStringLiteral("studio.launch"), QStringLiteral("lastDocument"));
             // With two decimals this reads 22.50, so writing the displayed text back would turn
             // 22.499 into 22.5 in the store.
             s.setValue(QStringLiteral("cost.spoolPrice"), 22.499);
             s.setValue(QStringLiteral("cost.spoolWeight"), 1000.12345);
             s.setValue(QStringLiteral("cost.energyPrice"), 0.2549);
             // A negative power has to stay as it is; a control with a minimum of zero that stored
             // its value on filling would replace it.
             s.setValue(QStringLiteral("cost.printerPower"), -3.0);
             s.setValue(QStringLiteral("analysis.fallbackProfile"), QStringLiteral("unknown"));
             // The 95.5 degree angle lies above 89, where the row stops stepping up in
             // ProfileRowsStepInsideTheirRange, so a row that clamps while being filled would
             // change this profile.
             s.setValue(QStringLiteral("analysis.customProfile"),
                        QByteArray(R"({"id":"custom","maximumOverhangAngle":95.5,"maximumBridgeLength":0.25,)"
                                   R"("minimumIslandArea":2.25,"minimumLayerTime":7.75,)"
                                   R"("maximumOuterWallSpeed":81.3,"maximumVolumetricFlow":15.05})"));
             // Components that do not fall on 8-bit steps: 0.1234 is about 31.47 of 255, and a
             // trip through whole steps would bring back 31/255, about 0.1216.
             s.setValue(QStringLiteral("studio.filamentColor"), QVariantList{0.1234, 0.5, 0.9});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind, so that each case starts from its own values
        // alone.
        store.settings->clear();
        c.fill(*store.settings);
        // Taken before the window is built, so writes made during construction show up as a
        // difference too.
        const QVariantMap before = store.snapshot();
        SettingsWindow& settingsWindow = makeWindow();
        for (SettingsPage page : allSettingsPages) {
            SCOPED_TRACE(toString(page).toStdString());
            settingsWindow.selectPage(page);
            // Lets posted events run, so that a write put off until the event loop turns still
            // happens before the comparison.
            QCoreApplication::processEvents();
            // Tabbing through every control and leaving it untouched changes nothing either.
            for (QLineEdit* field : settingsWindow.tabs()->currentWidget()->findChildren<QLineEdit*>()) {
                // Focus followed by editingFinished is what a field goes through when the user
                // tabs past it. A handler that stores on that signal without checking for a change
                // would fail here.
                field->setFocus();
                emit field->editingFinished();
            }
            // Checked after each page, not once at the end, so that the trace names the page that
            // wrote.
            EXPECT_EQ(settingsSnapshot(), [&] {
                QVariantMap values = before;
                values.remove(QLatin1String(SettingsWindow::pageKey));
                return values;
            }());
        }
        // Destroys the window before the next round empties the store beneath it.
        window.reset();
    }
}

// First checks which page opens for a stored text, then that a click on a tab is remembered by the
// next window.
TEST_F(SettingsFixture, PageIsRemembered)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        SettingsPage shown;
    };
    // The stored name is matched with its case: printers opens that page, while Printers falls
    // back to general just as an unknown name or a missing key does.
    const Case cases[] = {
        {"first launch", std::nullopt, SettingsPage::general},
        {"printers", QStringLiteral("printers"), SettingsPage::printers},
        {"capitalised", QStringLiteral("Printers"), SettingsPage::general},
        {"unknown", QStringLiteral("advanced"), SettingsPage::general},
        {"cost", QStringLiteral("cost"), SettingsPage::cost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.settings->clear();
        if (c.stored)
            store.settings->setValue(QLatin1String(SettingsWindow::pageKey), *c.stored);
        SettingsWindow& settingsWindow = makeWindow();
        EXPECT_EQ(settingsWindow.currentPage(), c.shown);
        // Showing a page is no choice: the stored text stays until the user picks a tab.
        EXPECT_EQ(store.settings->contains(QLatin1String(SettingsWindow::pageKey)), c.stored.has_value());
        // A name that was not recognised must also survive as it was, not be overwritten by the
        // page shown in its place.
        if (c.stored) {
            EXPECT_EQ(stored(SettingsWindow::pageKey).toString(), *c.stored);
        }
    }

    // Picking the cost tab, then a new window (as after a restart): it opens on cost.
    store.settings->clear();
    SettingsWindow& first = makeWindow();
    QTabBar* bar = first.tabs()->tabBar();
    // A real click, because picking a tab is what gets stored. The enum's number serves as the tab
    // index, so SettingsPage and the tab order have to stay in step.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(static_cast<int>(SettingsPage::cost)).center());
    EXPECT_EQ(stored(SettingsWindow::pageKey).toString(), QStringLiteral("cost"));
    // This call destroys the first window, so first and bar must not be used after it.
    EXPECT_EQ(makeWindow().currentPage(), SettingsPage::cost);
}

// Checks the tab titles, then walks through the pages to see that width, height and title stay the
// same.
TEST_F(SettingsFixture, TabsAndSize)
{
    SettingsWindow& settingsWindow = makeWindow();
    // Listed in the order of the SettingsPage values, which other tests rely on when they turn a
    // page into a tab index.
    const QStringList expected{AppStrings::settingsGeneral(), AppStrings::settingsAppearance(),
                               AppStrings::settingsAnalysis(), AppStrings::settingsCost(),
                               AppStrings::settingsLivePrinters()};
    // Stops the test on a wrong count, as the loop below indexes both the tabs and the expected
    // list.
    ASSERT_EQ(settingsWindow.tabs()->count(), 5);
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(settingsWindow.tabs()->tabText(index), expected[index]);

    // Collected during the walk and compared afterwards, so the first page's height can be held
    // against pages shown later.
    QList<int> heights;
    for (SettingsPage page : allSettingsPages) {
        settingsWindow.selectPage(page);
        QCoreApplication::processEvents();
        // One width on every page, the pages' own unless the tab row needs more to show whole.
        EXPECT_EQ(settingsWindow.tabs()->width(), settingsWindow.tabs()->minimumWidth());
        // The fixed width is a lower bound, since a tab row with long titles may push the window
        // wider; the next check covers that case.
        EXPECT_GE(settingsWindow.tabs()->width(), SettingsWindow::fixedWidth);
        EXPECT_GE(settingsWindow.tabs()->width(), settingsWindow.tabs()->tabBar()->sizeHint().width());
        heights.append(settingsWindow.height());
        // One title whatever the page.
        EXPECT_EQ(settingsWindow.windowTitle(), QStringLiteral("Réglages"));
    }
    // One size on every page: the window does not jump from tab to tab.
    for (int height : heights)
        EXPECT_EQ(height, heights.front());
    // With one height for all pages, the tallest page decides: the tab widget has to be at least
    // as high as each page's size hint.
    for (SettingsPage page : allSettingsPages)
        EXPECT_GE(settingsWindow.tabs()->height(), settingsWindow.tabs()->widget(int(page))->sizeHint().height());

    // Every tab has its icon, shipped with the application rather than taken from a theme.
    for (int index = 0; index < 5; ++index)
        EXPECT_FALSE(settingsWindow.tabs()->tabIcon(index).pixmap(16, 16).isNull()) << index;
}

TEST_F(SettingsFixture, NoSectionRepeatsItsTitleAsARowLabel)
{
    // Every page is searched through the tab widget without being selected, because its group
    // boxes exist whether or not it is on screen.
    SettingsWindow& settingsWindow = makeWindow();
    for (int index = 0; index < settingsWindow.tabs()->count(); ++index) {
        for (const QGroupBox* box : settingsWindow.tabs()->widget(index)->findChildren<QGroupBox*>()) {
            SCOPED_TRACE(box->title().toStdString());
            // Only boxes laid out as a form have row labels to compare; the others are skipped.
            const auto* form = qobject_cast<const QFormLayout*>(box->layout());
            if (!form)
                continue;
            for (int row = 0; row < form->rowCount(); ++row) {
                // A row whose widget spans both columns has no label item, so this may be null,
                // and a label item may hold something other than a QLabel. Both end up as a null
                // text and are passed over.
                const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
                const auto* text = label ? qobject_cast<const QLabel*>(label->widget()) : nullptr;
                if (text) {
                    EXPECT_NE(text->text(), box->title());
                }
            }
        }
    }
    // The left-out label still names the field for assistive technologies.
    EXPECT_EQ(settingsWindow.findChild<QComboBox*>(QStringLiteral("studioPrinter"))->accessibleName(),
              AppStrings::studioPrinter());
}

// The symbol follows the currency of the locale passed in, not the default locale, so no fixture
// is needed.
TEST(SettingsPages, CurrencySymbolName)
{
    struct Case {
        const char* name;
        QLocale locale;
        const char* symbol;
    };
    // Includes the cases without a sign of their own: the C locale has no currency and takes the
    // euro symbol, the Norwegian krone gets the general currency sign and the Brazilian real a
    // banknote. The Mexican peso shares the dollar sign.
    const Case cases[] = {
        {"euro", QLocale(QLocale::French, QLocale::France), "eurosign.circle"},
        {"no currency", QLocale::c(), "eurosign.circle"},
        {"yen", QLocale(QLocale::Japanese, QLocale::Japan), "yensign.circle"},
        {"krone", QLocale(QLocale::NorwegianBokmal, QLocale::Norway), "coloncurrencysign.circle"},
        {"peso", QLocale(QLocale::Spanish, QLocale::Mexico), "dollarsign.circle"},
        {"pound", QLocale(QLocale::English, QLocale::UnitedKingdom), "sterlingsign.circle"},
        {"franc", QLocale(QLocale::German, QLocale::Switzerland), "francsign.circle"},
        {"real", QLocale(QLocale::Portuguese, QLocale::Brazil), "banknote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(currencySymbolName(c.locale), QLatin1String(c.symbol));
    }
}

// Works each control on the page in turn and reads the key it writes.
TEST_F(SettingsFixture, GeneralPageControlsWriteTheirKeys)
{
    SettingsWindow& settingsWindow = makeWindow();
    GeneralSettingsTab* general = settingsWindow.generalTab();

    // Taken from the preset table, so a new preset needs no change here as long as prusa-core-one
    // keeps its place at index 1, which the next choice relies on.
    QStringList names;
    for (const PrinterPreset& preset : PrinterPreset::all())
        names.append(preset.name);
    EXPECT_EQ(items(general->printerPicker()), names);
    choose(general->printerPicker(), 1);
    EXPECT_EQ(stored("studio.printer").toString(), QStringLiteral("prusa-core-one"));

    // The store starts empty and a click toggles the switch, so a stored true also shows that it
    // was off at first.
    general->spoolhavenSwitch()->click();
    EXPECT_TRUE(stored("integration.spoolhaven").toBool());

    EXPECT_EQ(items(general->launchPicker()),
              (QStringList{AppStrings::launchWelcomeWindow(), AppStrings::launchLastDocument()}));
    // The second row is chosen before the first, so that storing welcomeWindow is a visible change
    // and not just the value the picker started with.
    choose(general->launchPicker(), 1);
    EXPECT_EQ(stored("studio.launch").toString(), QStringLiteral("lastDocument"));
    choose(general->launchPicker(), 0);
    EXPECT_EQ(stored("studio.launch").toString(), QStringLiteral("welcomeWindow"));

    // Set to true first, since a missing key would also read as false and the button's effect
    // could not be told apart.
    store.settings->setValue(QStringLiteral("hasSeenOnboarding"), true);
    general->onboardingButton()->click();
    EXPECT_FALSE(stored("hasSeenOnboarding").toBool());
    // The button does not open a window itself: it passes the id welcome to the callback given to
    // SettingsWindow, which the fixture only records.
    EXPECT_EQ(openedWindows, QStringList{QStringLiteral("welcome")});
}

// Covers the two pickers, then the filament colour, whose dialog is bypassed by calling
// applyChosenColor() with the colour it would have returned.
TEST_F(SettingsFixture, AppearancePageControlsWriteTheirKeys)
{
    SettingsWindow& settingsWindow = makeWindow();
    AppearanceSettingsTab* appearance = settingsWindow.appearanceTab();

    EXPECT_EQ(items(appearance->platePicker()),
              (QStringList{AppStrings::plateTexturedPEI(), AppStrings::plateSmoothPEI(), AppStrings::plateGlass()}));
    choose(appearance->platePicker(), 2);
    EXPECT_EQ(stored("studio.plate").toString(), QStringLiteral("glass"));

    EXPECT_EQ(
        items(appearance->lightingPicker()),
        (QStringList{AppStrings::lightingProductStudio(), AppStrings::lightingSoft(), AppStrings::lightingDramatic()}));
    choose(appearance->lightingPicker(), 2);
    EXPECT_EQ(stored("studio.lighting").toString(), QStringLiteral("dramatic"));

    // A colour with transparency is stored opaque: three components, no alpha.
    appearance->applyChosenColor(QColor::fromRgbF(1.0f, 0.5f, 0.0f, 0.25f));
    const QVariantList components = stored("studio.filamentColor").toList();
    // Guards the indexing below as well as checking that no alpha was stored.
    ASSERT_EQ(components.size(), 3);
    EXPECT_FLOAT_EQ(components[0].toFloat(), 1.0f);
    // Allows one 8-bit step of error: 0.5 kept as 128/255 is about 0.502, which is within 1/255 of
    // the value asked for.
    EXPECT_NEAR(components[1].toFloat(), 0.5f, 1.0f / 255);
    EXPECT_FLOAT_EQ(components[2].toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(settings->defaultFilamentColor().alpha, 1.0f);

    // A cancelled colour dialog changes nothing.
    const QVariantMap before = store.snapshot();
    // An invalid QColor is what QColorDialog returns when the user cancels.
    appearance->applyChosenColor(QColor());
    EXPECT_EQ(store.snapshot(), before);
}

TEST_F(SettingsFixture, AnalysisPageControlsWriteTheirKeys)
{
    SettingsWindow& settingsWindow = makeWindow();
    AnalysisSettingsTab* analysis = settingsWindow.analysisTab();

    // The fixture starts with an empty store, and the expected false means that the switch is on
    // until the user turns it off.
    analysis->analyzeOnOpenSwitch()->click();
    EXPECT_EQ(stored("analysis.onOpen").toBool(), false);

    EXPECT_EQ(items(analysis->fallbackPicker()), (QStringList{QStringLiteral("PLA"), QStringLiteral("PETG"),
                                                              QStringLiteral("ABS"), AppStrings::profileCustomName()}));
    choose(analysis->fallbackPicker(), 1);
    EXPECT_EQ(stored("analysis.fallbackProfile").toString(), QStringLiteral("petg"));

    // A custom profile of another id is listed by its id in capitals.
    MaterialProfile nylon = settings->customProfile();
    // Changes the profile through the model while the window is open, so the picker has to relabel
    // its fourth row without being rebuilt by the test.
    nylon.id = "nylon";
    settings->setCustomProfile(nylon);
    EXPECT_EQ(analysis->fallbackPicker()->itemText(3), QStringLiteral("NYLON"));
    // The stored text is the id, nylon, and not the capitals the row shows.
    choose(analysis->fallbackPicker(), 3);
    EXPECT_EQ(stored("analysis.fallbackProfile").toString(), QStringLiteral("nylon"));
}

// Puts one profile value at a chosen start, clicks a step button once and compares the model, the
// store and the text of the row.
TEST_F(SettingsFixture, ProfileRowsStepInsideTheirRange)
{
    SettingsWindow& settingsWindow = makeWindow();
    const QList<ProfileField*>& fields = settingsWindow.analysisTab()->profileFields();
    ASSERT_EQ(fields.size(), 6);
    // Decodes the profile from the stored JSON, so the check does not depend on the model's own
    // copy. The result is empty when the text cannot be read.
    auto storedProfile = [this] {
        return StudioSettings::profileFromJson(stored("analysis.customProfile").toByteArray());
    };
    // Changes one member and keeps the others, going through the model so that the open row takes
    // up the new start before its button is clicked.
    auto setProfile = [this](double MaterialProfile::*member, double value) {
        MaterialProfile profile = settings->customProfile();
        profile.*member = value;
        settings->setCustomProfile(profile);
    };
    using P = MaterialProfile;
    struct Case {
        const char* name;
        int row;
        double P::*member;
        double start;
        bool up;
        double expected;
        const char* text;
    };
    // A step that would leave the range stops at its edge. The island area moves by 0.5, so 0.1
    // becomes 0.6, but 49.8 would become 50.3 and stops at 50. The row numbers are positions in
    // profileFields() and must follow the page's order.
    const Case cases[] = {
        {"overhang at the top", 0, &P::maximumOverhangAngle, 89, true, 89, "89 °"},
        {"overhang at the bottom", 0, &P::maximumOverhangAngle, 20, false, 20, "20 °"},
        {"island area up", 2, &P::minimumIslandArea, 0.1, true, 0.6, "0.6 mm²"},
        {"island area at the bottom", 2, &P::minimumIslandArea, 0.1, false, 0.1, "0.1 mm²"},
        {"island area up to the top", 2, &P::minimumIslandArea, 49.8, true, 50, "50 mm²"},
        {"layer time down to zero", 3, &P::minimumLayerTime, 1, false, 0, "0 s"},
        {"wall speed up", 4, &P::maximumOuterWallSpeed, 80, true, 85, "85 mm/s"},
        {"flow down", 5, &P::maximumVolumetricFlow, 15, false, 14, "14 mm³/s"},
        {"bridge up", 1, &P::maximumBridgeLength, 30, true, 31, "31 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setProfile(c.member, c.start);
        ProfileField* field = fields[c.row];
        QToolButton* button = c.up ? field->upButton() : field->downButton();
        button->click();
        EXPECT_DOUBLE_EQ(settings->customProfile().*c.member, c.expected);
        const auto profile = storedProfile();
        // Asserted, because the next line dereferences the result.
        ASSERT_TRUE(profile);
        EXPECT_DOUBLE_EQ((*profile).*c.member, c.expected);
        EXPECT_EQ(field->valueText(), QString::fromUtf8(c.text));
    }
    // Decimals appear only when needed, and the decimal sign comes from the locale passed in: 2.5
    // is written 2,5 in French, while 55 stays without any.
    EXPECT_EQ(ProfileField::formatted(2.5, QStringLiteral("mm²")), QString::fromUtf8("2.5 mm²"));
    EXPECT_EQ(ProfileField::formatted(55, QStringLiteral("°"), QLocale(QLocale::French)), QString::fromUtf8("55 °"));
    EXPECT_EQ(ProfileField::formatted(2.5, QStringLiteral("s"), QLocale(QLocale::French)), QStringLiteral("2,5 s"));
}

// Types into the four rates, then changes the currency, then reopens the window to see what was
// kept.
TEST_F(SettingsFixture, CostPageControlsWriteTheirKeys)
{
    SettingsWindow& settingsWindow = makeWindow();
    // The fields must be on the visible page before typeInto() can give them focus.
    settingsWindow.selectPage(SettingsPage::cost);
    CostSettingsTab* cost = settingsWindow.costTab();
    using F = CostSettingsTab::Field;
    // Euros until another currency is chosen, whatever the locale's own.
    EXPECT_EQ(cost->editor(F::spoolPrice)->text(), QString::fromUtf8("€22.00"));
    // The default of 1000 is shown with the locale's grouping comma, and the same form has to be
    // readable again when typed.
    EXPECT_EQ(cost->editor(F::spoolWeight)->text(), QStringLiteral("1,000"));

    struct Case {
        const char* name;
        F field;
        QString typed;
        double spoolPrice, spoolWeight, energyPrice, printerPower;
    };
    // The cases build on each other in one window, so their order matters and each row lists all
    // four rates as they stand by then. For example, heavy leaves the weight at 1000, the next
    // case sets 2500, and that number is expected in the remaining rows.
    const Case cases[] = {
        {"price with the currency", F::spoolPrice, QStringLiteral("30.50 EUR"), 30.5, 1000, 0.25, 120},
        {"price as a number", F::spoolPrice, QStringLiteral("25"), 25, 1000, 0.25, 120},
        {"weight not a number", F::spoolWeight, QStringLiteral("heavy"), 25, 1000, 0.25, 120},
        {"weight grouped", F::spoolWeight, QStringLiteral("2,500"), 25, 2500, 0.25, 120},
        {"energy", F::energyPrice, QStringLiteral("0.31"), 25, 2500, 0.31, 120},
        {"power", F::printerPower, QStringLiteral("95.5"), 25, 2500, 0.31, 95.5},
        {"zero price stored as typed", F::spoolPrice, QStringLiteral("0"), 0, 2500, 0.31, 95.5},
        {"negative price stored as typed", F::spoolPrice, QStringLiteral("-5"), -5, 2500, 0.31, 95.5},
        {"empty", F::printerPower, QString(), -5, 2500, 0.31, 95.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends with Return, which commits the edit, so the store can be read straight away.
        typeInto(cost->editor(c.field), c.typed);
        // Every committed edit stores all four rates.
        EXPECT_DOUBLE_EQ(stored("cost.spoolPrice").toDouble(), c.spoolPrice);
        EXPECT_DOUBLE_EQ(stored("cost.spoolWeight").toDouble(), c.spoolWeight);
        EXPECT_DOUBLE_EQ(stored("cost.energyPrice").toDouble(), c.energyPrice);
        EXPECT_DOUBLE_EQ(stored("cost.printerPower").toDouble(), c.printerPower);
    }
    // An unparsable text goes back to the stored value.
    EXPECT_EQ(cost->editor(F::spoolWeight)->text(), QStringLiteral("2,500"));

    // The currency chosen is stored and shown in every amount, laid out by the locale.
    QComboBox* currency = cost->currencyPicker();
    ASSERT_NE(currency, nullptr);
    // Looks for the currency code kept as the row's data, not for its visible text; findData()
    // gives -1 when there is no such row.
    const int swiss = currency->findData(QStringLiteral("CHF"));
    ASSERT_GE(swiss, 0);
    currency->setCurrentIndex(swiss);
    emit currency->activated(swiss);
    EXPECT_EQ(stored("cost.currency").toString(), QStringLiteral("CHF"));
    EXPECT_EQ(settings->currency(), QStringLiteral("CHF"));
    // An amount the user did not touch is rewritten as well: the 0.31 typed earlier now carries
    // the new currency.
    EXPECT_EQ(cost->editor(F::energyPrice)->text(), QStringLiteral("CHF0.31"));
    // No currency is passed in, so the chosen one is state behind AppStrings that outlives a
    // single call. The French layout puts it after the number, following a no-break space.
    EXPECT_EQ(AppStrings::money(2, QLocale(QLocale::French, QLocale::France)), QString::fromUtf8("2,00\u00a0CHF"));
    // The displayed form with its currency in front has to be accepted as input.
    typeInto(cost->editor(F::energyPrice), QStringLiteral("CHF0.40"));
    EXPECT_DOUBLE_EQ(stored("cost.energyPrice").toDouble(), 0.40);
    // Read back at the next launch; a code that is not offered reads as euros.
    makeWindow();
    EXPECT_EQ(settings->currency(), QStringLiteral("CHF"));
    // Written straight to the store, so it is the next makeWindow() that makes a model read it.
    store.settings->setValue(QStringLiteral("cost.currency"), QStringLiteral("XYZ"));
    makeWindow();
    EXPECT_EQ(settings->currency(), QStringLiteral("EUR"));
    // AppStrings follows the model back to euros. MoneyFormats builds no window and expects euros,
    // so a currency left over from this test would disturb it.
    EXPECT_EQ(AppStrings::moneyCurrency(), QStringLiteral("EUR"));
}

// Formats a value and parses the text again with the same locale; the number has to come back
// exactly.
TEST_F(SettingsFixture, MoneyFormats)
{
    struct Case {
        const char* name;
        QLocale locale;
        double value;
    };
    // The values have at most one decimal, and none for yen, so rounding for display loses nothing
    // and an exact comparison is fair.
    const Case cases[] = {
        {"no currency shows euros", QLocale::c(), 22},
        {"euros", QLocale(QLocale::French, QLocale::France), 22.5},
        {"dollars", QLocale(QLocale::English, QLocale::UnitedStates), 1234.5},
        {"yen", QLocale(QLocale::Japanese, QLocale::Japan), 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = CostSettingsTab::formatMoney(c.value, c.locale);
        EXPECT_EQ(CostSettingsTab::parseMoney(text, c.locale), c.value) << text.toStdString();
    }
    EXPECT_TRUE(CostSettingsTab::formatMoney(22, QLocale::c()).contains(QString::fromUtf8("€")));
    // A text that is not an amount gives an empty result rather than zero, which the cost page
    // would otherwise take for a price.
    EXPECT_FALSE(CostSettingsTab::parseMoney(QStringLiteral("abc"), QLocale::c()));
}

// The name contains markup on purpose. A QLabel left on its automatic format would show it in bold
// and hide the tags.
TEST_F(SettingsFixture, PrintersPageShowsNamesAsPlainText)
{
    PrinterConnection printer;
    printer.name = QStringLiteral("<b>Atelier</b>");
    printer.host = QStringLiteral("10.0.0.5");
    store.settings->setValue(QStringLiteral("live.printers"), encodePrinterConnections({printer}));
    SettingsWindow& settingsWindow = makeWindow();
    // All labels on the page are checked, not just those holding a name, so a label added later is
    // covered too.
    for (const QLabel* label : settingsWindow.printersTab()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Asserted so that front() is not called on an empty list.
    ASSERT_EQ(settingsWindow.printersTab()->rows().size(), 1U);
    EXPECT_EQ(settingsWindow.printersTab()->rows().front()->nameField()->text(), printer.name);
}

// Changes a row's printer kind while the page is open and checks that the layout still leaves room
// for all of it.
TEST_F(SettingsFixture, PrintersPageShowsTheWholeRowWithItsKeyField)
{
    PrinterConnection printer;
    printer.name = QStringLiteral("Atelier");
    printer.host = QStringLiteral("10.0.0.5");
    printer.kind = PrinterConnection::Kind::moonraker;
    // Stored before the window is made, because the printers page is filled from the store.
    store.settings->setValue(QStringLiteral("live.printers"), encodePrinterConnections({printer}));
    SettingsWindow& settingsWindow = makeWindow();
    settingsWindow.selectPage(SettingsPage::printers);
    QCoreApplication::processEvents();
    ASSERT_EQ(settingsWindow.printersTab()->rows().size(), 1U);
    // Kept across the change of kind below, so the page has to update this row in place and not
    // put a new one there.
    PrinterRow* row = settingsWindow.printersTab()->rows().front();
    ASSERT_FALSE(row->keyField()->isHidden()); // Moonraker's key is optional, but asked for

    // The user switches the row to PrusaLink while the page is open.
    const auto prusaLink =
        std::find(allPrinterKinds.begin(), allPrinterKinds.end(), PrinterConnection::Kind::prusaLink);
    // The picker lists the kinds in the order of allPrinterKinds, so the distance from the start
    // is the row number that the signal carries.
    emit row->kindPicker()->activated(static_cast<int>(prusaLink - allPrinterKinds.begin()));
    // A layout change travels up through nested widgets as posted events, and handling one may
    // post the next, so a single turn might stop halfway.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(row->keyField()->isHidden());

    // The row, key field included, is shown whole and the add button stays below it.
    EXPECT_GE(row->height(), row->sizeHint().height());
    const QAbstractScrollArea* scroller = enclosingScrollArea(row);
    ASSERT_NE(scroller, nullptr);
    // With a viewport at least as high as the row, none of it needs scrolling.
    EXPECT_GE(scroller->viewport()->height(), row->height());
    const QWidget* add = settingsWindow.printersTab()->addButton();
    // Both positions are mapped to the window, since the field and the button have different
    // parents and their own coordinates cannot be compared.
    const int keyBottom = row->keyField()->mapTo(&settingsWindow, QPoint(0, row->keyField()->height())).y();
    EXPECT_GE(add->mapTo(&settingsWindow, QPoint(0, 0)).y(), keyBottom);
    EXPECT_GE(settingsWindow.tabs()->currentWidget()->height(),
              settingsWindow.tabs()->currentWidget()->sizeHint().height());
}

// Measures the window with no printer, with one added, and after that one is deleted.
TEST_F(SettingsFixture, PrintersPageGrowsWithItsPrinters)
{
    SettingsWindow& settingsWindow = makeWindow();
    settingsWindow.selectPage(SettingsPage::printers);
    QCoreApplication::processEvents();
    const int empty = settingsWindow.height();
    QTest::mouseClick(settingsWindow.printersTab()->addButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    const int one = settingsWindow.height();
    // Equal heights are accepted: the window may already have room for one row.
    EXPECT_GE(one, empty);
    // Each row is shown whole.
    const PrinterRow* row = settingsWindow.printersTab()->rows().front();
    EXPECT_GE(row->height(), row->sizeHint().height());
    // …and seen whole: the rows' scroll area shows the row's full height, no part scrolled away.
    const QAbstractScrollArea* scroller = enclosingScrollArea(row);
    ASSERT_NE(scroller, nullptr);
    EXPECT_GE(scroller->viewport()->height(), row->height());
    // The add button follows the rows, never over them.
    const QWidget* add = settingsWindow.printersTab()->addButton();
    // Compares the button's top edge with the bottom edge of the scroll area, both in window
    // coordinates.
    EXPECT_GE(add->mapTo(&settingsWindow, QPoint(0, 0)).y(),
              scroller->mapTo(&settingsWindow, QPoint(0, scroller->height())).y());
    EXPECT_LE(settingsWindow.height(), 900) << "the window stays on a small screen";
    // The row belongs to the page and goes away with its printer, so the pointer must not be used
    // after this click.
    QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Exact equality: the room made for the row has to be given back in full.
    EXPECT_EQ(settingsWindow.height(), empty);
}
