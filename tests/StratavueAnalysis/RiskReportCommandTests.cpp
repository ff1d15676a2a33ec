/*
 * Checks the export of a finished analysis to a PDF, the strip that tells of a saved file, and the
 * analysis tab as a picture. The export tests share one path: BracketDocument parses a fixture
 * print and runs its analysis, RiskReportCommand::run gets callbacks in place of dialogs, and
 * where an export starts the test waits until the returned object is gone. The callbacks write
 * into local variables of the test, so that wait must come before the variables are read or leave
 * scope. analyse() has to succeed before an export can start.
 */
#include "AnalysisTestSupport.h"

#include "GcodeCore/GcodeParser.h"
#include "Stratavue/Analysis/AnalysisHeader.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/AnalysisTab.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/ReportSavedBanner.h"
#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Analysis/RiskReportCommand.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlayerController.h"
#include "tests/support/RequiredEnvironment.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stratavue {
namespace {

using namespace test;

// The bracket print, its player and its analysis run to the end by the real engine.
struct BracketDocument {
    // The job is parsed from the text, and the controller and the view model are built from the
    // job, so the body fills them in that order once the application exists.
    BracketDocument()
    {
        ensureApplication();
        const auto file = fixturePath("bracket-prusaslicer-0.2mm.gcode");
        text = SharedBytes(readWholeFile(file));
        job = std::make_shared<const PrintJob>(GcodeParser{}.parseSynchronously(text.span(), file));
        controller = std::make_unique<PlayerController>(job, scene, settings.settings);
        analysis = std::make_unique<AnalysisViewModel>(job, MaterialProfile::builtIn(), MaterialProfile::pla(),
                                                       std::make_shared<EngineAnalysisRepository>());
    }
    // Stops a run that is still going when a test leaves early, say on a failed ASSERT, before the
    // members it works with are destroyed.
    ~BracketDocument() { analysis->cancel(); }

    // Reads the controller anew at each call, so a subject carries the studio and the printer bed
    // of that moment.
    RiskReportCommand::Subject subject() const
    {
        return {controller->sharedJob(), controller->studio(), controller->printer().bed};
    }

    // False when the done phase is not reached within 60 seconds, whatever phase the run is in by
    // then. The tests assert the result, since their later checks rest on a finished analysis.
    bool analyse()
    {
        analysis->run();
        return waitUntil([&] { return analysis->phase().kind == AnalysisPhase::Kind::done; }, std::chrono::seconds(60));
    }

