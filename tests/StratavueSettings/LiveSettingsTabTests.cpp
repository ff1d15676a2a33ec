/*
 * Drives the settings page that lists printers through key, mouse and picker events, then checks
 * the result in the widgets, in the settings file read afresh, and in the key store. A printer's
 * name, host and kind reach the settings while they are edited; its API key goes only to the key
 * store, under the printer's id, once editing of the field ends. Printers and keys a test wants
 * present at the start must be set before showTab() builds the page. Answers from the key store
 * may arrive later, so many checks on the key widgets wait for them.
 */
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/LiveSettingsTab.h"
#include "Stratavue/Settings/PrinterRow.h"
#include "Stratavue/Settings/SettingsStrings.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace stratavue;

namespace {

// studio is declared before tab, so the page is destroyed before the settings and keys it was
// built on. tab stays null until showTab(), which means no widget is created before the
// constructor body has ensured the application.
struct PrintersTab : ::testing::Test {
    test::TestSettings studio;
    std::unique_ptr<LiveSettingsTab> tab;

    PrintersTab() { test::ensureApplication(); }

    LiveSettingsTab& showTab()
    {
        tab = std::make_unique<LiveSettingsTab>(studio.settings, studio.keys);
        tab->show();
        // Delivers the events queued by show(), so that the tests start from a page that is laid
        // out.
        QCoreApplication::processEvents();
        return *tab;
    }

    // The index counts the rows as they stand at the call: after a deletion the same index can
    // name another printer.
    PrinterRow& row(std::size_t index) const { return *tab->rows().at(index); }

    // The list as a new process would read it from the settings file.
    QJsonArray storedPrinters() const
    {
        // A newly opened settings object is used rather than studio.settings, so a value held only
        // in memory would not pass. If the entry is missing, the empty bytes parse to a null
        // document and the result is an empty array.
        const auto reread = studio.file.file.open();
        return QJsonDocument::fromJson(reread->value(QStringLiteral("live.printers")).toByteArray()).array();
    }

    // Raw bytes let a test search for a key anywhere in the file, whatever entry it might be
    // under. The open is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QByteArray settingsFileBytes() const
    {
        QFile settingsFile(studio.file.file.path());
        EXPECT_TRUE(settingsFile.open(QIODevice::ReadOnly));
        return settingsFile.readAll();
    }

    // Replaces the whole text as a user would: the old text is selected, and the first key typed
    // overwrites it. An empty text has no keys to send, so Backspace deletes the selection
    // instead.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    // Return ends the editing of a field, as leaving it does.
    static void finishEditing(QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); }

    // setCurrentIndex() alone does not emit activated, which Qt keeps for choices made by the
    // user, so it is emitted by hand. The enum value serves as the index, so the picker must list
    // the kinds in the order of PrinterConnection::Kind.
    static void choose(QComboBox* picker, PrinterConnection::Kind kind)
    {
        const int index = static_cast<int>(kind);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
};

// Tells whether the widget would be visible if its window were, so the answer depends on hidden
// widgets inside the page and not on the state of the window itself.
bool shown(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }

PrinterConnection printer(const char* name, const char* host,
                          PrinterConnection::Kind kind = PrinterConnection::Kind::moonraker)
{
    // Each call makes a new id, so two printers with equal name, host and kind are still different
    // printers.
    return {QUuid::createUuid(), QString::fromUtf8(name), QString::fromUtf8(host), kind};
}

} // namespace

