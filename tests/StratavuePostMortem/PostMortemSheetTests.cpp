/*
 * Checks the sheet that diagnoses a failed print from the height at which it failed: the layer
 * found, the verdict and other candidates shown, the journal entry written, and the ways the sheet
 * opens and closes. Jobs come from layeredJob(), with regular times and heights so that expected
 * layers can be worked out by hand. SheetFixture joins such a job to a player, a scripted analysis
 * and a journal on disk, and waits for the background work before a test opens a sheet. A sheet
 * refers to the fixture's objects, so it must be destroyed before the fixture.
 */
#include "Stratavue/PostMortem/PostMortemSheet.h"

#include "tests/StratavuePlayer/PlayerFixture.h"

#include "GcodeAnalysis/AnalysisProgress.h"
#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/MaterialProfile.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Documents/DocumentSheets.h"
#include "Stratavue/Documents/LayerEditRequest.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/PrintSummaryTexts.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/PostMortem/DiagnosisView.h"
#include "Stratavue/PostMortem/PostMortemStrings.h"

#include "tests/StratavueAnalysis/ScriptedAnalysisRepository.h"
#include "tests/support/JobFactory.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

using namespace stratavue;

namespace {

// Layers at the given heights, 10 s apart, one extruding move each: layer i extrudes i + 1 mm.
PrintJob layeredJob(const std::vector<double>& heights)
{
    // Empty `heights` give a job without layers but with a duration of 3.7 s.
    PrintJob job;
    job.source = "/prints/parts/bracket.gcode";
    job.filament.material = FilamentInfo::Material::petg;
    job.layerHeight = 0.2;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const float z = float(heights[i]);
        const Segment segment =
            test::moveBetween({0.0f, 0.0f, z}, {10.0f, 0.0f, z}, SegmentKind::perimeterOuter, 1800.0f, float(i + 1));
        job.layers.push_back(test::layerAt(int(i), heights[i], {segment}, Seconds(10.0 * double(i))));
    }
    job.bounds = test::boundsOfMoves(job.layers);
    // The extra 3.7 s make the print end later than the regular 10 s step: 100 layers end at
    // 1003.7 s, not 1000 s. The journal test needs this to tell the print's end from a computed
    // layer end, and to see the fraction cut off.
    job.estimatedDuration = Seconds(10.0 * double(heights.size()) + 3.7);
    job.durationSource = PrintJob::DurationSource::slicer;
    return job;
}

// 0.3 mm, then every 0.2 mm up to 20.1 mm (100 layers).
std::vector<double> tallHeights()
{
    std::vector<double> heights;
    for (int i = 0; i < 100; ++i)
        heights.push_back(0.3 + 0.2 * i);
    // Adding in floating point may leave the top a hair off 20.1, and its half, 10.05, lies right
    // on a rounding boundary; the literal makes the top the same value as in the tests'
    // expectations.
    heights.back() = 20.1;
    return heights;
}

Risk risk(RiskKind kind, Severity severity, int first, int last)
{
    Risk made;
    // A random id keeps risks distinct even when all their other fields are equal; the tests
    // identify a chosen risk by it.
    made.id = Uuid::random();
    made.kind = kind;
    made.severity = severity;
    made.layerRange = {first, last};
    made.measure = 50;
    made.threshold = 45;
    return made;
}

// A player over the job, its analysis (finished with the given risks) and a journal on a
// temporary file.
struct SheetFixture {
    // Declared first, so destroyed last: the analysis, built from the player's job, goes before
    // it.
    test::PlayerFixture player;
    std::shared_ptr<test::ScriptedAnalysisRepository> repository = std::make_shared<test::ScriptedAnalysisRepository>();
    std::unique_ptr<AnalysisViewModel> analysis;
    QTemporaryDir folder;
    std::unique_ptr<PrintJournal> journal;
    std::vector<Risk> selected;

