/*
 * Checks that a document's window state survives a restart, falls back to defaults when it cannot
 * be read, and is kept for a limited number of documents. The settings tests use an INI file in a
 * temporary folder, so the user's own settings are not touched. The limit is tested on the
 * settings store and the in-memory store with the same steps, as both must forget in the same
 * order.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "Stratavue/Documents/WindowStateStore.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace stratavue;
using namespace stratavue::test;

namespace {

QString pathOf(int n) { return QStringLiteral("/prints/part-%1.gcode").arg(n); }

} // namespace

TEST(WindowStateStore, SavedStatesComeBackPerDocument)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("settings.ini"));
    const WindowState saved{0.42, QStringLiteral("speed"), false, QStringLiteral("analysis")};
    {
        // The inner scope ends the first settings object, whose destructor writes pending changes
        // to the file. The second pair then starts as a new run of the program would.
        QSettings settings(file, QSettings::IniFormat);
        SettingsWindowStateStore store(settings);
        store.save(pathOf(1), saved);
    }
    QSettings settings(file, QSettings::IniFormat);
    SettingsWindowStateStore store(settings);
    EXPECT_EQ(store.load(pathOf(1)), saved);
    EXPECT_EQ(store.load(pathOf(2)), WindowState{});
    // The path itself is never written, only its hash.
    EXPECT_FALSE(settings.allKeys().join(QLatin1Char(' ')).contains(QStringLiteral("part-1")));
    EXPECT_TRUE(settings.childGroups().contains(QStringLiteral("windows")));
}

TEST(WindowStateStore, UnreadableValuesTakeTheirDefaults)
{
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // Writes the bad values under the group name the store itself derives from the path; under
    // another name, the defaults would come back without any parsing.
    const QString group = QStringLiteral("windows/") + SettingsWindowStateStore::groupName(pathOf(1));
    settings.setValue(group + QStringLiteral("/playback.position"), QStringLiteral("not a number"));
    settings.setValue(group + QStringLiteral("/gcode.visible"), QStringLiteral("maybe"));
    SettingsWindowStateStore store(settings);
    EXPECT_EQ(store.load(pathOf(1)), WindowState{});
}

TEST(WindowStateStore, OnlyTheLatestDocumentsAreRemembered)
{
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    struct Case {
        const char* name;
        std::unique_ptr<WindowStateStore> store;
    };
    // Filled by push_back because an initializer list can only be copied from, and the unique
    // pointers cannot be copied.
    std::vector<Case> cases;
    cases.push_back({"settings", std::make_unique<SettingsWindowStateStore>(settings, 3)});
    cases.push_back({"in memory", std::make_unique<InMemoryWindowStateStore>(3)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With room for three, saving 1 to 4 leaves 2, 3, 4. Saving 2 again makes the order 3, 4,
        // 2, and saving 5 then drops 3, so 4, 2 and 5 remain.
        for (int n = 1; n <= 4; ++n) {
            c.store->save(pathOf(n), WindowState{n / 10.0, {}, true, QStringLiteral("studio")});
        }
        c.store->save(pathOf(2), WindowState{0.9, {}, true, QStringLiteral("studio")}); // saved again: newest
        c.store->save(pathOf(5), WindowState{0.5, {}, true, QStringLiteral("studio")});
        EXPECT_EQ(c.store->load(pathOf(1)), WindowState{});
        EXPECT_EQ(c.store->load(pathOf(3)), WindowState{});
        EXPECT_EQ(c.store->load(pathOf(2)).playbackPosition, 0.9);
        EXPECT_EQ(c.store->load(pathOf(4)).playbackPosition, 0.4);
        EXPECT_EQ(c.store->load(pathOf(5)).playbackPosition, 0.5);
    }
    settings.beginGroup(QStringLiteral("windows"));
    // Forgetting a document removes its group from the file too; otherwise the file would grow
    // with each document opened.
    EXPECT_EQ(settings.childGroups().size(), 3);
}