TEST_F(PrintersTab, AddingAPrinterShowsAnEmptyMoonrakerRowAndStoresIt)
{
    LiveSettingsTab& page = showTab();
    EXPECT_TRUE(shown(page.emptyMessage()));
    EXPECT_EQ(page.emptyMessage()->text(), AppStrings::settingsLivePrintersEmpty());
    ASSERT_TRUE(page.rows().empty());

    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    QCoreApplication::processEvents();

    ASSERT_EQ(page.rows().size(), 1U);
    EXPECT_FALSE(shown(page.emptyMessage()));
    const PrinterRow& added = row(0);
    EXPECT_TRUE(added.nameField()->text().isEmpty());
    EXPECT_TRUE(added.hostField()->text().isEmpty());
    EXPECT_EQ(added.kindPicker()->currentText(), AppStrings::liveKindMoonraker());
    EXPECT_FALSE(shown(added.badHostWarning()));
    // Moonraker takes an optional key, as PrusaLink does.
    EXPECT_TRUE(shown(added.keyField()));
    EXPECT_TRUE(added.keyField()->text().isEmpty());
    EXPECT_TRUE(studio.keys.items().isEmpty());

    // One click must already have written the record, with name and host still empty. The exact
    // list of members below also shows that the record has no place for the key.
    const QJsonArray stored = storedPrinters();
    ASSERT_EQ(stored.size(), 1);
    const QJsonObject record = stored.at(0).toObject();
    // QJsonObject lists its members sorted.
    EXPECT_EQ(record.keys(), (QStringList{QStringLiteral("host"), QStringLiteral("id"), QStringLiteral("kind"),
                                          QStringLiteral("name")}));
    EXPECT_EQ(record.value(QStringLiteral("id")).toString(), uuidText(added.printer().id));
    EXPECT_EQ(record.value(QStringLiteral("kind")).toString(), QStringLiteral("moonraker"));
    EXPECT_EQ(studio.settings.livePrinters().at(0).id, added.printer().id);
}

TEST_F(PrintersTab, NameHostAndKindAreStoredAsTyped)
{
    LiveSettingsTab& page = showTab();
    page.addPrinter();
    PrinterRow& edited = row(0);

    type(edited.nameField(), QStringLiteral("Atelier <MK4> & co"));
    // The spaces at both ends are part of the check: the host is stored untrimmed.
    type(edited.hostField(), QStringLiteral(" imprimante.local:7125 "));
    choose(edited.kindPicker(), PrinterConnection::Kind::prusaLink);

    // Every keystroke went to the same row, which stayed: the whole texts arrived.
    ASSERT_EQ(page.rows().size(), 1U);
    EXPECT_EQ(&row(0), &edited);
    const QJsonObject record = storedPrinters().at(0).toObject();
    EXPECT_EQ(record.value(QStringLiteral("name")).toString(), QStringLiteral("Atelier <MK4> & co"));
    EXPECT_EQ(record.value(QStringLiteral("host")).toString(), QStringLiteral(" imprimante.local:7125 "));
    EXPECT_EQ(record.value(QStringLiteral("kind")).toString(), QStringLiteral("prusaLink"));
    EXPECT_EQ(record.size(), 4);
    EXPECT_EQ(studio.settings.livePrinters().at(0).name, QStringLiteral("Atelier <MK4> & co"));
}