    explicit SheetFixture(PrintJob job, const std::vector<Risk>& risks = {}) : player(std::move(job))
    {
        analysis = std::make_unique<AnalysisViewModel>(player.job, MaterialProfile::builtIn(), MaterialProfile::pla(),
                                                       repository);
        AnalysisReport report;
        report.risks = risks;
        for (const Risk& found : risks)
            repository->script.push_back(AnalysisProgress{AnalysisProgress::Found{found}});
        // The script plays one Found per risk and then Finished with the same risks. With no risks
        // it holds Finished alone, which FollowsTheRisksAsTheyArrive builds on.
        repository->script.push_back(AnalysisProgress{AnalysisProgress::Finished{report}});
        // Without risks the analysis is not run at all, so a sheet then starts with no report.
        if (!risks.empty()) {
            analysis->run();
            EXPECT_TRUE(test::waitUntil([&] { return analysis->report().has_value(); }));
        }
        journal = std::make_unique<PrintJournal>(folder.filePath(QStringLiteral("journal.json")));
        // The deposit table is summed in the background and logging needs it. Waiting here lets a
        // later logFailure() write its entry at once instead of waiting for the table.
        EXPECT_TRUE(test::waitUntil([&] { return player.controller->playback().hasDepositTable(); }));
    }

    std::unique_ptr<PostMortemSheet> sheet()
    {
        // The callback captures `this`, so the fixture must stay where it is and outlive the
        // sheet.
        return std::make_unique<PostMortemSheet>(*player.controller, *analysis, *journal,
                                                 [this](const Risk& chosen) { selected.push_back(chosen); });
    }
};

// Types a height into the field as the user would, then leaves it.
void type(PostMortemSheet& sheet, const QString& text)
{
    sheet.heightField()->clear();
    QTest::keyClicks(sheet.heightField(), text);
    // Key clicks alone do not emit editingFinished, which takes Return or a loss of focus, so it
    // is emitted by hand.
    emit sheet.heightField()->editingFinished();
}

QString labelText(QWidget* parent, const char* name)
{
    auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label gives a null string, which compares equal to an empty one. An expected empty
    // text therefore passes whether the label is absent or blank; tests that care about presence
    // look the label up themselves. `parent` must not be null.
    return label ? label->text() : QString();
}

} // namespace

TEST(PostMortemSheet, StartsAtHalfTheHeight)
{
    struct Case {
        const char* name;
        std::vector<double> heights;
        double expected;
        double sliderTop;
    };
    // The start is half the top height rounded to a tenth: 12.35 / 2 = 6.175 gives 6.2, 0.3 / 2 =
    // 0.15 gives 0.2, and 0.05 / 2 = 0.025 gives 0. The slider's top follows the real height but
    // never drops below 0.1 mm in these cases, so an empty job still has a usable range.
    const std::vector<Case> cases = {
        {"12.35 mm", {0.2, 12.35}, 6.2, 12.35},
        {"0.3 mm, a half rounded away from zero", {0.3}, 0.2, 0.3},
        {"20.1 mm: 100.5 tenths go up, not to the even 100", {0.2, 20.1}, 10.1, 20.1},
        {"no layers", {}, 0.0, 0.1},
        {"0.05 mm: the slider still spans 0.1 mm", {0.05}, 0.0, 0.1},
        {"20 mm", {0.2, 0.4, 20.0}, 10.0, 20.0},
    };
    test::ensureApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJob job = layeredJob(c.heights);
        EXPECT_DOUBLE_EQ(PostMortemSheet::startingHeight(job), c.expected);
        EXPECT_DOUBLE_EQ(PostMortemSheet::sliderMaximum(job), c.sliderTop);

        SheetFixture fixture(job);
        const auto sheet = fixture.sheet();
        EXPECT_DOUBLE_EQ(sheet->height(), c.expected);
        // The slider counts whole steps, `sliderSteps` to the millimetre; rounding rather than
        // truncating keeps a product that falls just under a whole number from losing a step.
        EXPECT_EQ(sheet->slider()->maximum(), std::lround(c.sliderTop * PostMortemSheet::sliderSteps));
        EXPECT_EQ(sheet->heightField()->text(), PostMortemSheet::heightText(c.expected));
        EXPECT_TRUE(sheet->note().isEmpty());
        EXPECT_EQ(sheet->width(), PostMortemSheet::sheetWidth);
    }
}

