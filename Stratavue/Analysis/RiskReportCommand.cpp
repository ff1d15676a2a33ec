/*
 * Saves a finished analysis as a PDF, from the choice of destination to the message about the
 * outcome. The command checks its preconditions in order (a report, a destination, a destination
 * that is not the source) and only then creates the export object with a self-contained input.
 * That object chains its steps through callbacks: the scene built by start goes to render, the
 * image from there to write. Success and caught failures meet in finish, which emits the outcome
 * and schedules deletion. Exceptions become user texts in the failureText overloads, and an empty
 * text stands for success.
 */
#include "Stratavue/Analysis/RiskReportCommand.h"

#include "GcodeCore/SameFile.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/RiskReportExporter.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Analysis/RiskReportBuilder.h"
#include "Stratavue/Desktop/FileDialogs.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Model/PrinterPreset.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>

#include <exception>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(reportLog, "com.orvalent.stratavue.report")

// The user's text for why an export step failed.
QString failureText(const std::exception& error)
{
    // The dynamic type decides the text. An export error that carries a file failure names its
    // cause; without one, the same code still tells a file that could not be created from one that
    // could not be written.
    if (const auto* exportError = dynamic_cast<const ExportError*>(&error)) {
        if (const auto& fileFailure = exportError->fileFailure()) {
            const QString cause = AppStrings::fileWriteCause(*fileFailure);
            return exportError->code() == ExportError::Code::writerSetupFailed ? AppStrings::reportCreateFailed(cause)
                                                                               : AppStrings::reportWriteFailed(cause);
        }
        return exportError->code() == ExportError::Code::writerSetupFailed ? AppStrings::reportFileNotCreated()
                                                                           : AppStrings::reportFileNotWritten();
    }
    if (dynamic_cast<const GLRenderError*>(&error) != nullptr)
        return AppStrings::reportSnapshotFailed();
    // The generic text below tells the user nothing specific, so the details go to the log.
    qCWarning(reportLog) << "risk report failed:" << error.what();
    return AppStrings::reportFailedUnexpected();
}

// The user's text for the failure of a step run on a worker.
QString failureText(const WorkFailure& failure)
{
    // Rethrowing brings back the exception with its own type, which the other overload needs for
    // its casts; the stored text alone could not tell the cases apart.
    try {
        failure.rethrow();
    } catch (const std::exception& error) {
        return failureText(error);
    } catch (...) {
        // Something not derived from std::exception has no what() to ask, so the log line uses the
        // text kept in the failure.
        qCWarning(reportLog) << "risk report failed:" << failure.what.c_str();
        return AppStrings::reportFailedUnexpected();
    }
}

} // namespace

RiskReportExport::RiskReportExport(Input input, QObject* parent)
    : QObject(parent), input_(std::move(input)), work_(std::make_unique<BackgroundWork>(this))
{}

// Defined here, where BackgroundWork is a complete type: the header only declares it, and
// destroying the unique_ptr needs the full definition.
RiskReportExport::~RiskReportExport() = default;

void RiskReportExport::start()
{
    // The worker's function captures its own values rather than this object, so it never reads
    // input_ from another thread. The two functions after it do capture this: one takes the scene
    // on to rendering, the other ends the export.
    work_->start<std::shared_ptr<const PrintJobScene>>(
        [job = input_.job, risks = input_.risks, studio = input_.studio,
         plate = input_.plateSize](std::stop_token stop) -> std::shared_ptr<const PrintJobScene> {
            return RiskReportExporter::snapshotScene(*job, studio, RiskPresentation::makeRiskOverlay(risks), plate,
                                                     stop);
        },
        [this](std::shared_ptr<const PrintJobScene>&& scene) { render(std::move(scene)); },
        [this](WorkFailure&& failure) { finish(failureText(failure)); });
}

// Runs as the success callback of the first step. A failure has to return after finish, or the
// export would go on to write a page after reporting that it failed.
void RiskReportExport::render(std::shared_ptr<const PrintJobScene> scene)
{
    QImage snapshot;
    try {
        snapshot = RiskReportExporter::renderSnapshot(scene);
    } catch (const std::exception& error) {
        finish(failureText(error));
        return;
    }
    write(std::move(snapshot));
}