TEST_F(PrintersTab, BadHostWarningFollowsTheHost)
{
    LiveSettingsTab& page = showTab();
    page.addPrinter();
    const PrinterRow& edited = row(0);
    struct Case {
        const char* host;
        bool warns;
    };
    // The ports mark the edges of the accepted range: 65535 passes, 0 and 65536 warn. A scheme, a
    // space, an underscore and a bracketed IPv6 address warn too. The empty host comes last, right
    // after one that warns, so the warning has to be taken away again.
    const Case cases[] = {
        {"imprimante 1", true}, {"printer-1", false}, {"10.0.0.5:7125", false}, {"a.b-c:65535", false},
        {"host:0", true},       {"host:65536", true}, {"http://host", true},    {"[::1]:80", true},
        {"printer_1", true},    {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        type(edited.hostField(), QString::fromUtf8(c.host));
        EXPECT_EQ(shown(edited.badHostWarning()), c.warns);
        // A host that cannot be followed is kept all the same.
        EXPECT_EQ(studio.settings.livePrinters().at(0).host, QString::fromUtf8(c.host));
    }
}

TEST_F(PrintersTab, ApiKeyGoesOnlyToTheKeyStore)
{
    LiveSettingsTab& page = showTab();
    page.addPrinter();
    PrinterRow& edited = row(0);
    choose(edited.kindPicker(), PrinterConnection::Kind::prusaLink);
    ASSERT_TRUE(shown(edited.keyField()));
    EXPECT_EQ(edited.keyField()->echoMode(), QLineEdit::Password);
    // Taken before the key is typed and compared once it is stored, to show that saving a key
    // leaves the printer records unchanged.
    const QJsonArray before = storedPrinters();

    const QString secret = QStringLiteral("Kq8-secret-key");
    type(edited.keyField(), secret);
    const QUuid id = edited.printer().id;
    // Not at every keystroke: once the user is done with the field.
    EXPECT_FALSE(studio.keys.items().contains(id));
    finishEditing(edited.keyField());
    // The store holds the key as soon as editing ends, while the row still says it is saving. The
    // confirmation comes later, so the saving text has to be checked before waitUntil() lets it be
    // replaced.
    EXPECT_EQ(studio.keys.apiKey(id), secret);
    EXPECT_TRUE(shown(edited.keyProgress()));
    EXPECT_EQ(edited.keyProgress()->text(), AppStrings::settingsLivePrinterKeySaving());
    ASSERT_TRUE(
        test::waitUntil([&] { return edited.keyProgress()->text() == AppStrings::settingsLivePrinterKeyStored(); }));
    EXPECT_TRUE(shown(edited.keyProgress()));
    EXPECT_EQ(storedPrinters(), before);
    // The key is made of letters, digits and hyphens only, so it would appear in the file
    // unescaped if it had been written there.
    EXPECT_FALSE(settingsFileBytes().contains(secret.toUtf8()));
    EXPECT_FALSE(shown(edited.keyNotStoredWarning()));

    // Both kinds take the key: switching keeps the field and the key.
    choose(edited.kindPicker(), PrinterConnection::Kind::moonraker);
    EXPECT_TRUE(shown(edited.keyField()));
    EXPECT_EQ(edited.keyField()->text(), secret);
    EXPECT_EQ(studio.keys.apiKey(id), secret);
    choose(edited.kindPicker(), PrinterConnection::Kind::prusaLink);
    EXPECT_TRUE(shown(edited.keyField()));
    EXPECT_EQ(edited.keyField()->text(), secret);

    // Emptying the field and ending the edit removes the entry from the store, rather than storing
    // an empty key.
    type(edited.keyField(), QString());
    finishEditing(edited.keyField());
    EXPECT_FALSE(studio.keys.items().contains(id));
}

TEST_F(PrintersTab, StoredKeyIsShownInItsField)
{
    const PrinterConnection prusa = printer("Core One", "192.168.1.20", PrinterConnection::Kind::prusaLink);
    const PrinterConnection klipper = printer("Voron", "voron.local:7125");
    studio.settings.setLivePrinters({prusa, klipper});
    // Only the first printer gets a key; the second checks that a row without one stays empty, and
    // that the first printer's key does not end up in its field.
    studio.keys.setAPIKey(QStringLiteral("stored-key"), prusa.id);

    showTab();
    ASSERT_EQ(tab->rows().size(), 2U);
    EXPECT_EQ(row(0).nameField()->text(), QStringLiteral("Core One"));
    // The key is fetched from the store, so it may arrive after the row is shown, unlike the name
    // and host.
    EXPECT_TRUE(test::waitUntil([&] { return row(0).keyField()->text() == QStringLiteral("stored-key"); }));
    EXPECT_TRUE(shown(row(0).keyField()));
    EXPECT_EQ(row(1).hostField()->text(), QStringLiteral("voron.local:7125"));
    EXPECT_TRUE(shown(row(1).keyField()));
    EXPECT_TRUE(row(1).keyField()->text().isEmpty());
}

// A keyring that refuses (or is not there): the key typed is held for the session, the user is
// told where, and it is stored once the keyring takes changes again.
TEST_F(PrintersTab, RefusedKeyIsHeldForTheSessionAndStoredLater)
{
    LiveSettingsTab& page = showTab();
    page.addPrinter();
    PrinterRow& edited = row(0);
    choose(edited.kindPicker(), PrinterConnection::Kind::prusaLink);
    studio.keys.setRefusesChanges(true);
    // Looks the label up and reads it at each call, because the same warning carries different
    // texts for a key held and for a removal refused. The label is found by its object name, which
    // must stay "warningText".
    const auto warningText = [&] {
        return edited.keyNotStoredWarning()->findChild<QLabel*>(QStringLiteral("warningText"))->text();
    };

    type(edited.keyField(), QStringLiteral("refused-key"));
    finishEditing(edited.keyField());
    EXPECT_TRUE(test::waitUntil([&] { return shown(edited.keyNotStoredWarning()); }));
    EXPECT_EQ(warningText(), AppStrings::settingsLivePrinterKeyCleartext());
    EXPECT_FALSE(shown(edited.keyProgress()));
    // The store keeps two things apart: items() has what the keyring took, sessionKey() what is
    // held for this run. A refused key must be in the second only, and stay in the field.
    EXPECT_TRUE(studio.keys.items().isEmpty());
    EXPECT_EQ(studio.keys.sessionKey(edited.printer().id), QStringLiteral("refused-key"));
    EXPECT_EQ(edited.keyField()->text(), QStringLiteral("refused-key"));
    EXPECT_FALSE(settingsFileBytes().contains("refused-key"));

    // The keyring answers: the key held reaches it, and the row says so.
    studio.keys.setRefusesChanges(false);
    // No wait here: the held key is stored, and the row updated, before setRefusesChanges()
    // returns.
    EXPECT_FALSE(shown(edited.keyNotStoredWarning()));
    EXPECT_TRUE(shown(edited.keyProgress()));
    EXPECT_EQ(edited.keyProgress()->text(), AppStrings::settingsLivePrinterKeyStored());
    EXPECT_EQ(studio.keys.apiKey(edited.printer().id), QStringLiteral("refused-key"));

    // A single key press without selecting first, so the 1 is added to the end of the text and
    // gives "refused-key1".
    QTest::keyClick(edited.keyField(), Qt::Key_1);
    finishEditing(edited.keyField());
    EXPECT_FALSE(shown(edited.keyNotStoredWarning()));
    EXPECT_TRUE(test::waitUntil([&] { return shown(edited.keyProgress()); }));
    EXPECT_EQ(studio.keys.apiKey(edited.printer().id), QStringLiteral("refused-key1"));
    EXPECT_TRUE(
        test::waitUntil([&] { return edited.keyProgress()->text() == AppStrings::settingsLivePrinterKeyStored(); }));

    // An emptied field removes the key; a refused removal is told as such: the keyring keeps the
    // key, which this session no longer uses.
    studio.keys.setRefusesChanges(true);
    type(edited.keyField(), QString());
    finishEditing(edited.keyField());
    EXPECT_TRUE(test::waitUntil([&] { return shown(edited.keyNotStoredWarning()); }));
    EXPECT_EQ(warningText(), AppStrings::settingsLivePrinterKeyNotRemoved());
    // After the refused removal the two views differ on purpose: the keyring still has the old
    // key, while the session answers with an empty one.
    EXPECT_EQ(studio.keys.apiKey(edited.printer().id), QStringLiteral("refused-key1"));
    EXPECT_EQ(studio.keys.sessionKey(edited.printer().id), QString());
    // Accepting changes again carries out the pending removal, just as it stored the pending key
    // above.
    studio.keys.setRefusesChanges(false);
    EXPECT_EQ(edited.keyProgress()->text(), AppStrings::settingsLivePrinterKeyRemoved());
    EXPECT_FALSE(studio.keys.items().contains(edited.printer().id));
    // A key typed again after a refused removal is held as a key.
    studio.keys.setRefusesChanges(true);
    type(edited.keyField(), QStringLiteral("other-key"));
    finishEditing(edited.keyField());
    // Waits for the text and not just for a visible warning, since the label last spoke of a
    // removal that was refused.
    EXPECT_TRUE(test::waitUntil([&] { return warningText() == AppStrings::settingsLivePrinterKeyCleartext(); }));
    // A row made again, as when the settings are opened again, shows the key held.
    PrinterRow again(edited.printer(), studio.keys);
    again.show();
    EXPECT_TRUE(test::waitUntil([&] { return again.keyField()->text() == QStringLiteral("other-key"); }));
}

TEST_F(PrintersTab, DeletingGoesByIdAndRemovesTheKey)
{
    // The second and third have the same name and host: still two printers.
    const std::vector<PrinterConnection> printers{
        printer("Atelier", "atelier.local", PrinterConnection::Kind::prusaLink),
        printer("Bureau", "bureau.local", PrinterConnection::Kind::prusaLink),
        printer("Bureau", "bureau.local", PrinterConnection::Kind::prusaLink),
    };
    studio.settings.setLivePrinters(printers);
    // Each key contains its printer's id, so no two entries are alike, even for the two printers
    // with the same name and host.
    for (const PrinterConnection& each : printers)
        studio.keys.setAPIKey(QStringLiteral("key-") + uuidText(each.id), each.id);

    LiveSettingsTab& page = showTab();
    ASSERT_EQ(page.rows().size(), 3U);
    // Deletes the middle one, whose twin follows it. Matching by name and host could remove the
    // wrong one or both; the checks by id below tell them apart.
    QTest::mouseClick(row(1).deleteButton(), Qt::LeftButton);
    QCoreApplication::processEvents();

    ASSERT_EQ(page.rows().size(), 2U);
    EXPECT_EQ(row(0).printer(), printers[0]);
    // The third printer has moved up to index 1, and its key must have survived its twin's
    // deletion.
    EXPECT_EQ(row(1).printer(), printers[2]);
    const QJsonArray stored = storedPrinters();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).toObject().value(QStringLiteral("id")).toString(), uuidText(printers[0].id));
    EXPECT_EQ(stored.at(1).toObject().value(QStringLiteral("id")).toString(), uuidText(printers[2].id));
    EXPECT_FALSE(studio.keys.items().contains(printers[1].id));
    EXPECT_TRUE(studio.keys.items().contains(printers[0].id));
    EXPECT_TRUE(studio.keys.items().contains(printers[2].id));

    // The last row goes first, so that index 0 still means the same printer for the second click,
    // which follows without events being processed in between.
    QTest::mouseClick(row(1).deleteButton(), Qt::LeftButton);
    QTest::mouseClick(row(0).deleteButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.rows().empty());
    EXPECT_TRUE(shown(page.emptyMessage()));
    EXPECT_TRUE(storedPrinters().isEmpty());
    EXPECT_TRUE(studio.keys.items().isEmpty());
}

