#pragma once

#include "Stratavue/Model/DocumentError.h"
#include "Stratavue/Model/PrintJobDocument.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDialog;
class QSettings;
class QWidget;
class QWindow;

namespace stratavue {

class DocumentWindow;

// Owns one window per open file: opens files, brings an already open file's window
// forward, keeps the recent list and tracks the active document window. GUI thread only.
class DocumentController : public QObject {
    Q_OBJECT
public:
    using WindowFactory = std::function<DocumentWindow*(const PrintJobDocument&)>;
    using FileChooser = std::function<QStringList(QWidget* parent)>;

    // store: where the recent list is kept; makeWindow builds (unshown) windows.
    DocumentController(QSettings& store, WindowFactory makeWindow, QObject* parent = nullptr);
    ~DocumentController() override;

    // Opens the file in a new window, or fronts the window that shows it already; the file
    // enters the recent list once it has been read.
    // Returns the window, or nullptr when the file cannot be read; `failure`, when given,
    // then receives why (a file gone from its place is told apart from one that cannot be read).
    DocumentWindow* openDocument(const QString& path, std::optional<DocumentError>* failure = nullptr);
    // Asks for files with the chooser and opens each; while it is asking, another call only
    // fronts the panel that shows.
    void showOpenPanel(QWidget* parent = nullptr);
    // Asks for one existing file with the same panel, limited to `nameFilter`, and opens
    // nothing; none when cancelled or while the panel already shows (it is fronted).
    std::optional<QString> chooseFile(QWidget* parent, const QString& nameFilter);
    // Replaces the open panel (tests); an empty chooser brings the panel back.
    void setFileChooser(FileChooser chooser);
    // The open panel while it shows.
    QFileDialog* openPanel() const;

    QList<DocumentWindow*> documentWindows() const;
    DocumentWindow* windowFor(const QString& path) const;
    bool hasOpenDocument() const { return !windows_.isEmpty(); }
    // The document window that has focus, if any.
    DocumentWindow* activeDocumentWindow() const { return active_; }

    // Most recent first, at most maximumRecentDocuments.
    QStringList recentDocuments() const;
    void clearRecentDocuments();
    // Takes one path off the recent list (a file the user no longer finds there).
    void removeRecentDocument(const QString& path);

    static constexpr int maximumRecentDocuments = 10;
    static constexpr auto recentKey = "documents.recent";

signals:
    void activeDocumentChanged(stratavue::DocumentWindow* window);
    void recentDocumentsChanged();

private:
    QStringList askForFiles(QWidget* parent, bool severalFiles, const QString& nameFilter);
    QStringList chooseWithDialog(QWidget* parent, bool severalFiles, const QString& nameFilter);
    void noteRecentOnceRead(DocumentWindow* window);
    void noteRecent(const QString& path);
    void focusWindowChanged(QWindow* window);
    void setActive(DocumentWindow* window);

    QSettings& store_;
    WindowFactory makeWindow_;
    FileChooser chooseFiles_;
    QPointer<QFileDialog> openDialog_;
    bool choosing_ = false;
    QList<DocumentWindow*> windows_;
    DocumentWindow* active_ = nullptr;
};

} // namespace stratavue