TEST(PostMortemSheet, HeightGivesTheFailedLayer)
{
    struct Case {
        const char* name;
        QString typed;
        std::optional<int> layer; // none: no diagnosis
    };
    // Layers at 0.3, 0.5, 0.7 … 19.9, then 20.1.
    const std::vector<Case> cases = {
        {"between two layers: the lower one", QStringLiteral("10.4"), 50},
        {"a hair below a layer: that layer", QStringLiteral("10.2999995"), 50},
        {"below the first layer: layer 0", QStringLiteral("0.1"), 0},
        {"zero", QStringLiteral("0"), 0},
        {"1.4 mm above the top: the last layer", QStringLiteral("21.5"), 99},
        {"more than 1.5 mm above the top", QStringLiteral("30"), std::nullopt},
        {"below zero", QStringLiteral("-1"), std::nullopt},
    };
    test::ensureApplication();
    SheetFixture fixture(layeredJob(tallHeights()));
    const auto sheet = fixture.sheet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One sheet takes all the heights in turn, so the diagnosis must also come back after a
        // height that had none, and go away again.
        type(*sheet, c.typed);
        EXPECT_DOUBLE_EQ(sheet->height(), c.typed.toDouble()) << "a typed height is kept as it is";
        const auto diagnosis = sheet->diagnosis();
        // Fatal on purpose of the dereference below: `diagnosis` is read only once it is known to
        // match the expected layer.
        ASSERT_EQ(diagnosis.has_value(), c.layer.has_value());
        EXPECT_EQ(sheet->diagnosisView() != nullptr, c.layer.has_value());
        EXPECT_EQ(sheet->logButton()->isEnabled(), c.layer.has_value());
        if (!c.layer)
            continue;
        EXPECT_EQ(diagnosis->layerIndex, *c.layer);
        EXPECT_EQ(labelText(sheet->diagnosisView(), "layerHeader"),
                  AppStrings::postMortemLayer(*c.layer + 1, decimalText(diagnosis->z, 2)))
            << "the header counts layers from 1";
    }

    // The slider moves the same height.
    sheet->slider()->setValue(5 * PostMortemSheet::sliderSteps);
    EXPECT_DOUBLE_EQ(sheet->height(), 5.0);
    EXPECT_EQ(sheet->heightField()->text(), PostMortemSheet::heightText(5.0));
    ASSERT_TRUE(sheet->diagnosis());
    // Index 23 lies at 0.3 + 0.2 * 23 = 4.9 mm and index 24 at 5.1 mm, so 5.0 mm belongs to the
    // lower one.
    EXPECT_EQ(sheet->diagnosis()->layerIndex, 23);

    // An unreadable text gives way to the height as it was.
    type(*sheet, QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(sheet->height(), 5.0);
    EXPECT_EQ(sheet->heightField()->text(), PostMortemSheet::heightText(5.0));
}

TEST(PostMortemSheet, NoLayersNoDiagnosis)
{
    test::ensureApplication();
    SheetFixture fixture(layeredJob({}));
    const auto sheet = fixture.sheet();
    EXPECT_DOUBLE_EQ(sheet->height(), 0.0);
    // A tenth of the steps in a millimetre, which is the 0.1 mm minimum span.
    EXPECT_EQ(sheet->slider()->maximum(), PostMortemSheet::sliderSteps / 10);
    EXPECT_FALSE(sheet->diagnosis());
    EXPECT_EQ(sheet->diagnosisView(), nullptr);
    EXPECT_FALSE(sheet->logButton()->isEnabled());
    // Called directly because a click on the disabled button would not get through; the method
    // itself must refuse to write an entry without a diagnosis.
    sheet->logFailure();
    EXPECT_TRUE(fixture.journal->entries().empty());
}