// A key store that never answers: the page neither waits nor loses what the user types.
TEST_F(PrintersTab, SilentKeyStoreHoldsNothingUp)
{
    const PrinterConnection prusa = printer("Core One", "192.168.1.20", PrinterConnection::Kind::prusaLink);
    studio.settings.setLivePrinters({prusa});
    studio.keys.setAPIKey(QStringLiteral("stored-key"), prusa.id);
    // Set after the key is stored and before the page is built, so the row's request for the
    // stored key gets no answer and its field starts empty.
    studio.keys.setSilent(true);
    showTab();
    PrinterRow& edited = row(0);
    EXPECT_TRUE(edited.keyField()->text().isEmpty());

    type(edited.keyField(), QStringLiteral("typed-key"));
    finishEditing(edited.keyField());
    // Gives a late answer time to arrive. With none coming, the row must stay at "saving": the
    // typed text is kept, and silence is not reported as a refusal.
    test::settle();
    EXPECT_EQ(edited.keyField()->text(), QStringLiteral("typed-key"));
    EXPECT_EQ(edited.keyProgress()->text(), AppStrings::settingsLivePrinterKeySaving());
    EXPECT_TRUE(shown(edited.keyProgress()));
    EXPECT_FALSE(shown(edited.keyNotStoredWarning()));
    // The other fields go on working.
    type(edited.hostField(), QStringLiteral("printer.local:80"));
    EXPECT_EQ(studio.settings.livePrinters().at(0).host, QStringLiteral("printer.local:80"));
}

