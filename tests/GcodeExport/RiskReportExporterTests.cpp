/*
 * Writes risk reports as PDF files and reads them back with the poppler tools, so the checks see
 * what a reader of the page would. The first test goes the whole way from parsing a print through
 * its analysis to a page with a snapshot, and needs OpenGL. The others call writePdf() with an
 * empty image, which leaves the snapshot out. Without poppler a test skips the checks of the
 * page's content. The last two tests need no such tool: they look at the error, the file and its
 * folder after a failed write.
 */
#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/RiskReportExporter.h"
#include "GcodeExport/RiskReportLayout.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "tests/GcodeExport/DrawingApplication.h"
#include "tests/support/RequiredEnvironment.h"
#include "tests/support/ScratchDisk.h"
#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace stratavue {
namespace {

// The output of a poppler tool, or a skip reason when it is not installed.
std::optional<QString> poppler(const QString& tool, const QStringList& arguments)
{
    // A tool that cannot start, runs longer than 30 seconds or exits with an error gives no value.
    // Output may be empty and still count as success, as with pdftoppm, which writes its result to
    // a file.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each segment of a risk at its severity's level, as the application colours the snapshot.
RiskOverlay overlayOf(const std::vector<Risk>& risks)
{
    // The severity's number is raised by one, so that a severity numbered 0 still gets a level
    // other than 0.
    RiskOverlay overlay;
    for (const Risk& risk : risks) {
        for (const SegmentRef& segment : risk.segments)
            overlay.raise(segment.layer, segment.index, static_cast<std::uint8_t>(static_cast<int>(risk.severity) + 1));
    }
    return overlay;
}

// Turns an analysis into the texts of a page, one row per risk in the analysis' order. The wording
// is set here because the report takes finished strings.
RiskReport sampleReport(const AnalysisReport& analysis)
{
    RiskReport report;
    report.title = QStringLiteral("bracket-prusaslicer-0.2mm.gcode");
    report.subtitle = QStringLiteral("150 couches · profil PLA · 17 déc. 2026");
    report.score = analysis.score;
    report.counts = {QStringLiteral("%1 risques").arg(analysis.risks.size())};
    for (const Risk& risk : analysis.risks) {
        // The severity's number must be one that RiskReport::level knows, since its optional
        // result is used directly. Layers count from 0 in the analysis and from 1 on the page: the
        // range 0 to 4 reads "Couches 1 à 5".
        report.rows.push_back(
            {*RiskReport::level(static_cast<int>(risk.severity)), QString::fromLatin1(toString(risk.kind)),
             QStringLiteral("Couches %1 à %2").arg(risk.layerRange.lower + 1).arg(risk.layerRange.upper + 1),
             QStringLiteral("%1 pour un seuil de %2").arg(risk.measure).arg(risk.threshold)});
    }
    report.footer = QStringLiteral("Rapport établi avant impression.");
    // A function rather than a text, because the number of rows left out is known only once the
    // page is laid out.
    report.overflow = [](std::int64_t count) { return QStringLiteral("et %1 autres").arg(count); };
    return report;
}

TEST(RiskReportExporter, WritesOneA4PageWithTheSnapshotFromARealPrint)
{
    test::ensureDrawingApplication();
    const auto file = test::fixturePath("bracket-prusaslicer-0.2mm.gcode");
    // Held by a shared pointer because the engine is handed the job that way; the same job is
    // rendered for the snapshot below.
    auto job = std::make_shared<const PrintJob>(GcodeParser{}.parseSynchronously(file, [](const ParseProgress&) {}));
    AnalysisEngine engine;
    const AnalysisReport analysis = engine.report(job, MaterialProfile::pla());
    // Without a risk there would be no rows to look for and no coloured segments in the snapshot.
    ASSERT_FALSE(analysis.risks.empty());
    RiskReport report = sampleReport(analysis);
    // sampleReport uses the same string as a row's title, so looking for it on the page also
    // requires the analysis to have found an overhang in this print.
    const QString overhang = QString::fromLatin1(toString(RiskKind::overhang));

    QTemporaryDir folder;
    const auto destination = std::filesystem::path(folder.path().toStdString()) / "bracket.pdf";
    // An older file at the destination is replaced whole.
    {
        QFile old(QString::fromStdString(destination.string()));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    try {
        EXPECT_EQ(RiskReportExporter{}.exportReport(report, *job, StudioStyle::defaultStyle(),
                                                    overlayOf(analysis.risks), glm::vec2(250.0f, 210.0f), destination),
                  destination);
    } catch (const GLRenderError& error) {
        // A missing OpenGL context reaches this test as a GLRenderError, so that is the type
        // caught for the skip. Other codes are thrown on and fail the test.
        if (error.code() == GLRenderError::Code::openGLUnavailable)
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
        throw;
    }
    // Checked before poppler is needed, so a machine without it still verifies that the report
    // stands alone in its folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("bracket.pdf")});

    const QString path = QString::fromStdString(destination.string());
    // The first call decides whether poppler is there. After it has worked, a failing tool is a
    // failure of the test and no longer a reason to skip.
    const auto info = poppler(QStringLiteral("pdfinfo"), {path});
    if (!info)
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("poppler-utils is not installed (tools/install-deps installs it)");
    // The line break in the pattern keeps a count such as 10 from passing as 1.
    EXPECT_TRUE(info->contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info->toStdString();
    EXPECT_TRUE(info->contains(QStringLiteral("(A4)"))) << info->toStdString();

    // The last argument, a dash, sends the text to standard output, where poppler() reads it.
    const auto text = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(text);
    // Every row fits on the page: each title is there.
    ASSERT_LE(report.rows.size(), 19u);
    // The score is read without a check, so the analysis must have given one. The texts are looked
    // for one by one, as their order in the output depends on the layout.
    QStringList texts{report.title, QString::number(*report.score), QStringLiteral("/100"), overhang};
    for (const auto& row : report.rows)
        texts.push_back(row.title);
    for (const QString& expected : texts)
        EXPECT_TRUE(text->contains(expected)) << expected.toStdString() << " not in\n" << text->toStdString();

    // The list gives each image's width and height side by side, so this finds a snapshot of 500 ×
    // 500 pixels embedded in the page.
    const auto images = poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    ASSERT_TRUE(images);
    EXPECT_TRUE(images->contains(QRegularExpression(QStringLiteral("\\b500\\s+500\\b")))) << images->toStdString();

    // The page as pixels, kept for a look.
    const QString artifacts = QStringLiteral(STRATAVUE_ARTIFACTS_DIR "/GcodeExport");
    // pdftoppm does not create folders, so the one for the artifacts has to exist first.
    QDir().mkpath(artifacts);
    // With -singlefile the tool adds only the extension and no page number, so the picture is
    // risk-report.png at 100 dots per inch.
    EXPECT_TRUE(poppler(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                         QStringLiteral("-singlefile"), path, artifacts + QStringLiteral("/risk-report")}));
}

// Sixty rows are more than a page holds. The test takes the number of places from RiskReportLayout
// and checks the rows on both sides of the cut.
TEST(RiskReportExporter, APageWithManyRowsEndsWithTheOverflowLine)
{
    test::ensureDrawingApplication();
    RiskReport report;
    report.title =
        QStringLiteral("a very long file name that goes on and on well past the space the title may take.gcode");
    report.score = 42;
    report.notice = QStringLiteral("Certaines vérifications ont été ignorées.");
    // Two digits and a closing x give each row a name that is not part of another's: "Row05x"
    // cannot be found inside "Row50x".
    for (int i = 0; i < 60; ++i)
        report.rows.push_back({RiskReport::Level::warning, QStringLiteral("Row%1x").arg(i, 2, 10, QLatin1Char('0')),
                               QStringLiteral("Couche 1"), QStringLiteral("mesure")});
    report.overflow = [](std::int64_t count) { return QStringLiteral("et %1 autres").arg(count); };

    QTemporaryDir folder;
    const auto destination = std::filesystem::path(folder.path().toStdString()) / "rows.pdf";
    // No snapshot: the rows start right under the notice.
    RiskReportExporter::writePdf(report, QImage(), destination);
    const auto text =
        poppler(QStringLiteral("pdftotext"), {QString::fromStdString(destination.string()), QStringLiteral("-")});
    if (!text)
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("poppler-utils is not installed (tools/install-deps installs it)");
    // The last place goes to the overflow line. With 20 places, rows 0 to 18 would be drawn, row
    // 19 would be missing and the line would read "et 41 autres", as 60 - 19 = 41.
    const std::int64_t slotCount = RiskReportLayout::rowSlots(RiskReportLayout::cursorAfterNotice(11.0));
    const auto row = [](std::int64_t i) { return QStringLiteral("Row%1x").arg(i, 2, 10, QLatin1Char('0')); };
    EXPECT_TRUE(text->contains(row(slotCount - 2))) << text->toStdString();
    EXPECT_FALSE(text->contains(row(slotCount - 1))) << text->toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("et %1 autres").arg(60 - (slotCount - 1)))) << text->toStdString();
    // None of the strings given to this report holds an ellipsis, so one on the page comes from
    // shortening.
    EXPECT_TRUE(text->contains(QChar(0x2026))) << "the long title is cut with an ellipsis";
}

TEST(RiskReportExporter, ACutTextEndsWithOneEllipsis)
{
    test::ensureDrawingApplication();
    // Measured with the same metrics that are passed to fittedText, so the widths compared below
    // are exact for this font.
    const QFontMetricsF metrics(QFont(QStringLiteral("DejaVu Sans"), 20));
    const QChar ellipsis(0x2026);
    // Spaces, dots, commas and hyphens fall at many places in these texts, so some limits cut
    // right after one.
    for (const QString& text : {QStringLiteral("bracket-prusaslicer-0.2mm-supports.gcode"),
                                QStringLiteral("Ajoutez des supports. Réorientez la pièce, puis relancez."),
                                QStringLiteral("a. b, c; d: e - f · g")}) {
        const double whole = metrics.horizontalAdvance(text);
        // One unit more than the whole width leaves no doubt about rounding: the text must come
        // back unchanged.
        EXPECT_EQ(RiskReportLayout::fittedText(text, metrics, whole + 1), text);
        // Steps of half a unit are finer than a letter's width, so every length of cut is met. The
        // loop ends at 40, where there is still room for an ellipsis.
        for (double limit = whole - 1; limit > 40; limit -= 0.5) {
            const QString shown = RiskReportLayout::fittedText(text, metrics, limit);
            SCOPED_TRACE(shown.toStdString());
            ASSERT_TRUE(shown.endsWith(ellipsis));
            EXPECT_LE(metrics.horizontalAdvance(shown), limit);
            EXPECT_EQ(shown.count(ellipsis), 1);
            // Drops the ellipsis to leave the part taken from the text. It may be empty when no
            // letter fits, and back() must not be called on an empty string.
            const QString kept = shown.chopped(1);
            if (!kept.isEmpty()) {
                // Punctuation and spaces before the cut are removed: a cut after "pièce," has to
                // read "pièce…", not "pièce,…".
                EXPECT_FALSE(kept.back().isPunct() || kept.back().isSpace());
                EXPECT_TRUE(text.startsWith(kept));
            }
        }
    }
}

TEST(RiskReportExporter, LongRowTitlesWrapOntoASecondLine)
{
    test::ensureDrawingApplication();
    RiskReport report;
    report.title = QStringLiteral("bracket.gcode");
    report.score = 60;
    // The first title is too long for its column and has to wrap; the second is short and shows
    // that the next row is still drawn after a row of two lines.
    report.rows = {{RiskReport::Level::warning, QStringLiteral("Couche anormalement longue"),
                    QStringLiteral("Couche 4"), QStringLiteral("40 s pour une médiane de 10 s")},
                   {RiskReport::Level::info, QStringLiteral("Surplomb"), QStringLiteral("Couche 5"),
                    QStringLiteral("50° pour un seuil de 45°")}};
    QTemporaryDir folder;
    const auto destination = std::filesystem::path(folder.path().toStdString()) / "titles.pdf";
    RiskReportExporter::writePdf(report, QImage(), destination);
    const auto text =
        poppler(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), QString::fromStdString(destination.string()), QStringLiteral("-")});
    if (!text)
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("poppler-utils is not installed (tools/install-deps installs it)");
    EXPECT_TRUE(text->contains(QStringLiteral("Couche anormalement"))) << text->toStdString();
    // With -layout, texts at the same height share a line. The word "longue" alone on its line
    // therefore means that it stands below the rest of the row.
    EXPECT_TRUE(text->contains(QRegularExpression(QStringLiteral("\\n\\s*longue\\s*\\n")))) << text->toStdString();
    EXPECT_FALSE(text->contains(QChar(0x2026))) << "nothing is cut";
    EXPECT_TRUE(text->contains(QStringLiteral("Surplomb")));
}

