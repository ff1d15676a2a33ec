/*
 * Opens a real print file in a document window and checks that the inspector's companion slot
 * offers the filament of that print. The settings, the journal and both stores belong to the test
 * and are lent to the window by pointer, so they have to outlive it. The link must carry the mass
 * the player's job reports, and lose its URL as soon as the setting is off.
 */
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/Journal/SpoolhavenLink.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJobDocument.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/PrintSummaryTexts.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/PlayerController.h"

#include "JournalTestSupport.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QPointer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace stratavue {
namespace {

TEST(InspectorHandOff, TheOpenPrintsFilamentIsOfferedBelowTheInspector)
{
    test::ensureApplication();
    test::TestSettings settings;
    settings.settings.setAnalyzesOnOpen(false);
    settings.settings.setSpoolhavenEnabled(true);
    test::CompanionDesktop desktop;
    desktop.install();
    PrintJournal journal(settings.file.path(QStringLiteral("journal.json")));
    InMemoryWindowStateStore windowStates;

    DocumentWindow::Environment environment;
    environment.settings = &settings.settings;
    environment.journal = &journal;
    environment.windowStates = &windowStates;
    environment.store = &settings.store;
    const auto path = test::fixturePath("cube-prusaslicer-0.2mm.gcode");
    // The QPointer turns null if closing already deletes the window; the delete at the end then
    // acts on null, which does nothing.
    QPointer<DocumentWindow> window(
        new DocumentWindow(PrintJobDocument::open(QString::fromStdString(path.string())), std::move(environment)));
    window->show();
    // The player and the inspector may come only after show(), and the lines below dereference
    // both.
    ASSERT_TRUE(test::waitUntil([&] { return window->playerController() && window->workspace()->inspector(); }));

    auto* link = window->workspace()->inspector()->companionSlot()->findChild<SpoolhavenLink*>();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return link->url().has_value(); }));
    const double mass = window->playerController()->job().filamentMass();
    // The expected grams come from the job itself, so no mass is written down here that would have
    // to follow the fixture.
    EXPECT_EQ(QUrlQuery(*link->url()).queryItemValue(QStringLiteral("grams")), QString::number(roundedWhole(mass)));

    settings.settings.setSpoolhavenEnabled(false);
    EXPECT_FALSE(link->url());
    window->close();
    delete window.data();
}

} // namespace
} // namespace stratavue
