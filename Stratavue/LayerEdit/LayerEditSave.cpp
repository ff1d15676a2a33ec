/*
 * Proposes a name for the edited copy, checks a chosen target against the source, and splices and
 * writes the copy. The blocking write() and the asynchronous start() both go through writeCopy(),
 * which reports trouble by throwing, and failureText() turns what was thrown into the user's
 * message. With start(), writeCopy() runs on the worker while the two result callbacks switch
 * running_ off and emit the outcome. Cancellation travels as a stop token into the worker and as
 * the Cancelled exception out of writeCopy().
 */
#include "Stratavue/LayerEdit/LayerEditSave.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/GcodeInsertionWriter.h"
#include "GcodeCore/InsertionError.h"
#include "GcodeCore/SameFile.h"
#include "GcodeCore/WholeFileWriter.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Model/WholeFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <new>
#include <span>

namespace stratavue {

namespace {

// Writing stops between chunks of this size when asked to.
constexpr std::size_t writeChunk = 4 * 1024 * 1024;

// canonicalFilePath() resolves links but is empty for a file that does not exist. A new target
// therefore falls back to its cleaned absolute form, where "/a/b/../c.gcode" becomes "/a/c.gcode".
QString comparablePath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString writeFailure(const QString& targetPath, const QString& reason)
{
    return AppStrings::layerEditWriteFailed(QFileInfo(targetPath).fileName(), reason);
}

} // namespace

LayerEditSave::LayerEditSave(QObject* parent) : QObject(parent), work_(std::make_unique<BackgroundWork>(this)) {}

LayerEditSave::~LayerEditSave() = default;

// Extensions are peeled off from the end until an unknown one or none is left. "Part.GCODE.3mf"
// loses "3mf", then "GCODE", and continues as "Part"; "v1.2.gcode" stops at "v1.2" because "2" is
// not in the list.
QString LayerEditSave::suggestedFileName(const QString& sourcePath)
{
    static constexpr std::array<QLatin1String, 4> strippedExtensions{QLatin1String("gcode"), QLatin1String("gco"),
                                                                     QLatin1String("g"), QLatin1String("3mf")};
    QString name = QFileInfo(sourcePath).fileName();
    for (;;) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            break;
        const QString extension = name.mid(dot + 1).toLower();
        const bool stripped = std::any_of(strippedExtensions.begin(), strippedExtensions.end(),
                                          [&](QLatin1String known) { return extension == known; });
        if (!stripped)
            break;
        name.truncate(dot);
    }
    return name + QLatin1Char('-') + AppStrings::layerEditFileSuffix() + QStringLiteral(".gcode");
}

QString LayerEditSave::suggestedPath(const QString& sourcePath)
{
    return QFileInfo(sourcePath).absoluteDir().filePath(suggestedFileName(sourcePath));
}

bool LayerEditSave::isSameFile(const QString& chosenPath, const QString& sourcePath)
{
    // A hard link is the file under a name of its own: only its device and inode tell.
    return sameFile(WholeFile::nativePath(chosenPath), WholeFile::nativePath(sourcePath)) ||
           comparablePath(chosenPath) == comparablePath(sourcePath);
}

// Cancelled has to be caught ahead of the general handler, which would otherwise turn a
// cancellation into a failure text.
std::optional<QString> LayerEditSave::write(const std::vector<LayerInsertion>& insertions, const SharedBytes& source,
                                            const PrintJob& job, const QString& targetPath, std::stop_token stop)
{
    try {
        writeCopy(insertions, source, job, targetPath, stop);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        return failureText(std::current_exception(), targetPath);
    }
    return std::nullopt;
}

void LayerEditSave::writeCopy(const std::vector<LayerInsertion>& insertions, const SharedBytes& source,
                              const PrintJob& job, const QString& targetPath, std::stop_token stop)
{
    // The whole edited text is built in memory before the writer is created, so an insertion that
    // is refused throws before the target is involved.
    const std::vector<std::byte> edited = GcodeInsertionWriter::apply(insertions, source.span(), job, stop);
    WholeFileWriter file(WholeFile::nativePath(targetPath));
    for (std::size_t done = 0; done < edited.size();) {
        if (stop.stop_requested())
            throw Cancelled();
        // The last chunk takes what remains: 10 MiB go out as 4, 4 and 2 MiB.
        const std::size_t count = std::min(writeChunk, edited.size() - done);
        file.write(std::span(edited).subspan(done, count));
        done += count;
    }
    // Last chance to stop: the loop does not check again after its final chunk, and commit() is
    // the step that puts the copy in place.
    if (stop.stop_requested())
        throw Cancelled();
    file.commit();
}

// Rethrows the stored exception to sort it by type. A refused insertion has a message of its own;
// the other causes are wrapped in a text that names the target file. The final handler ensures
// that an unforeseen exception still gives a message.
QString LayerEditSave::failureText(const std::exception_ptr& error, const QString& targetPath)
{
    try {
        std::rethrow_exception(error);
    } catch (const InsertionError& refused) {
        return AppStrings::message(refused);
    } catch (const std::bad_alloc&) {
        return writeFailure(targetPath, AppStrings::layerEditOutOfMemory());
    } catch (const FileWriteError& notWritten) {
        return writeFailure(targetPath, AppStrings::fileWriteCause(notWritten));
    } catch (...) {
        return writeFailure(targetPath, AppStrings::layerEditUnexpected());
    }
}

void LayerEditSave::start(std::vector<LayerInsertion> insertions, SharedBytes source,
                          std::shared_ptr<const PrintJob> job, QString targetPath)
{
    // Set before the work starts, so that listeners already see the busy state when a result
    // arrives.
    setRunning(true);
    work_->start<bool>(
        [insertions = std::move(insertions), source = std::move(source), job = std::move(job),
         targetPath](std::stop_token stop) {
            // The worker reads its own captures and no member of this object. `job` is
            // dereferenced here and must not be null.
            writeCopy(insertions, source, *job, targetPath, stop);
            return true;
        },
        [this, targetPath](bool&&) {
            // The running state ends before the outcome is announced, here and in the failure
            // callback, so a slot that handles either signal finds isRunning() false and may start
            // another save.
            setRunning(false);
            emit saved(targetPath);
        },
        [this, targetPath](WorkFailure&& failure) {
            setRunning(false);
            emit failed(failureText(failure.error, targetPath));
        });
}

void LayerEditSave::cancel()
{
    work_->cancel();
    // No result callback follows a cancel, so the running state has to be reset here. When nothing
    // runs, setRunning() sees no change and emits nothing.
    setRunning(false);
}

void LayerEditSave::setRunning(bool running)
{
    if (running == running_)
        return;
    running_ = running;
    emit runningChanged();
}

} // namespace stratavue
