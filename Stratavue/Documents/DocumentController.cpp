/*
 * Keeps a list of document windows and decides, for each path, whether to reuse a window or build
 * one through the factory. A path goes through canonical lookup, opening and a second lookup
 * before the window is shown; the recent list is touched only once that window's document is
 * ready. The active window follows both explicit opens and the application's focus signal, and
 * both routes meet in one setter that drops repeats. File choosing runs behind a flag, because the
 * modal panel lets other requests arrive while it waits.
 */
#include "Stratavue/Documents/DocumentController.h"

#include "Stratavue/Components/ScreenPlacement.h"
#include "Stratavue/Desktop/FileDialogs.h"

#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentViewModel.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QWindow>

namespace stratavue {

namespace {

// Notes for developers (QT_LOGGING_RULES turns them on): a failed open is already told to the
// user in French by whoever asked for the file.
Q_LOGGING_CATEGORY(documentsLog, "com.orvalent.stratavue.documents", QtWarningMsg)

} // namespace

// The store is held by reference and must outlive the controller. The application object has to
// exist already, since the focus signal is taken from it.
DocumentController::DocumentController(QSettings& store, WindowFactory makeWindow, QObject* parent)
    : QObject(parent), store_(store), makeWindow_(std::move(makeWindow))
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &DocumentController::focusWindowChanged);
}

DocumentController::~DocumentController()
{
    // Works on a copy with the members emptied first, so a focus change set off by a closing
    // window finds no windows and announces nothing. Disconnecting keeps the destroyed handler
    // from running during teardown.
    const QList<DocumentWindow*> windows = windows_;
    windows_.clear();
    active_ = nullptr;
    for (DocumentWindow* window : windows) {
        disconnect(window, nullptr, this, nullptr);
        delete window;
    }
}

DocumentWindow* DocumentController::openDocument(const QString& path, std::optional<DocumentError>* failure)
{
    // No canonical path means no early match; the open below then either succeeds or supplies the
    // error for the caller.
    const auto canonical = PrintJobDocument::canonicalPath(path);
    DocumentWindow* window = canonical ? windowFor(*canonical) : nullptr;
    if (!window) {
        std::optional<PrintJobDocument> document;
        try {
            // The bytes are read by the window, off the GUI thread: a big file opens at once.
            document = PrintJobDocument::open(path);
        } catch (const DocumentError& error) {
            qCInfo(documentsLog) << "cannot open" << path << QLatin1String(error.codeName());
            if (failure)
                *failure = error;
            return nullptr;
        }
        // Looks again under the path the opened document settled on, which can match a window the
        // first lookup missed. Without this, one file could get two windows.
        window = windowFor(document->path);
        if (!window) {
            window = makeWindow_(*document);
            windows_.append(window);
            // By the time destroyed is emitted the DocumentWindow part is gone, so the captured
            // pointer serves only for comparison and must not be dereferenced here.
            connect(window, &QObject::destroyed, this, [this, window] {
                windows_.removeOne(window);
                if (active_ == window)
                    setActive(nullptr);
            });
            noteRecentOnceRead(window);
        }
    }
    // Covers a window whose document is already read: opening it again moves its path to the head
    // of the list. A document still loading is left to the phaseChanged connection.
    if (window->session().document().phase().kind == DocumentViewModel::Phase::Kind::ready)
        noteRecent(window->document().path);
    if (!window->isVisible())
        placeWithinScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
    // Makes the window active at once instead of waiting for the focus signal; if that signal then
    // names the same window, setActive ignores it.
    setActive(window);
    return window;
}

void DocumentController::showOpenPanel(QWidget* parent)
{
    const QString filter = AppStrings::printFilesFilter(PrintJobDocument::nameFilters().join(QLatin1Char(' ')));
    for (const QString& file : askForFiles(parent, true, filter))
        openDocument(file);
}