TEST(PostMortemSheet, ShowsTheVerdictAndUpToFiveOtherCandidates)
{
    // Layers 0.3, 0.5 … : index i lies at 0.3 + 0.2 i.
    std::vector<Risk> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(risk(RiskKind::overhang, Severity::warning, 40 + i, 40 + i));
    // Replaces the warning on layer 43 by the only critical risk, placed in the middle of the
    // list, so that it can become the cause only by its severity and not by coming first.
    seven[3] = risk(RiskKind::shortLayerTime, Severity::critical, 44, 46);
    const Risk onLayer4 = risk(RiskKind::bridge, Severity::warning, 4, 4);

    struct Case {
        const char* name;
        std::vector<Risk> risks;
        double height;
        QString verdict;
        QString advice;
        std::size_t rows;
        bool saysNoOther;
    };
    // Heights map to layers by (height - 0.3) / 0.2, rounded down: 9.5 mm is index 46, 1.1 mm is
    // index 4, 0.5 mm is index 1 and 18.0 mm is index 88, more than 40 layers above the last risk.
    // The line saying that there is no other candidate appears only next to a cause; the adhesion
    // and unknown verdicts show neither it nor the rows' heading.
    const std::vector<Case> cases = {
        {"seven candidates: the most severe as the cause, five of the six others as rows", seven, 9.5,
         AppStrings::postMortemCause(AppStrings::title(RiskKind::shortLayerTime)),
         AppStrings::suggestion(RiskKind::shortLayerTime), 5, false},
        {"a candidate on layer index 4 alone: the cause, and no other",
         {onLayer4},
         1.1,
         AppStrings::postMortemCause(AppStrings::title(RiskKind::bridge)),
         AppStrings::suggestion(RiskKind::bridge),
         0,
         true},
        {"nothing near the first layers: adhesion",
         {onLayer4},
         0.5,
         AppStrings::postMortemAdhesion(),
         QString(),
         0,
         false},
        {"no risks low down: adhesion", {}, 1.0, AppStrings::postMortemAdhesion(), QString(), 0, false},
        {"no risks high up: unknown", {}, 12.0, AppStrings::postMortemUnknown(), QString(), 0, false},
        {"only far risks: unknown", seven, 18.0, AppStrings::postMortemUnknown(), QString(), 0, false},
    };
    test::ensureApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture fixture(layeredJob(tallHeights()), c.risks);
        const auto sheet = fixture.sheet();
        sheet->setHeight(c.height);
        DiagnosisView* view = sheet->diagnosisView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(labelText(view, "verdict"), c.verdict);
        EXPECT_EQ(labelText(view, "advice"), c.advice);
        // Fatal, because the loop below indexes the buttons up to `rows`.
        ASSERT_EQ(view->candidateButtons().size(), c.rows);
        EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("candidatesHeading")) != nullptr, c.rows > 0);
        EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("noOtherCandidate")) != nullptr, c.saysNoOther);
        if (c.saysNoOther) {
            // Compared with the literal text instead of an AppStrings call, so a change of wording
            // there shows up here.
            EXPECT_EQ(labelText(view, "noOtherCandidate"),
                      QString::fromUtf8("Aucune autre cause possible à cette hauteur."));
            EXPECT_EQ(labelText(view, "layerHeader"), AppStrings::postMortemLayer(5, decimalText(1.1, 2)))
                << "failed layer index 4 is shown as layer 5";
        }
        // The rows are the candidates after the probable cause, in the diagnosis's order.
        const std::optional<PostMortem::Diagnosis> diagnosis = sheet->diagnosis();
        ASSERT_TRUE(diagnosis);
        const std::vector<Risk>& candidates = diagnosis->candidates;
        for (std::size_t row = 0; row < c.rows; ++row) {
            SCOPED_TRACE(row);
            // The front candidate is already shown as the verdict, so row 0 stands for candidate
            // 1; at() throws if the diagnosis holds fewer than the rows need.
            const Risk& other = candidates.at(row + 1);
            EXPECT_NE(other.id, candidates.front().id);
            EXPECT_EQ(view->candidateButtons()[row]->accessibleName(),
                      AppStrings::title(other.kind) + QStringLiteral(", ") + RiskPresentation::layerText(other));
            EXPECT_EQ(labelText(view->candidateButtons()[row], "candidateLayers"), RiskPresentation::layerText(other))
                << "the same layer text as the risk list";
        }
    }
}

