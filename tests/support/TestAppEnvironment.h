#pragma once

#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Model/InMemoryKeyStore.h"

#include "tests/support/TemporarySettings.h"

#include <QUrl>

namespace stratavue::test {

// The application's environment on a temporary store and keys kept in memory, its journal beside
// the settings and links that open nothing: a test never touches the user's files or browser.
inline StratavueApp::Environment temporaryEnvironment(const TemporaryStore& store, InMemoryKeyStore& keys)
{
    StratavueApp::Environment environment;
    environment.store = store.settings.get();
    environment.keys = &keys;
    environment.journalPath = store.path(QStringLiteral("journal.json"));
    environment.opener = [](const QUrl&) { return true; };
    return environment;
}

} // namespace stratavue::test