    // Members are destroyed in reverse order: the view model goes first, then the controller, and
    // only then the settings, the scene and the job that the controller was built from.
    SharedBytes text;
    std::shared_ptr<const PrintJob> job;
    RecordingScene scene;
    TestSettings settings;
    std::unique_ptr<PlayerController> controller;
    std::unique_ptr<AnalysisViewModel> analysis;
};

TEST(RiskReportCommand, DoesNothingWithoutAFinishedAnalysisOrADestination)
{
    BracketDocument document;
    int asked = 0;
    RiskReportCommand::Options options;
    // Answers as a user who closes the file dialog: an empty optional means no destination. The
    // counter shows whether the question was put at all.
    options.chooseDestination = [&](QWidget*, const QString&) -> std::optional<std::filesystem::path> {
        ++asked;
        return std::nullopt;
    };
    // No analysis has run yet, so the command returns before it asks and the counter stays 0.
    // After analyse() the same call asks once, gets no path and again starts nothing.
    EXPECT_EQ(RiskReportCommand::run(nullptr, document.subject(), *document.analysis, options), nullptr);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(document.analyse());
    EXPECT_EQ(RiskReportCommand::run(nullptr, document.subject(), *document.analysis, options), nullptr);
    EXPECT_EQ(asked, 1);
}

TEST(RiskReportCommand, WritesTheReportOrSaysWhyNot)
{
    BracketDocument document;
    ASSERT_TRUE(document.analyse());
    QTemporaryDir folder;
    // `written` is the expected outcome. The folder "missing" is never created, so the second case
    // fails when the file is written, after the export has started.
    struct Case {
        const char* name;
        std::filesystem::path destination;
        bool written;
    };
    const std::filesystem::path base(folder.path().toStdString());
    for (const auto& c : {Case{"a writable folder", base / "bracket.pdf", true},
                          Case{"a missing folder", base / "missing" / "bracket.pdf", false}}) {
        SCOPED_TRACE(c.name);
        QString proposed;
        std::vector<QString> failures;
        RiskReportCommand::Options options;
        // Keeps the name the command proposes, which is the print's file name with .gcode replaced
        // by .pdf, and answers with the case's own path.
        options.chooseDestination = [&](QWidget*, const QString& name) -> std::optional<std::filesystem::path> {
            proposed = name;
            return c.destination;
        };
        std::vector<QWidget*> alertParents;
        options.reportFailure = [&](QWidget* parent, const QString& failure) {
            alertParents.push_back(parent);
            failures.push_back(failure);
        };
        // The window closes at once: the export goes on with its own copies.
        auto* window = new QWidget;
        // The export deletes itself at its end, and the QPointer turns null when it does. That is
        // how the wait below learns that the export is over, with success or without.
        QPointer<RiskReportExport> exporter(
            RiskReportCommand::run(window, document.subject(), *document.analysis, options));
        delete window;
        // Checked after the window's deletion: an export owned by the window would have been
        // deleted with it, and the pointer would be null here.
        ASSERT_NE(exporter, nullptr);
        EXPECT_EQ(proposed, QStringLiteral("bracket-prusaslicer-0.2mm.pdf"));
        ASSERT_TRUE(waitUntil([&] { return exporter.isNull(); }, std::chrono::seconds(60)));
        // A report holds a picture drawn with OpenGL. On a machine that cannot draw it the failure
        // says nothing about writing files, so the test is skipped rather than failed.
        if (!failures.empty() && failures.front() == AppStrings::reportSnapshotFailed())
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
        EXPECT_EQ(failures.empty(), c.written);
        if (!c.written) {
            EXPECT_EQ(failures,
                      std::vector<QString>{QStringLiteral(
                          "Le fichier PDF n’a pas pu être créé à cet emplacement\u00a0: dossier introuvable.")});
            // One alert, with a null parent: the window was deleted before the failure came, and
            // its old address must not reach the callback.
            EXPECT_EQ(alertParents, std::vector<QWidget*>{nullptr});
        }
        QFile written(QString::fromStdString(c.destination.string()));
        EXPECT_EQ(written.exists(), c.written);
        if (c.written) {
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            // A PDF starts with "%PDF-", five bytes. This proves the kind of file, not its
            // contents.
            EXPECT_TRUE(written.read(5).startsWith("%PDF"));
        }
    }
}

// The document's own file, by any name, is never replaced by its report: nothing starts, the
// failure is told and the print stays as it was.
TEST(RiskReportCommand, NeverWritesOverTheDocumentsOwnFile)
{
    BracketDocument document;
    ASSERT_TRUE(document.analyse());
    QTemporaryDir folder;
    const std::filesystem::path base(folder.path().toStdString());
    const std::filesystem::path print = base / "bracket.gcode";
    // The print is copied into the temporary folder, so that a report written over it by mistake
    // would ruin the copy and not the fixture.
    std::filesystem::copy_file(fixturePath("bracket-prusaslicer-0.2mm.gcode"), print);
    std::filesystem::create_symlink(print, base / "link.pdf");
    std::filesystem::create_hard_link(print, base / "hard.pdf");
    const auto contents = [&] { return readWholeFile(print); };
    const std::vector<std::byte> before = contents();
    // Only the source path of the copied job changes. The command then takes bracket.gcode in the
    // temporary folder for the document's file, while the analysis stays the one made from the
    // fixture.
    PrintJob job = *document.job;
    job.source = print;
    const RiskReportCommand::Subject subject{std::make_shared<const PrintJob>(std::move(job)),
                                             document.controller->studio(), document.controller->printer().bed};
    struct Case {
        const char* name;
        std::filesystem::path destination;
    };
    // Comparing the paths as text would catch only the first case. The second needs the path
    // normalised, the third needs the link followed, and the hard link shares nothing with the
    // print but the file itself.
    const Case cases[] = {
        {"the print's own path", print},
        {"the print by another spelling", base / "." / "bracket.gcode"},
        {"a symbolic link to the print", base / "link.pdf"},
        {"a hard link to the print", base / "hard.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> failures;
        RiskReportCommand::Options options;
        options.chooseDestination = [&](QWidget*, const QString&) -> std::optional<std::filesystem::path> {
            return c.destination;
        };
        options.reportFailure = [&](QWidget*, const QString& failure) { failures.push_back(failure); };
        // A null result means no export was started, so the failure has already been reported when
        // run() returns and there is nothing to wait for.
        EXPECT_EQ(RiskReportCommand::run(nullptr, subject, *document.analysis, options), nullptr);
        EXPECT_EQ(failures, std::vector<QString>{QStringLiteral("Le fichier PDF n’a pas pu être créé à cet "
                                                                "emplacement\u00a0: la destination est le fichier "
                                                                "d’origine lui-même.")});
        EXPECT_EQ(contents(), before);
    }
    // A report moved into place over the link would leave a regular file under its name, with the
    // print's contents still intact, so the link is checked by itself.
    EXPECT_TRUE(std::filesystem::is_symlink(base / "link.pdf"));
    // Hidden and system entries are listed too, so a temporary file left behind would show. QDir
    // sorts by name, hence the order of the expected list.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("bracket.gcode"), QStringLiteral("hard.pdf"), QStringLiteral("link.pdf")}));
}

// A written report is told in its window, with the file it went to; a failed one is not.
TEST(RiskReportCommand, AWrittenReportIsToldInItsWindow)
{
    BracketDocument document;
    ASSERT_TRUE(document.analyse());
    QTemporaryDir folder;
    const std::filesystem::path base(folder.path().toStdString());
    struct Case {
        const char* name;
        std::filesystem::path destination;
        bool written;
    };
    for (const auto& c :
         {Case{"written", base / "bracket.pdf", true}, Case{"not written", base / "missing" / "bracket.pdf", false}}) {
        SCOPED_TRACE(c.name);
        // Unlike in the test above, the window outlives the export, so the callback can be given
        // it as parent.
        QWidget window;
        std::vector<std::pair<QWidget*, std::filesystem::path>> told;
        bool failed = false;
        RiskReportCommand::Options options;
        options.chooseDestination = [&](QWidget*, const QString&) -> std::optional<std::filesystem::path> {
            return c.destination;
        };
        options.reportFailure = [&](QWidget*, const QString& failure) {
            failed = true;
            if (failure == AppStrings::reportSnapshotFailed())
                told.clear();
        };
        options.reportSaved = [&](QWidget* parent, const std::filesystem::path& file) {
            told.emplace_back(parent, file);
        };
        QPointer<RiskReportExport> exporter(
            RiskReportCommand::run(&window, document.subject(), *document.analysis, options));
        ASSERT_NE(exporter, nullptr);
        ASSERT_TRUE(waitUntil([&] { return exporter.isNull(); }, std::chrono::seconds(60)));
        if (failed && c.written)
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
        if (c.written) {
            // Exactly one message, already delivered by the time the export object is gone.
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told.front().first, &window);
            EXPECT_EQ(told.front().second, c.destination);
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
}

// The strip names the saved file, shows it in its folder and closes.
TEST(ReportSavedBanner, NamesTheFileAndShowsItInItsFolder)
{
    ensureApplication();
    // The file does not exist: the strip works from the path alone, and the callback given to it
    // records the path instead of opening a file manager.
    const std::filesystem::path file = "/prints/rapports/bracket.pdf";
    std::vector<std::filesystem::path> revealed;
    QWidget window;
    auto* banner =
        new ReportSavedBanner(file, &window, [&](const std::filesystem::path& shown) { revealed.push_back(shown); });
    window.resize(900, 80);
    window.show();
    EXPECT_EQ(banner->text(), AppStrings::reportSaved(QStringLiteral("bracket.pdf")));
    EXPECT_EQ(banner->revealButton()->text(), AppStrings::reportRevealInFolder());
    banner->revealButton()->click();
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>{file});
    // Closing hides the strip at once but deletes it later, from the event loop. Hence the plain
    // check of its visibility, then a wait for the pointer to turn null.
    QPointer<ReportSavedBanner> watched(banner);
    banner->closeButton()->click();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
}

// The analysis tab on a real print, finished and with a risk selected, kept as a picture.
TEST(AnalysisTabScreenshot, BracketWithASelectedOverhang)
{
    // Declared before the scroll area, so it is destroyed after it: the tab inside the scroll area
    // refers to this document's analysis.
    BracketDocument document;
    QScrollArea scroll;
    auto* tab =
        new AnalysisTab(*document.analysis, [&](const Risk& risk) { document.analysis->setSelection(risk.id); });
    tab->setReduceMotion(true);
    tab->setSource(document.text, GcodeLineIndex::of(document.text.span()));
    scroll.setWidget(tab);
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.resize(340, 760);
    scroll.show();
    ASSERT_TRUE(document.analyse());
    const auto& risks = document.analysis->risks();
    ASSERT_FALSE(risks.empty());
    // Takes the first risk tied to a line of the file, whatever its kind. The wait below is for an
    // excerpt of the source, which needs such a line.
    const auto withLine =
        std::find_if(risks.begin(), risks.end(), [](const Risk& risk) { return risk.sourceLine >= 1; });
    ASSERT_NE(withLine, risks.end());
    document.analysis->setSelection(withLine->id);
    // The excerpt may come after the selection, so the picture waits until it has lines.
    ASSERT_TRUE(waitUntil([&] { return !tab->riskList().detail().excerpt().lines.empty(); }));
    // Lets pending layout and paint events run, so that the picture shows the tab with its excerpt
    // in place.
    QApplication::processEvents();
    // The platform's name is part of the picture's name, so pictures taken on different Qt
    // platforms do not replace one another.
    test::keepPicture(scroll.grab().toImage(), QStringLiteral("StratavueAnalysis"),
                      QStringLiteral("analysis-tab-") + QGuiApplication::platformName());
}

} // namespace
} // namespace stratavue