TEST(PostMortemSheet, FollowsTheRisksAsTheyArrive)
{
    test::ensureApplication();
    SheetFixture fixture(layeredJob(tallHeights()));
    const auto sheet = fixture.sheet();
    // Layer index 46, one above the risk on layers 44 to 45 that arrives below; a risk ending just
    // under the failure still counts as its cause.
    sheet->setHeight(9.5);
    ASSERT_NE(sheet->diagnosisView(), nullptr);
    EXPECT_EQ(labelText(sheet->diagnosisView(), "verdict"), AppStrings::postMortemUnknown());

    const Risk found = risk(RiskKind::seam, Severity::critical, 44, 45);
    // The fixture's script holds only Finished with an empty report. Found goes in front of it and
    // Finished is then replaced, so the stream and the final report name the same risk.
    fixture.repository->script.insert(fixture.repository->script.begin(),
                                      AnalysisProgress{AnalysisProgress::Found{found}});
    AnalysisReport report;
    report.risks = {found};
    fixture.repository->script.back() = AnalysisProgress{AnalysisProgress::Finished{report}};
    fixture.analysis->run();
    ASSERT_TRUE(test::waitUntil([&] {
        // The view is asked for again at each poll, and checked first because labelText()
        // dereferences it. The height is not touched: the sheet has to update from the analysis
        // alone.
        return sheet->diagnosisView() && labelText(sheet->diagnosisView(), "verdict") ==
                                             AppStrings::postMortemCause(AppStrings::title(RiskKind::seam));
    }));
}

TEST(PostMortemSheet, LogsTheFailureInTheJournal)
{
    const std::vector<Risk> risks = {risk(RiskKind::shortLayerTime, Severity::warning, 20, 22)};
    struct Case {
        const char* name;
        double height;
        QString note;
        int layer;
        std::optional<QString> causeKind;
    };
    // With a risk on layers 20 to 22 only, 0.6 mm falls on index 1, low and far from it, which
    // gives adhesion; 4.6 mm falls on index 21, inside it; 21.0 mm is 0.9 mm above the top and
    // still counts as the last layer, index 99. The spaces around the second note must survive, as
    // the note is stored untrimmed.
    const std::vector<Case> cases = {
        {"adhesion: no cause kind", 0.6, QString(), 1, std::nullopt},
        {"a probable cause", 4.6, QStringLiteral("  décollé, puis spaghetti  "), 21, QStringLiteral("shortLayerTime")},
        {"the last layer ends with the print", 21.0, QStringLiteral("fin"), 99, std::nullopt},
    };
    test::ensureApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture fixture(layeredJob(tallHeights()), risks);
        const PrintJob& job = *fixture.player.job;
        fixture.player.controller->setPrinter(PrinterPreset::all().at(1));
        const auto sheet = fixture.sheet();
        sheet->setHeight(c.height);
        sheet->setNote(c.note);
        sheet->show();
        // Needs no wait afterwards, since the fixture has already seen the deposit table ready.
        sheet->logFailure();
        EXPECT_FALSE(sheet->isVisible()) << "logging closes the sheet";

        // What the file holds, read back as the next launch reads it.
        PrintJournal reread(fixture.journal->path());
        ASSERT_EQ(reread.entries().size(), 1u);
        const JournalEntry& entry = reread.entries().front();
        EXPECT_EQ(entry.schemaVersion, 1);
        EXPECT_EQ(entry.fileName, QStringLiteral("bracket.gcode"));
        EXPECT_EQ(entry.printerName, PrinterPreset::all().at(1).name);
        EXPECT_EQ(entry.material, QStringLiteral("PETG"));
        EXPECT_NEAR(entry.grams, job.depositedMass(c.layer), 1e-9);
        // A layer ends where the next one starts, so index 1 ends at 20 s and index 21 at 220 s.
        // The last has no successor and takes the print's duration, 1003.7 s, which is stored as
        // 1003.
        const double layerEnd = c.layer == 99 ? job.estimatedDuration.count() : 10.0 * (c.layer + 1);
        EXPECT_EQ(entry.durationSeconds, std::trunc(layerEnd));
        EXPECT_EQ(entry.outcome, JournalEntry::Outcome::failure);
        ASSERT_TRUE(entry.failureHeight);
        EXPECT_DOUBLE_EQ(*entry.failureHeight, c.height) << "the height as set, not the layer's";
        EXPECT_EQ(entry.causeKind, c.causeKind);
        EXPECT_EQ(entry.note, c.note) << "the note as typed";
        // The entry is stamped with the current time, so a minute of slack absorbs a slow run.
        EXPECT_LE(std::abs(entry.date.secsTo(QDateTime::currentDateTimeUtc())), 60);
    }
}