void RiskReportExport::write(QImage snapshot)
{
    // The same work_ is used again for the second step. The report is copied and the image moved
    // into the function, and the stop token is left unnamed, so a stop request does not interrupt
    // the writing. The bool carries no information; it only gives the step a result to deliver.
    work_->start<bool>(
        [report = input_.report, snapshot = std::move(snapshot), destination = input_.destination](std::stop_token) {
            RiskReportExporter::writePdf(report, snapshot, destination);
            return true;
        },
        [this](bool&&) { finish(QString()); },
        [this](WorkFailure&& failure) {
            qCWarning(reportLog) << "risk report not written:" << failure.what.c_str();
            finish(failureText(failure));
        });
}

void RiskReportExport::finish(const QString& failure)
{
    // Receivers run while the object still exists. Deletion is deferred because finish is called
    // from callbacks of work_, which this object owns: deleting at once would destroy work_ while
    // its callback is still running.
    emit finished(failure);
    deleteLater();
}

RiskReportExport* RiskReportCommand::run(QWidget* parent, const Subject& subject, const AnalysisViewModel& analysis,
                                         Options options)
{
    const auto& finished = analysis.report();
    if (!finished)
        return nullptr;
    const std::filesystem::path source = subject.job->source;
    // The save dialog opens in the document's folder.
    const QString folder = QString::fromStdString(source.parent_path().string());
    // A chooser from the options gets only the parent and the proposed name; the folder is used by
    // the default dialog alone.
    const auto destination = options.chooseDestination ? options.chooseDestination(parent, proposedFileName(source))
                                                       : chooseWithDialog(parent, folder, proposedFileName(source));
    // An empty path counts as a cancelled choice.
    if (!destination || destination->empty())
        return nullptr;
    const auto tell = options.reportFailure ? options.reportFailure : &RiskReportCommand::showFailure;
    // Checked before the export object exists, so a refusal leaves nothing to clean up and is told
    // directly instead of through the finished signal.
    try {
        refuseWritingOverSource(source, *destination);
    } catch (const FileWriteError& error) {
        // The document's own file is never replaced by its report: nothing is started.
        tell(parent, AppStrings::reportCreateFailed(AppStrings::fileWriteCause(error)));
        return nullptr;
    }

    // The report texts are built now and the risks copied, so a later change in the view model
    // does not reach an export already under way. The job is shared, not copied.
    RiskReportExport::Input input{
        RiskReportBuilder::report(*finished, *subject.job, QString::fromStdString(source.filename().string())),
        subject.job,
        finished->risks,
        subject.studio,
        subject.plateSize,
        *destination,
    };
    auto* exporter = new RiskReportExport(std::move(input), QCoreApplication::instance());
    // Connected before start so that no outcome can be missed. The window is held weakly because
    // it may close during the export: a failure is then still told, with a null parent, while the
    // saved notice is dropped.
    QObject::connect(exporter, &RiskReportExport::finished, exporter,
                     [window = QPointer<QWidget>(parent), tell, saved = options.reportSaved,
                      file = *destination](const QString& failure) {
                         if (!failure.isEmpty())
                             tell(window.data(), failure);
                         else if (saved && window)
                             saved(window.data(), file);
                     });
    exporter->start();
    // The pointer is valid only until the deferred deletion after finished; a caller that keeps it
    // needs a QPointer or the signal.
    return exporter;
}

QString RiskReportCommand::proposedFileName(const std::filesystem::path& source)
{
    // Only the last extension is replaced: "part.v2.gcode" becomes "part.v2.pdf".
    return QString::fromStdString(source.stem().string()) + QStringLiteral(".pdf");
}

std::optional<std::filesystem::path> RiskReportCommand::chooseWithDialog(QWidget* parent, const QString& folder,
                                                                         const QString& proposedName)
{
    QFileDialog dialog(parent, AppStrings::reportSaveTitle());
    dialog.setObjectName(QStringLiteral("reportSavePanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as a new report's usually does not.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(FileDialogs::nameFilter(QStringLiteral("pdf")));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    FileDialogs::prepareSave(dialog, folder, proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

void RiskReportCommand::showFailure(QWidget* parent, const QString& failure)
{
    QMessageBox alert(QMessageBox::Warning, QString(), AppStrings::reportExportFailed(), QMessageBox::Ok, parent);
    // Set before the loop below, so that the label showing this text is among those switched to
    // plain text.
    alert.setInformativeText(failure);
    // The failure may quote a path the user chose: never read as markup.
    for (auto* label : alert.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    alert.exec();
}

} // namespace stratavue