std::optional<QString> DocumentController::chooseFile(QWidget* parent, const QString& nameFilter)
{
    const QStringList files = askForFiles(parent, false, nameFilter);
    // Cancelling and asking while another panel shows both come back as an empty list, so the
    // caller cannot tell them apart.
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

QStringList DocumentController::askForFiles(QWidget* parent, bool severalFiles, const QString& nameFilter)
{
    // A second request while the panel shows (a later launch's "Open", the menu) fronts it.
    if (choosing_) {
        // The pointer is null when a replacement chooser is doing the asking; the second request
        // then just returns empty.
        if (openDialog_) {
            openDialog_->raise();
            openDialog_->activateWindow();
        }
        return {};
    }
    // Set before the chooser runs because exec() spins its own event loop, from which this method
    // can be entered again. A replacement chooser receives only the parent, not the file mode or
    // the filter.
    choosing_ = true;
    QStringList files = chooseFiles_ ? chooseFiles_(parent) : chooseWithDialog(parent, severalFiles, nameFilter);
    choosing_ = false;
    return files;
}

QFileDialog* DocumentController::openPanel() const { return openDialog_; }

QStringList DocumentController::chooseWithDialog(QWidget* parent, bool severalFiles, const QString& nameFilter)
{
    QFileDialog dialog(parent);
    FileDialogs::prepare(dialog);
    dialog.setFileMode(severalFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter);
    // The dialog lives on the stack, so the pointer is published only while exec() runs and
    // cleared before the dialog goes away.
    openDialog_ = &dialog;
    const bool chosen = dialog.exec() == QDialog::Accepted;
    openDialog_ = nullptr;
    return chosen ? dialog.selectedFiles() : QStringList();
}

void DocumentController::setFileChooser(FileChooser chooser) { chooseFiles_ = std::move(chooser); }

QList<DocumentWindow*> DocumentController::documentWindows() const { return windows_; }

DocumentWindow* DocumentController::windowFor(const QString& path) const
{
    // Without a canonical form the text is compared as given, so a window can still be found by
    // the exact path its document holds.
    const QString key = PrintJobDocument::canonicalPath(path).value_or(path);
    for (DocumentWindow* window : windows_) {
        if (window->document().path == key)
            return window;
    }
    return nullptr;
}

QStringList DocumentController::recentDocuments() const
{
    QStringList recent = store_.value(QLatin1String(recentKey)).toStringList();
    // Trims on reading too, since the store may hold a longer list: of 12 stored paths the first
    // 10 are returned.
    if (recent.size() > maximumRecentDocuments)
        recent = recent.mid(0, maximumRecentDocuments);
    return recent;
}

void DocumentController::clearRecentDocuments()
{
    store_.remove(QLatin1String(recentKey));
    store_.sync();
    emit recentDocumentsChanged();
}

void DocumentController::removeRecentDocument(const QString& path)
{
    QStringList recent = recentDocuments();
    // Compares the exact text, without canonicalising. When nothing matched, neither the store is
    // written nor the signal sent.
    if (recent.removeAll(path) == 0)
        return;
    store_.setValue(QLatin1String(recentKey), recent);
    store_.sync();
    emit recentDocumentsChanged();
}

void DocumentController::noteRecentOnceRead(DocumentWindow* window)
{
    // A file enters the list once it has been read into a print, never when it fails: a
    // failed file would otherwise head the list and open again at the next launch.
    DocumentViewModel& document = window->session().document();
    // The window is the connection's context, so the handler goes away with it. Each later return
    // to ready moves the path to the head again.
    connect(&document, &DocumentViewModel::phaseChanged, window, [this, window, &document] {
        if (document.phase().kind == DocumentViewModel::Phase::Kind::ready)
            noteRecent(window->document().path);
    });
}

void DocumentController::noteRecent(const QString& path)
{
    QStringList recent = recentDocuments();
    // Removing before prepending keeps a path from appearing twice. With 10 entries, a known path
    // leaves 10, while a new one makes 11 and the oldest drops off.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > maximumRecentDocuments)
        recent.removeLast();
    store_.setValue(QLatin1String(recentKey), recent);
    store_.sync();
    emit recentDocumentsChanged();
}

void DocumentController::focusWindowChanged(QWindow* focusWindow)
{
    DocumentWindow* found = nullptr;
    for (DocumentWindow* window : windows_) {
        // A window has no handle until its native window exists. The null test matters when the
        // application loses focus and focusWindow is null: a window never shown would otherwise
        // match.
        if (window->windowHandle() && window->windowHandle() == focusWindow)
            found = window;
    }
    // Focus on anything other than a document window, or on nothing, leaves no active document.
    setActive(found);
}

void DocumentController::setActive(DocumentWindow* window)
{
    if (active_ == window)
        return;
    // Stored before the signal, so a slot that asks for the active window gets the new one.
    active_ = window;
    emit activeDocumentChanged(window);
}

} // namespace stratavue
