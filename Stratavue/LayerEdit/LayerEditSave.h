#pragma once

#include "GcodeCore/LayerInsertion.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeText/SharedBytes.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace stratavue {

class BackgroundWork;

// Writes the edited copy of a document's G-code: the plan's lines spliced into the text on a
// worker thread, then written whole (WholeFileWriter), so that a failure or a cancel leaves an
// existing target as it was and a failure names its cause. One save at a time; the
// result reaches the GUI thread as a signal, unless the save was cancelled first. GUI thread
// only, but for the static functions.
class LayerEditSave : public QObject {
    Q_OBJECT
public:
    explicit LayerEditSave(QObject* parent = nullptr);
    ~LayerEditSave() override;

    // The name proposed for the copy: the source's name without its G-code and 3MF extensions
    // (each of "gcode", "gco", "g", "3mf" in any case, as often as they end it), then "-",
    // the suffix text and ".gcode". Any thread.
    static QString suggestedFileName(const QString& sourcePath);
    // The suggested name in the source's folder. Any thread.
    static QString suggestedPath(const QString& sourcePath);
    // Both paths name the same file: the same device and inode (a link of either kind), else
    // compared canonically, or by their absolute form for a path that does not exist (yet). Any
    // thread.
    static bool isSameFile(const QString& chosenPath, const QString& sourcePath);

    // Splices and writes on the calling thread; the failure text, none once the target is in
    // place. Throws Cancelled when `stop` is requested before the target was replaced. Any
    // thread.
    static std::optional<QString> write(const std::vector<LayerInsertion>& insertions, const SharedBytes& source,
                                        const PrintJob& job, const QString& targetPath, std::stop_token stop = {});

    // Starts writing the copy on a worker; the job and the bytes are shared, not copied.
    void start(std::vector<LayerInsertion> insertions, SharedBytes source, std::shared_ptr<const PrintJob> job,
               QString targetPath);
    // Stops the running save: no signal follows and the target is left as it was.
    void cancel();
    bool isRunning() const { return running_; }

signals:
    void runningChanged();
    // The copy is in place at `targetPath`.
    void saved(const QString& targetPath);
    // Nothing was written; `message` says why.
    void failed(const QString& message);

private:
    // Splices and writes, throwing what went wrong: the module's errors, or Cancelled.
    static void writeCopy(const std::vector<LayerInsertion>& insertions, const SharedBytes& source, const PrintJob& job,
                          const QString& targetPath, std::stop_token stop);
    // The user's text for what writeCopy threw (not Cancelled).
    static QString failureText(const std::exception_ptr& error, const QString& targetPath);
    void setRunning(bool running);

    std::unique_ptr<BackgroundWork> work_;
    bool running_ = false;
};

} // namespace stratavue
