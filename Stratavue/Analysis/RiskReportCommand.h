#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/RiskReport.h"
#include "GcodeRender/StudioStyle.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <glm/vec2.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stratavue {

class AnalysisViewModel;
class BackgroundWork;
class PrintJobScene;

// One risk report on its way to disk: builds the snapshot's scene on a worker, renders it on the
// GUI thread, writes the page on a worker. It holds copies and shared data only, never the window,
// and belongs to the application object, so closing the window does not stop it; it deletes itself
// once done. GUI thread only.
class RiskReportExport final : public QObject {
    Q_OBJECT
public:
    struct Input {
        RiskReport report;
        std::shared_ptr<const PrintJob> job;
        std::vector<Risk> risks; // for the snapshot's colours
        StudioStyle studio;
        glm::vec2 plateSize{0.0f};
        std::filesystem::path destination;
    };

    explicit RiskReportExport(Input input, QObject* parent = nullptr);
    ~RiskReportExport() override;

    // Starts the work and returns at once.
    void start();

signals:
    // The report was written (failure empty) or not (the failure's text). Deletion follows.
    void finished(const QString& failure);

private:
    void render(std::shared_ptr<const PrintJobScene> scene);
    void write(QImage snapshot);
    void finish(const QString& failure);

    Input input_;
    std::unique_ptr<BackgroundWork> work_;
};

// The report command of the menus: asks where to save the finished analysis as PDF and starts
// the export. GUI thread only.
class RiskReportCommand {
public:
    // The destination chosen for a proposed file name; none when the user cancels. The default,
    // the save dialog, opens in the document's folder.
    using ChooseDestination =
        std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& proposedName)>;
    // Tells the user that the report could not be written.
    using ReportFailure = std::function<void(QWidget* parent, const QString& failure)>;
    // Tells the user, in the window, that the report was written there.
    using ReportSaved = std::function<void(QWidget* parent, const std::filesystem::path& file)>;
    struct Options {
        ChooseDestination chooseDestination; // empty: the save dialog
        ReportFailure reportFailure;         // empty: a warning alert
        ReportSaved reportSaved;             // empty: nothing is said
    };
    // The print the report is about, as its player shows it.
    struct Subject {
        std::shared_ptr<const PrintJob> job;
        StudioStyle studio;
        glm::vec2 plateSize{0.0f};
    };

    // Does nothing without a finished analysis or when the user cancels the dialog, and tells the
    // failure when the destination is the document's own file; otherwise starts the export and
    // returns it (it deletes itself when done).
    static RiskReportExport* run(QWidget* parent, const Subject& subject, const AnalysisViewModel& analysis,
                                 Options options = {});

    // "part.gcode" → "part.pdf".
    static QString proposedFileName(const std::filesystem::path& source);
    // The save dialog, opened in `folder`: PDF only, ".pdf" added when the name has no suffix.
    static std::optional<std::filesystem::path> chooseWithDialog(QWidget* parent, const QString& folder,
                                                                 const QString& proposedName);
    // The warning alert with the error's text.
    static void showFailure(QWidget* parent, const QString& failure);
};

} // namespace stratavue
