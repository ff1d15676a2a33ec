#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace stratavue {

// Watches one folder for new print files (.gcode, .gco, .g, .3mf, in any case) and reports each
// once it has finished being written: its size is measured every probe interval and the file
// is reported when two measurements in a row agree on a size above zero (given up after 30).
// Files present when the watcher starts are never reported, and a name seen once is never
// probed again. Only regular files are measured. GUI thread only.
class ExportFolderWatcher : public QObject {
    Q_OBJECT
public:
    using OnFile = std::function<void(const QString& path)>;

    static constexpr std::chrono::milliseconds defaultProbeInterval{1000};
    static constexpr int maximumMeasurements = 30;

    // A watcher of `folder`, or null when the folder cannot be watched (gone, unreadable, or the
    // system's limit of watches reached).
    static std::unique_ptr<ExportFolderWatcher> create(const QString& folder, OnFile onFile,
                                                       std::chrono::milliseconds probeInterval = defaultProbeInterval);
    ~ExportFolderWatcher() override;

    // Whether a name (its lower-cased extension) is one of the print files watched for.
    static bool isCandidate(const QString& name);

    const QString& folder() const { return folder_; }
    // Ends the watching and every probe; calling it again does nothing.
    void stop();
    bool isWatching() const { return watcher_ != nullptr; }

private:
    ExportFolderWatcher(QString folder, OnFile onFile, std::chrono::milliseconds probeInterval);
    void scan();
    void startProbe(const QString& path);

    QString folder_;
    OnFile onFile_;
    std::chrono::milliseconds probeInterval_;
    QFileSystemWatcher* watcher_ = nullptr;
    QSet<QString> known_;
    QList<QTimer*> probes_;
};

} // namespace stratavue
