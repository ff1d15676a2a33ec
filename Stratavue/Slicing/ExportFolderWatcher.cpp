/*
 * Turns change notices for one folder into one report per finished print file. A directory change
 * leads to a scan, which compares the folder's names with those already seen. A new name with a
 * print extension gets a repeating timer of its own, and that timer measures the file until its
 * size holds still, then hands the path to the callback. Stopping drops the notifier and the
 * running timers but keeps the seen names.
 */
#include "Stratavue/Slicing/ExportFolderWatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace stratavue {

namespace {

QStringList entryNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

// The size of a regular file, symbolic links followed; 0 for anything else (a FIFO, a device
// or a socket is never opened or measured) or when it cannot be read.
qint64 regularFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

std::unique_ptr<ExportFolderWatcher> ExportFolderWatcher::create(const QString& folder, OnFile onFile,
                                                                 std::chrono::milliseconds probeInterval)
{
    std::unique_ptr<ExportFolderWatcher> watcher(new ExportFolderWatcher(folder, std::move(onFile), probeInterval));
    if (!QFileInfo(folder).isDir())
        return nullptr;
    // Listed before the watch begins: a file arriving between the two steps is missing from the
    // set, so the next scan still takes it as new. In the opposite order it could be taken for an
    // old one and go unreported.
    const QStringList present = entryNames(folder);
    watcher->known_ = QSet<QString>(present.begin(), present.end());
    watcher->watcher_ = new QFileSystemWatcher(watcher.get());
    if (!watcher->watcher_->addPath(folder))
        return nullptr;
    connect(watcher->watcher_, &QFileSystemWatcher::directoryChanged, watcher.get(), &ExportFolderWatcher::scan);
    return watcher;
}

ExportFolderWatcher::ExportFolderWatcher(QString folder, OnFile onFile, std::chrono::milliseconds probeInterval)
    : folder_(std::move(folder)), onFile_(std::move(onFile)), probeInterval_(probeInterval)
{}

ExportFolderWatcher::~ExportFolderWatcher() { stop(); }

bool ExportFolderWatcher::isCandidate(const QString& name)
{
    // Only the part after the last dot counts: "plate.gcode.3mf" gives "3mf", and "part.gcode.tmp"
    // gives "tmp".
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == u"gcode" || extension == u"gco" || extension == u"g" || extension == u"3mf";
}

void ExportFolderWatcher::stop()
{
    delete watcher_;
    watcher_ = nullptr;
    qDeleteAll(probes_);
    probes_.clear();
}

void ExportFolderWatcher::scan()
{
    if (!watcher_)
        return;
    for (const QString& name : entryNames(folder_)) {
        if (known_.contains(name))
            continue;
        // Recorded before the extension check, so names of other kinds are skipped from then on
        // too. A rename from "part.gcode.tmp" to "part.gcode" brings a new name and is probed.
        known_.insert(name);
        if (isCandidate(name))
            startProbe(QDir(folder_).filePath(name));
    }
}

void ExportFolderWatcher::startProbe(const QString& path)
{
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(probeInterval_);
    probes_.append(timer);
    auto measurements = std::make_shared<int>(0);
    // No real size equals -1, so the first measurement cannot settle. Sizes of 0, 4096, 9000 and
    // 9000 settle on the fourth tick, about 4 s in at the default interval.
    auto lastSize = std::make_shared<qint64>(-1);
    connect(timer, &QTimer::timeout, this, [this, timer, path, measurements, lastSize] {
        const qint64 size = regularFileSize(path);
        const bool settled = size > 0 && size == *lastSize;
        if (settled || ++*measurements == maximumMeasurements) {
            // Off the list before the callback runs: a stop() made from there deletes the listed
            // timers, and this one is still emitting its signal.
            probes_.removeOne(timer);
            timer->deleteLater();
            if (settled && onFile_)
                onFile_(path); // may stop or delete this watcher: nothing follows
            return;
        }
        *lastSize = size;
    });
    timer->start();
}

} // namespace stratavue