// The player of a real print: the see-layer action shows the failed layer and logs nothing.
TEST(PostMortemSheet, SeeLayerMovesThePlayerToTheFailedLayer)
{
    test::ensureApplication();
    SheetFixture fixture(layeredJob(tallHeights()));
    PlaybackViewModel& playback = fixture.player.controller->playback();
    // The player starts at the end of the print, so reaching the failed layer later proves that it
    // moved.
    ASSERT_DOUBLE_EQ(playback.position(), 1.0);
    const auto sheet = fixture.sheet();
    sheet->setHeight(7.0);
    ASSERT_TRUE(sheet->diagnosis());
    const int failed = sheet->diagnosis()->layerIndex;
    // 7.0 mm lies between index 33 at 6.9 mm and index 34 at 7.1 mm.
    EXPECT_EQ(failed, 33);
    sheet->show();
    sheet->diagnosisView()->seeLayerButton()->click();
    EXPECT_EQ(playback.currentLayer(), failed);
    // Position is a share of the print's time, not of its layers: layer 33 starts at 330 s, and
    // 330 / 1003.7 is about 0.329.
    EXPECT_DOUBLE_EQ(playback.position(), 10.0 * failed / fixture.player.job->estimatedDuration.count());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(fixture.journal->entries().empty());
}

TEST(PostMortemSheet, ChoosingACandidateClosesThenSelects)
{
    test::ensureApplication();
    const Risk cause = risk(RiskKind::overhang, Severity::critical, 30, 31);
    const Risk candidate = risk(RiskKind::seam, Severity::warning, 30, 31);
    SheetFixture fixture(layeredJob(tallHeights()), {cause, candidate});
    const auto sheet = fixture.sheet();
    // Exactly the height of index 31, the last layer of both risks. The critical one becomes the
    // cause, which leaves the warning as the single button.
    sheet->setHeight(6.5);
    sheet->show();
    ASSERT_NE(sheet->diagnosisView(), nullptr);
    ASSERT_EQ(sheet->diagnosisView()->candidateButtons().size(), 1u);
    bool closedFirst = false;
    PostMortemSheet* raw = sheet.get();
    // Runs when the dialog closes and notes whether the selection callback had yet to run. The
    // flag stays false if the selection came first or if the dialog never finished, so both
    // failures show.
    QObject::connect(raw, &QDialog::finished, raw, [&] { closedFirst = fixture.selected.empty(); });
    sheet->diagnosisView()->candidateButtons().front()->click();
    EXPECT_TRUE(closedFirst);
    ASSERT_EQ(fixture.selected.size(), 1u);
    EXPECT_EQ(fixture.selected.front().id, candidate.id);
    EXPECT_TRUE(fixture.journal->entries().empty());
}