// A report without a score (an analysis stopped before the last layer) draws a dash where the score
// goes and, without rows, the line that says what was examined; a whole one its score out of 100.
TEST(RiskReportExporter, AReportWithoutAScoreDrawsADashAndItsNoRowsLine)
{
    test::ensureDrawingApplication();
    // The other texts in these reports use hyphens and middle dots but no em dash, so one on the
    // page can only be the dash drawn for the score.
    const QString dash(QChar(0x2014));
    struct Case {
        const char* name;
        std::optional<int> score;
        std::optional<QString> noRowsLine;
        std::optional<QString> notice;
        // What must be on the page and what must not. The second list matters as much: a page with
        // both a dash and "/100" would satisfy the first.
        QStringList shown;
        QStringList absent;
    };
    const std::vector<Case> cases{
        {"whole analysis, no risk",
         100,
         std::nullopt,
         std::nullopt,
         {QStringLiteral("100"), QStringLiteral("/100")},
         {dash}},
        {"stopped after 1000 of 25000 layers, no risk",
         std::nullopt,
         QStringLiteral("Aucun risque détecté sur les 1000 premières couches"),
         QStringLiteral("Modèle trop complexe\u00a0: analyse arrêtée après 1000 couches sur 25000, les couches "
                        "suivantes ne sont pas vérifiées."),
         {dash, QStringLiteral("Aucun risque détecté sur les 1000 premières couches"),
          QStringLiteral("analyse arrêtée après 1000 couches sur 25000")},
         {QStringLiteral("/100")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RiskReport report;
        report.title = QStringLiteral("tour-25000-couches.gcode");
        report.subtitle = QStringLiteral("25000 couches · profil PLA · 17 déc. 2026");
        report.score = c.score;
        report.noRowsLine = c.noRowsLine;
        report.notice = c.notice;
        report.footer = QStringLiteral("Rapport établi avant impression.");
        QTemporaryDir folder;
        // Each case has a temporary folder of its own, so the page read back cannot be the one
        // from the case before.
        const auto destination = std::filesystem::path(folder.path().toStdString()) / "stopped.pdf";
        RiskReportExporter::writePdf(report, QImage(), destination);
        const QString path = QString::fromStdString(destination.string());
        const auto text = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!text)
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("poppler-utils is not installed (tools/install-deps installs it)");
        // Wrapped lines and the padding from -layout become single spaces, so a sentence is found
        // even when the page breaks it over two lines.
        const QString flat = text->simplified();
        for (const QString& expected : c.shown)
            EXPECT_TRUE(flat.contains(expected)) << expected.toStdString() << " not in\n" << text->toStdString();
        for (const QString& unexpected : c.absent)
            EXPECT_FALSE(flat.contains(unexpected)) << unexpected.toStdString() << " in\n" << text->toStdString();
        // The page as pixels, kept for a look.
        const QString artifacts = QStringLiteral(STRATAVUE_ARTIFACTS_DIR "/GcodeExport");
        QDir().mkpath(artifacts);
        // A name for each case keeps the second picture from replacing the first.
        const QString picture =
            c.score ? QStringLiteral("/risk-report-whole-no-risk") : QStringLiteral("/risk-report-stopped-no-risk");
        EXPECT_TRUE(
            poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                                 QStringLiteral("-singlefile"), path, artifacts + picture}));
    }
}