// A key typed into a printer that is then deleted is not stored under its id.
TEST_F(PrintersTab, KeyOfADeletedPrinterIsNotSaved)
{
    LiveSettingsTab& page = showTab();
    page.addPrinter();
    PrinterRow& edited = row(0);
    choose(edited.kindPicker(), PrinterConnection::Kind::prusaLink);
    // Copied before the deletion, because the row must not be used once it is gone.
    const QUuid id = edited.printer().id;
    type(edited.keyField(), QStringLiteral("typed-key"));
    QCoreApplication::processEvents();
    // click() sends no mouse event and moves no focus, so the key is still being edited when its
    // printer is deleted. Removing the row must not count as finishing that edit, which would
    // store the key under an id that no printer has.
    edited.deleteButton()->click();
    test::settle();
    EXPECT_TRUE(page.rows().empty());
    EXPECT_FALSE(studio.keys.items().contains(id));
}

// Closing the window (or leaving the page) ends the editing of the key as well.
TEST_F(PrintersTab, KeyIsSavedWhenThePageCloses)
{
    LiveSettingsTab& page = showTab();
    page.addPrinter();
    PrinterRow& edited = row(0);
    choose(edited.kindPicker(), PrinterConnection::Kind::prusaLink);
    const QUuid id = edited.printer().id;
    type(edited.keyField(), QStringLiteral("typed-key"));
    EXPECT_FALSE(studio.keys.items().contains(id));
    // Hiding must save the key by itself: no Return is pressed and no events are processed before
    // the check. The check just above shows that typing alone had not stored it.
    page.hide();
    EXPECT_EQ(studio.keys.apiKey(id), QStringLiteral("typed-key"));
}
