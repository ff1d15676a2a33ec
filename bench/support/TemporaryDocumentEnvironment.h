#pragma once

#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace stratavue::bench {

// What a document window stands on, in a temporary folder: settings, keys kept in memory, a journal and
// window states. For the benchmarks that open documents in a window.
struct TemporaryDocumentEnvironment {
    QTemporaryDir folder;
    QSettings store{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    InMemoryKeyStore keys;
    StudioSettings settings{store, keys};
    PrintJournal journal{folder.filePath(QStringLiteral("journal.json"))};
    InMemoryWindowStateStore states;

    // A window's environment on these; the caller adds what it replaces (the session's making).
    DocumentWindow::Environment windowEnvironment()
    {
        DocumentWindow::Environment environment;
        environment.settings = &settings;
        environment.journal = &journal;
        environment.windowStates = &states;
        environment.store = &store;
        return environment;
    }
};

} // namespace stratavue::bench
