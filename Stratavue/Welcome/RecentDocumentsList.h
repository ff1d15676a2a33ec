#pragma once

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace stratavue {

class RecentDocumentRow;

// The start screen's list of recent documents: a heading, then one row per path in the
// order given (missing files included), or a short text when there is none. GUI thread only.
class RecentDocumentsList : public QWidget {
    Q_OBJECT
public:
    using OpenAction = std::function<void(const QString& path)>;

    explicit RecentDocumentsList(OpenAction onOpen, QWidget* parent = nullptr);

    // Rebuilds the rows: each file's icon and modification date are read here, once, and the
    // dates are told relative to `now`.
    void setDocuments(const QStringList& paths, const QDateTime& now = QDateTime::currentDateTime());

    // Reads each row's modification date again (a file deleted or changed since the rows were
    // built), told relative to `now`.
    void refreshDates(const QDateTime& now = QDateTime::currentDateTime());

    const QStringList& documents() const { return paths_; }
    QList<RecentDocumentRow*> rows() const { return rows_; }
    QLabel* emptyText() const { return empty_; }

private:
    OpenAction onOpen_;
    QStringList paths_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QList<RecentDocumentRow*> rows_;
};

// How long ago the file changed, relative to `now`; empty when its date cannot be read (a
// missing file).
QString modificationDateText(const QString& path, const QDateTime& now);

// The icon of a file as the desktop shows it, also for a path that no longer exists; the
// shipped document symbol when the desktop has none.
QIcon recentDocumentIcon(const QString& path);

} // namespace stratavue
