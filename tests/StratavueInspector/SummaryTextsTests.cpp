/*
 * Checks the texts that sum up a print: dimensions, filament, layers, slicer, purge, cost and the
 * rows of the print card. Small builders make jobs with chosen masses or sizes, and tables compare
 * the formatted result with the expected wording in a given locale. The same duration rule is
 * followed from the summary line to the card: a time computed by the reader is withheld until a
 * schedule replaces it, while a slicer's time is shown as it is. The last tests build the card
 * from a controller, where the printer's name and its preset can differ.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "Stratavue/Export/PrintCardContent.h"
#include "Stratavue/Inspector/CostRow.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintSummaryTexts.h"
#include "Stratavue/Player/PlayerController.h"

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::test;

namespace {

// The locales are passed explicitly, so the expected texts do not depend on the machine that runs
// the tests.
const QLocale french(QLocale::French, QLocale::France);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The expected texts contain characters such as `×`, `·` and `€`, so they are decoded as UTF-8.
QString q(const char* text) { return QString::fromUtf8(text); }

PrintJob filamentJob(double length, double massGrams)
{
    // Mass = length × π (d/2)² × density: choose the density that gives the wanted mass.
    PrintJob job;
    job.filamentLength = length;
    job.filament.material = FilamentInfo::Material::pla;
    job.filament.diameter = 1.75;
    const double area = 3.14159265358979323846 * 0.875 * 0.875; // mm²
    // Dividing by 1000 turns mm³ into cm³, so the density is in g/cm³. For 2345.6 mm and 6.5 g the
    // volume is about 5.64 cm³ and the density about 1.15. A length of zero makes the density
    // infinite, so such a job suits only texts that stop at the missing extrusion.
    job.filament.density = massGrams / (length * area / 1000.0);
    return job;
}

PrintJob unknownMaterial(PrintJob job)
{
    // The job was taken by value, so the material is cleared on a copy while length and density
    // stay as they were.
    job.filament.material = FilamentInfo::Material::unknown;
    return job;
}

// A part of that size; the nozzle's centre line lies 0.2 mm inside it.
PrintJob boundedJob(glm::vec3 size)
{
    // For a 20 mm cube the part spans 0 to 20 while the path spans 0.2 to 19.8 in x and y. A text
    // taken from the path would read 19.6 there, which lets a test tell the two boxes apart.
    PrintJob job;
    job.partBounds.expand(glm::vec3(0.0f));
    job.partBounds.expand(size);
    job.bounds.expand(glm::vec3(0.2f, 0.2f, 0.2f));
    job.bounds.expand(size - glm::vec3(0.2f, 0.2f, 0.0f));
    return job;
}

} // namespace

TEST(PrintSummaryTexts, NumbersFollowTheLocale)
{
    struct Case {
        const char* name;
        // Computed while the table is being built; the loop below only compares.
        QString result;
        const char* expected;
    };
    // Whether a number is whole is decided after rounding: 19.96 becomes 20.0 and reads "20",
    // while 180.26 reads "180,3". Lengths in metres follow another rule and keep their digit, so
    // 12000 mm reads "12,0 m". Half a gram goes up, so 6.5 g reads 7 and 6.4 g reads 6.
    const Case cases[] = {
        {"whole dimension", formattedDimension(180.0f, french), "180"},
        {"one fraction digit", formattedDimension(180.26f, french), "180,3"},
        {"whole at one digit", formattedDimension(19.96f, french), "20"},
        {"english point", formattedDimension(180.26f, english), "180.3"},
        {"french bounds", dimensionsText(boundedJob({180.0f, 180.26f, 20.0f}), french), "180 × 180,3 × 20 mm"},
        {"english bounds", dimensionsText(boundedJob({180.0f, 180.26f, 20.0f}), english), "180 × 180.3 × 20 mm"},
        {"the part, not the nozzle's path", dimensionsText(boundedJob({20.0f, 20.0f, 20.0f}), french),
         "20 × 20 × 20 mm"},
        {"a print that deposits nothing", dimensionsText(PrintJob{}, french), "Taille inconnue"},
        {"filament, half gram rounds up", filamentSummaryText(filamentJob(2345.6, 6.5), french), "2,3 m · 7 g PLA"},
        {"filament, below half", filamentSummaryText(filamentJob(2345.6, 6.4), french), "2,3 m · 6 g PLA"},
        {"filament in english", filamentSummaryText(filamentJob(12000.0, 36.0), english), "12.0 m · 36 g PLA"},
        {"twelve metres in french", filamentSummaryText(filamentJob(12000.0, 36.0), french), "12,0 m · 36 g PLA"},
        {"no extrusion", filamentSummaryText(filamentJob(0.0, 3.0), french), "Aucune extrusion"},
        {"unknown material left out", filamentSummaryText(unknownMaterial(filamentJob(2100.0, 6.2)), french),
         "2,1 m · 6 g"},
        {"two decimals", decimalText(0.15, 2, french), "0,15"},
        {"trailing zero dropped", decimalText(0.2, 2, french), "0,2"},
        {"whole", decimalText(10.0, 2, french), "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, q(c.expected));
    }
}

TEST(PrintSummaryTexts, SlicerTitleLayersAndPurge)
{
    PrintJob job;
    EXPECT_EQ(slicerSummaryText(job), AppStrings::summaryNoSlicer());
    job.slicer = SlicerInfo{SlicerInfo::Flavor::prusaSlicer, "PrusaSlicer", std::string("2.8.1")};
    EXPECT_EQ(slicerSummaryText(job), q("PrusaSlicer 2.8.1"));
    // Without a version the name must stand alone, with no trailing space.
    job.slicer->version.reset();
    EXPECT_EQ(slicerSummaryText(job), q("PrusaSlicer"));

    // Only the last extension is removed, so "bracket.final.gcode" keeps its inner dot. A name
    // that is nothing but ".gcode" is kept whole, since removing it would leave an empty title.
    EXPECT_EQ(printTitle("/prints/bracket.final.gcode"), q("bracket.final"));
    EXPECT_EQ(printTitle("/prints/cube"), q("cube"));
    EXPECT_EQ(printTitle("/prints/.gcode"), q(".gcode"));

    // One layer tests the singular. No layer height has been set yet, so the text counts layers;
    // once a height is known further down, it takes the form "150 × 0,2 mm".
    job.layers.resize(1);
    EXPECT_EQ(layersSummaryText(job, french), q("1 couche"));
    EXPECT_TRUE(
        printSummaryLine(job, PrintDuration::of(job, nullptr), french).startsWith(q("PrusaSlicer · 1 couche · ")));
    {
        // A time the reader computed is never shown as the print's: the re-timed one is, once known.
        job.durationSource = PrintJob::DurationSource::computed;
        // These 180 s would read "3 min", so the expected placeholder shows that the reader's own
        // figure was held back.
        job.estimatedDuration = Seconds{180.0};
        EXPECT_TRUE(printSummaryLine(job, PrintDuration::of(job, nullptr), french)
                        .startsWith(q("PrusaSlicer · 1 couche · calcul de la durée… · ")));
        MotionKinematics::Schedule schedule;
        // 678 s is 11.3 minutes and reads "11 min", which cannot be confused with the 3 minutes
        // stored in the job.
        schedule.total = Seconds{678.0};
        EXPECT_TRUE(printSummaryLine(job, PrintDuration::of(job, schedule), french)
                        .startsWith(q("PrusaSlicer · 1 couche · 11 min · ")));
        // With the slicer as source the job's own 180 s wins, even though the same schedule is
        // still passed in.
        job.durationSource = PrintJob::DurationSource::slicer;
        EXPECT_TRUE(printSummaryLine(job, PrintDuration::of(job, schedule), french)
                        .startsWith(q("PrusaSlicer · 1 couche · 3 min · ")));
    }
    EXPECT_FALSE(printSummaryLine(job, PrintDuration::of(job, nullptr), french)
                     .contains(AppStrings::message(ParseWarning::noExtrusion())));
    // A print that deposits almost nothing says so on its line.
    PrintJob depositsNothing = job;
    // The warning that must end the line comes second in the list, so the line has to look through
    // the warnings and not just take the first. They are set on a copy, which leaves `job` without
    // warnings for the checks that follow.
    depositsNothing.warnings = {ParseWarning::noFeedrateDeclared(), ParseWarning::noExtrusion()};
    EXPECT_TRUE(printSummaryLine(depositsNothing, PrintDuration::of(depositsNothing, nullptr), french)
                    .endsWith(q(" · ") + AppStrings::message(ParseWarning::noExtrusion())));
    job.layers.resize(150);
    EXPECT_EQ(layersSummaryText(job, french), q("150 couches"));
    job.layerHeight = 0.2;
    EXPECT_EQ(layersSummaryText(job, french), q("150 × 0,2 mm"));
    job.layerHeight = 0.15;
    EXPECT_EQ(layersSummaryText(job, french), q("150 × 0,15 mm"));
    EXPECT_EQ(layersSummaryText(job, english), q("150 × 0.15 mm"));

    struct Case {
        const char* name;
        double filament;
        double purge;
        const char* expected;
    };
    // 300 mm of purge against 6000 mm of filament gives 5 %. With no filament there is nothing to
    // divide by, and the share must read 0 %.
    const Case cases[] = {
        {"five per cent", 6000.0, 300.0, "%1 g · 5 %"},
        {"no filament gives no share", 0.0, 300.0, "%1 g · 0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A length of 1 replaces zero while the density is worked out, which keeps it finite. The
        // real length is put back on the next line, so the purge still has a mass to show.
        PrintJob purged = filamentJob(c.filament > 0 ? c.filament : 1.0, 10.0);
        purged.filamentLength = c.filament;
        purged.purgeFilamentLength = c.purge;
        // The grams are filled in from the job's own purge mass, so the table fixes only the
        // layout and the share.
        EXPECT_EQ(purgeSummaryText(purged, french), q(c.expected).arg(roundedWhole(purged.purgeMass())));
    }
}

TEST(PrintSummaryTexts, MoneyInTheChosenCurrencyWhateverTheLocale)
{
    const PrintCost cost{1.5, 0.25};
    struct Case {
        const char* name;
        QLocale locale;
        const char* currency;
    };
    // Every locale here expects the euro sign, the American and Swiss ones included. The locale
    // decides how the number is written, not which currency is shown.
    const Case cases[] = {
        {"euro locale", french, "€"},
        {"swiss locale, nothing converted", QLocale(QLocale::German, QLocale::Switzerland), "€"},
        {"a locale without currency", QLocale::c(), "€"},
        {"american locale", english, "€"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CostRow::Texts texts = CostRow::texts(cost, c.locale);
        EXPECT_TRUE(texts.total.contains(q(c.currency))) << texts.total.toStdString();
        // 1.75 is the sum of 1.5 and 0.25. Formatting it with the case's locale gives the
        // separator to look for, a comma in French and a point in English.
        EXPECT_TRUE(texts.total.contains(c.locale.toString(1.75, 'f', 2))) << texts.total.toStdString();
        EXPECT_TRUE(texts.caption.contains(c.locale.toString(1.5, 'f', 2))) << texts.caption.toStdString();
        EXPECT_TRUE(texts.caption.contains(c.locale.toString(0.25, 'f', 2))) << texts.caption.toStdString();
        // The earlier checks look for fragments; this one fixes the whole caption, built from each
        // part as `money` writes it.
        EXPECT_EQ(texts.caption,
                  AppStrings::costBreakdown(AppStrings::money(1.5, c.locale), AppStrings::money(0.25, c.locale)));
    }
    // An energy part of zero still shows.
    const CostRow::Texts free = CostRow::texts(PrintCost{2.0, 0.0}, french);
    EXPECT_TRUE(free.caption.contains(french.toString(0.0, 'f', 2))) << free.caption.toStdString();
}

// The total is the sum of the parts as they read: 0,08 € and 0,01 € make 0,09 €, not the 0,10 €
// that the unrounded 0.098 would show.
TEST(CostRow, TheTotalAgreesWithThePartsAsShown)
{
    struct Case {
        const char* name;
        PrintCost cost;
        QLocale locale;
        double total;
    };
    // Each part is rounded to cents before adding. 0.106 and 0.016 become 0.11 and 0.02, so the
    // total is 0.13, where the raw sum 0.122 would give 0.12. Likewise 2.004 and 0.004 give 2.00,
    // not the 2.01 of their raw sum.
    const Case cases[] = {
        {"both parts round down", PrintCost{0.084, 0.014}, french, 0.09},
        {"both parts round up", PrintCost{0.106, 0.016}, french, 0.13},
        {"already in cents", PrintCost{1.5, 0.25}, french, 1.75},
        {"dollars", PrintCost{0.084, 0.014}, english, 0.09},
        {"a locale without currency", PrintCost{2.004, 0.004}, QLocale::c(), 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CostRow::Texts texts = CostRow::texts(c.cost, c.locale);
        EXPECT_EQ(texts.total, AppStrings::money(c.total, c.locale));
        // Compared with gtest's small floating-point tolerance, because amounts in cents have no
        // exact binary form.
        EXPECT_DOUBLE_EQ(CostRow::shownTotal(c.cost, c.locale), CostRow::shownAmount(c.cost.filament, c.locale) +
                                                                    CostRow::shownAmount(c.cost.energy, c.locale));
        // The caption receives the unrounded parts and leaves the rounding to `money`, so a reader
        // who adds the two printed amounts must arrive at the total.
        EXPECT_EQ(texts.caption, AppStrings::costBreakdown(AppStrings::money(c.cost.filament, c.locale),
                                                           AppStrings::money(c.cost.energy, c.locale)));
    }
}

TEST(PrintCard, RowsFromAFile)
{
    // Three layers and 3600 + 300 = 3900 s, which the card must show as "3 couches" and "1 h 05".
    auto job = std::make_shared<PrintJob>(*evenJob(3, 2, 3600.0 + 5 * 60));
    job->source = "/prints/bracket.final.gcode";
    job->slicer = SlicerInfo{SlicerInfo::Flavor::orcaSlicer, "OrcaSlicer", std::string("2.1")};

    struct Case {
        const char* name;
        std::optional<std::string> model;
        std::optional<QString> printerName;
        std::optional<PrintCost> cost;
        std::vector<QString> labels;
        // Empty means that the value of the last row is not checked; the list of labels already
        // shows that there is no printer row.
        std::optional<QString> printer;
    };
    // These four rows come first on every card and in this order. The checks on `statistics[0]`
    // and `statistics[1]` rely on it.
    const std::vector<QString> fixed{AppStrings::summaryDuration(), AppStrings::summaryLayers(),
                                     AppStrings::summaryFilament(), AppStrings::summaryDimensions()};
    // Appends the optional labels in the order given, which also fixes their place on the card:
    // the cost stands before the printer.
    auto with = [&](std::initializer_list<QString> extra) {
        std::vector<QString> labels = fixed;
        labels.insert(labels.end(), extra);
        return labels;
    };
    // A recognised model is replaced by its preset's name, but one that merely resembles another
    // printer keeps its own, because naming the preset would put a wrong printer on the card. A
    // name passed by the caller serves when the file has none.
    const Case cases[] = {
        {"a recognised model names its preset", std::string("Original Prusa MK4S"), std::nullopt, std::nullopt,
         with({AppStrings::studioPrinter()}), q("Prusa MK4 / MK4S")},
        {"an unknown model is shown as written", std::string("Bespoke 3000"), std::nullopt, std::nullopt,
         with({AppStrings::studioPrinter()}), q("Bespoke 3000")},
        {"a model recognised only as another printer's kin is shown as written", std::string("MK3S"), std::nullopt,
         std::nullopt, with({AppStrings::studioPrinter()}), q("MK3S")},
        {"no model, no printer row", std::nullopt, std::nullopt, std::nullopt, fixed, std::nullopt},
        {"a given name and a cost", std::nullopt, q("Voron 2.4"), PrintCost{1.0, 0.5},
         with({AppStrings::summaryCost(), AppStrings::studioPrinter()}), q("Voron 2.4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same job is used for every case. Assigning the model each time, even when it is
        // empty, keeps one case from leaking into the next.
        job->printerModel = c.model;
        const PrintDuration duration{.source = PrintDuration::Source::computed, .total = Seconds{3900.0}};
        const PrintCard card = makePrintCard(*job, duration, c.printerName, c.cost, french);
        EXPECT_EQ(card.title, q("bracket.final"));
        EXPECT_EQ(card.subtitle, q("OrcaSlicer 2.1"));
        EXPECT_FALSE(card.footer.isEmpty());
        std::vector<QString> labels;
        for (const auto& statistic : card.statistics) {
            labels.push_back(statistic.label);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(card.statistics[0].value, q("1 h 05"));
        EXPECT_EQ(card.statistics[1].value, q("3 couches"));
        if (c.printer) {
            EXPECT_EQ(card.statistics.back().value, *c.printer);
        }
    }
}

// The card shows the duration it is given, never the reader's clock: a card of a computed time
// made before the re-timing says that it is being computed.
TEST(PrintCard, ShowsTheDurationToShow)
{
    // The 180 s given here would read "3 min"; neither of the two cards below may show it.
    auto job = std::make_shared<PrintJob>(*evenJob(3, 2, 180.0));
    job->durationSource = PrintJob::DurationSource::computed;
    EXPECT_EQ(
        makePrintCard(*job, PrintDuration::of(*job, nullptr), std::nullopt, std::nullopt, french).statistics[0].value,
        q("calcul de la durée…"));
    MotionKinematics::Schedule schedule;
    schedule.total = Seconds{678.0};
    EXPECT_EQ(
        makePrintCard(*job, PrintDuration::of(*job, schedule), std::nullopt, std::nullopt, french).statistics[0].value,
        q("11 min"));
}

TEST(PrintCard, FromADocumentHasItsPrinterAndCost)
{
    ensureApplication();
    TestSettings settings;
    RecordingScene scene;
    PlayerController controller(evenJob(4, 2, 600.0), scene, settings.settings);
    const PrintCard card = makePrintCard(controller, french);
    // Four fixed rows plus the printer make five. The lower bound leaves room for a cost row, and
    // stops the test before `back()` could be called on an empty list.
    ASSERT_GE(card.statistics.size(), 5u);
    EXPECT_EQ(card.statistics.back().label, AppStrings::studioPrinter());
    EXPECT_EQ(card.statistics.back().value, controller.printer().name);
}

TEST(PrintCard, FromADocumentNamesTheFilesModelTheBedComesFromThePreset)
{
    ensureApplication();
    TestSettings settings;
    RecordingScene scene;
    auto job = std::make_shared<PrintJob>(*evenJob(4, 2, 600.0));
    // Set before the controller is created, so that the printer is chosen with the model already
    // known.
    job->printerModel = "MK3S";
    PlayerController controller(job, scene, settings.settings);
    EXPECT_EQ(controller.printer().id, q("prusa-mk4")) << "the preset still gives bed and acceleration";
    // The two accessors part here: `printer()` gives the preset used for bed and acceleration,
    // while `printerName()` gives the model as the file writes it. The card must take the second.
    EXPECT_EQ(controller.printerName(), q("MK3S"));
    EXPECT_EQ(makePrintCard(controller, french).statistics.back().value, q("MK3S"));
}
