#pragma once

#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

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

// A document's reading replaced by a job read already: its layers streamed as the loader streams
// them, then the job; `beforeFinished` runs on the reading thread just before the job is handed on.
inline DocumentViewModel::StreamSource readyJobStream(std::shared_ptr<const PrintJob> job,
                                                      std::function<void()> beforeFinished = {})
{
    return [job = std::move(job),
            beforeFinished = std::move(beforeFinished)](const SharedBytes&, const std::filesystem::path&,
                                                        const ProgressCallback& onProgress, std::stop_token stop) {
        onProgress(ParseProgress{ParseProgress::HeaderReady{}});
        for (const Layer& layer : job->layers) {
            if (stop.stop_requested())
                return;
            onProgress(ParseProgress{ParseProgress::LayerCompleted{layer}});
        }
        if (beforeFinished)
            beforeFinished();
        onProgress(ParseProgress{ParseProgress::Finished{job}});
    };
}

} // namespace stratavue::bench