// The window's sheet host opens the sheet on the player's flag, anew each time, and clears the
// flag when it closes.
TEST(PostMortemSheet, OpensFromThePlayersFlag)
{
    test::ensureApplication();
    SheetFixture fixture(layeredJob(tallHeights()));
    QWidget window;
    LayerEditRequest layerEdit;
    DocumentSheets sheets(window, layerEdit);
    PlayerController& controller = *fixture.player.controller;
    DocumentViewState& view = fixture.player.view;
    sheets.setController(&controller, &view);

    view.setShowingPostMortem(true);
    // The host also has to clear the flag when it cannot open the sheet, otherwise setting it
    // again would be no change.
    EXPECT_EQ(sheets.openSheet(), nullptr) << "no sheet without the analysis and the journal";
    EXPECT_FALSE(view.isShowingPostMortem());

    sheets.setAnalysis(fixture.analysis.get());
    sheets.setJournal(fixture.journal.get());
    // The second pass finds out whether the height 3.0 and the note left by the first survive into
    // a new sheet; 10.1 is half of 20.1 mm, rounded.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        view.setShowingPostMortem(true);
        auto* sheet = qobject_cast<PostMortemSheet*>(sheets.openSheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_DOUBLE_EQ(sheet->height(), 10.1) << "every opening starts afresh";
        EXPECT_TRUE(sheet->note().isEmpty());
        sheet->setHeight(3.0);
        sheet->setNote(QStringLiteral("brouillon"));
        // The host manages the sheet's lifetime, so `sheet` is not used after this click.
        sheet->cancelButton()->click();
        EXPECT_FALSE(view.isShowingPostMortem());
        EXPECT_EQ(sheets.openSheet(), nullptr);
    }
    EXPECT_TRUE(fixture.journal->entries().empty());
}

// The player's table of deposits cannot be summed: the sheet says that the failure cannot be
// logged, rather than keeping its log button waiting for the table for ever.
TEST(PostMortemSheet, SaysSoWhenTheDepositsCannotBeSummed)
{
    struct Case {
        const char* name;
        bool failsBeforeOpening; // or while the sheet waits to log
    };
    test::ensureApplication();
    for (const Case c : {Case{"failed before the sheet opens", true}, Case{"fails while the sheet waits", false}}) {
        SCOPED_TRACE(c.name);
        SheetFixture fixture(layeredJob(tallHeights()));
        // Shared with the summing function, so the flag stays alive even if the function is still
        // running when this pass of the loop ends.
        auto released = std::make_shared<std::atomic<bool>>(c.failsBeforeOpening);
        PlayerController::Options options;
        options.depositSums = [released](const PrintJob&, std::stop_token stop) -> std::vector<double> {
            // Holds the sum back until the test releases it. Watching the stop token as well lets
            // the function end when a stop is requested, for instance if a failed assertion leaves
            // the test before the release.
            while (!*released && !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw std::bad_alloc();
        };
        // Replaces the controller whose table the fixture had already waited for; the sheet must
        // be made after this, because it keeps to the controller it is given.
        fixture.player.controller = std::make_unique<PlayerController>(fixture.player.job, fixture.player.playerScene,
                                                                       fixture.player.settings, options);
        PlaybackViewModel& playback = fixture.player.controller->playback();
        if (c.failsBeforeOpening) {
            ASSERT_TRUE(test::waitUntil([&] { return playback.depositTableFailed(); }));
        }

        const auto sheet = fixture.sheet();
        sheet->setHeight(4.6);
        sheet->show();
        if (!c.failsBeforeOpening) {
            EXPECT_FALSE(sheet->depositsFailure()->isVisibleTo(sheet.get()));
            // Asks to log while the table is still missing: the sheet stays open with its button
            // disabled, and the failure that follows must end this wait.
            sheet->logFailure();
            EXPECT_FALSE(sheet->logButton()->isEnabled()) << "waiting for the table";
            released->store(true);
            ASSERT_TRUE(test::waitUntil([&] { return playback.depositTableFailed(); }));
        }
        // Both cases meet here, so a failure that came before the sheet opened must be shown just
        // like one that arrives while it is open.
        EXPECT_TRUE(sheet->depositsFailure()->isVisibleTo(sheet.get()));
        EXPECT_EQ(sheet->depositsFailure()->text(), AppStrings::postMortemDepositsFailed());
        if (!c.failsBeforeOpening)
            test::keepPicture(test::settledPicture(sheet.get()), QStringLiteral("StratavuePostMortem"),
                              QStringLiteral("post-mortem-deposits-failed"));
        EXPECT_FALSE(sheet->logButton()->isEnabled());
        sheet->logFailure();
        EXPECT_TRUE(sheet->isVisible()) << "nothing was logged: the sheet stays";
        // Read from the file through a fresh journal, so an entry written to disk would be seen
        // too.
        EXPECT_TRUE(PrintJournal(fixture.journal->path()).entries().empty());
        EXPECT_FALSE(playback.hasDepositTable());
    }
}