TEST(RiskReportExporter, AnUnwritableDestinationIsASetupFailureAndLeavesNothing)
{
    test::ensureDrawingApplication();
    QTemporaryDir folder;
    // The parent folder does not exist, so the failure comes before any page is written.
    const auto destination = std::filesystem::path(folder.path().toStdString()) / "missing" / "report.pdf";
    try {
        RiskReportExporter::writePdf(RiskReport{}, QImage(), destination);
        // Ends the test at once if nothing was thrown; the handler below holds all the other
        // checks.
        FAIL() << "no error";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), ExportError::Code::writerSetupFailed);
        ASSERT_TRUE(error.fileFailure().has_value());
        EXPECT_EQ(error.fileFailure()->code(), FileWriteError::Code::folderMissing);
    }
    // An empty folder shows that neither the missing parent nor a temporary file was created.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(RiskReportExporter, ADiskThatTakesNoMoreKeepsTheEarlierReport)
{
    test::ensureDrawingApplication();
    QTemporaryDir folder;
    const auto destination = std::filesystem::path(folder.path().toStdString()) / "report.pdf";
    RiskReport report;
    report.title = QStringLiteral("bracket.gcode");
    RiskReportExporter::writePdf(report, QImage(), destination);
    QFile earlierFile(QString::fromStdString(destination.string()));
    ASSERT_TRUE(earlierFile.open(QIODevice::ReadOnly));
    // The bytes are kept in memory, so the comparison later does not depend on writing the same
    // report a second time.
    const QByteArray earlier = earlierFile.readAll();
    earlierFile.close();

    // The new report is larger than what the disk still takes.
    report.notice = QStringLiteral("Certaines vérifications ont été ignorées.");
    // Thirty rows and a notice make the new report larger than the one with only a title.
    for (int i = 0; i < 30; ++i)
        report.rows.push_back({RiskReport::Level::warning, QStringLiteral("Risque %1").arg(i),
                               QStringLiteral("Couche %1").arg(i), QStringLiteral("mesure")});
    try {
        // The limit is exactly the earlier report's size: a file as large as that could still be
        // written, a larger one cannot.
        const test::FileSizeLimit limit(static_cast<rlim_t>(earlier.size()));
        ASSERT_TRUE(limit.isActive());
        RiskReportExporter::writePdf(report, QImage(), destination);
        ADD_FAILURE() << "a report larger than the disk takes was written";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), ExportError::Code::writerFailed);
        ASSERT_TRUE(error.fileFailure().has_value());
        EXPECT_EQ(error.fileFailure()->code(), FileWriteError::Code::fileTooLarge);
    }
    // Opens the path afresh, so it reads whatever now stands there, not the contents seen before.
    ASSERT_TRUE(earlierFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlierFile.readAll(), earlier) << "the earlier report is untouched";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("report.pdf")});

    const auto disk = test::ScratchDisk::mount(64 * 1024);
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    const auto onDisk = disk->root() / "report.pdf";
    // A copy of the small first report serves as the earlier file. It must be in place before the
    // disk is filled.
    std::filesystem::copy_file(destination, onDisk);
    disk->fill();
    try {
        RiskReportExporter::writePdf(report, QImage(), onDisk);
        ADD_FAILURE() << "written on a full disk";
    } catch (const ExportError& error) {
        ASSERT_TRUE(error.fileFailure().has_value());
        // A full disk has its own code, so it can be told from the size limit above, which gives
        // fileTooLarge.
        EXPECT_EQ(error.fileFailure()->code(), FileWriteError::Code::noSpace);
    }
    EXPECT_EQ(std::filesystem::file_size(onDisk), static_cast<std::uintmax_t>(earlier.size()));
    // The listing covers the disk's root, so a partly written file beside the report would be
    // seen.
    EXPECT_EQ(test::folderListing(disk->root()), std::vector<std::string>{"report.pdf"});
}

} // namespace
} // namespace stratavue
