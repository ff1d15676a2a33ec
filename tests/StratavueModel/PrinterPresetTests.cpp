/*
 * Pins down how a print file gets its printer: the preset table itself, lookup by id, detection
 * from a model string, and the final choice made from a whole PrintJob. The groups build on each
 * other, as the later ones expect ids, bed sizes and accelerations that the first one fixes. Most
 * tests are tables of rows run in a loop, with SCOPED_TRACE naming the row that failed. The last
 * group parses fixture files, so there the parser's output and the preset choice are checked
 * together.
 */
#include "Stratavue/Model/PrinterPreset.h"

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJob.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace stratavue {
namespace {

// Decodes as UTF-8 because one expected name, "Personnalisé", is not plain ASCII.
QString q(const char* text) { return QString::fromUtf8(text); }

// Row i is compared with preset i, so the order of the table is fixed here along with its content.
// A preset that is added, moved or resized needs the same change in these rows.
TEST(PrinterPreset, TableHoldsTheTenPresetsWithAllTheirFields)
{
    struct Row {
        const char* id;
        const char* name;
        float x;
        float y;
        double acceleration;
        QStringList identifiers;
    };
    const std::vector<Row> rows{
        {"prusa-mk4", "Prusa MK4 / MK4S", 250, 210, 4000, {q("MK4"), q("MK4S"), q("MK3")}},
        {"prusa-core-one", "Prusa Core One", 250, 220, 4000, {q("CORE ONE"), q("COREONE")}},
        {"bambu-a1", "Bambu Lab A1", 256, 256, 6000, {q("A1")}},
        {"bambu-a1-mini", "Bambu Lab A1 mini", 180, 180, 6000, {q("A1 MINI"), q("A1MINI"), q("A1M")}},
        {"bambu-p1s", "Bambu Lab P1S / P1P", 256, 256, 6000, {q("P1S"), q("P1P")}},
        {"bambu-x1c", "Bambu Lab X1C", 256, 256, 6000, {q("X1C"), q("X1 CARBON")}},
        {"creality-ender3", "Creality Ender 3", 220, 220, 500, {q("ENDER-3"), q("ENDER 3")}},
        {"creality-k1", "Creality K1", 220, 220, 8000, {q("K1")}},
        {"creality-k1-max", "Creality K1 Max", 300, 300, 8000, {q("K1 MAX"), q("K1MAX")}},
        {"custom", "Personnalisé", 250, 210, 2500, {}},
    };
    const auto& all = PrinterPreset::all();
    // Must be an ASSERT: the loop indexes the preset table up to rows.size(), and a shorter table
    // would be read past its end.
    ASSERT_EQ(all.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(all[i].id, q(rows[i].id));
        EXPECT_EQ(all[i].name, q(rows[i].name));
        EXPECT_EQ(all[i].bed.x, rows[i].x);
        EXPECT_EQ(all[i].bed.y, rows[i].y);
        EXPECT_EQ(all[i].acceleration, rows[i].acceleration);
        EXPECT_EQ(all[i].identifiers, rows[i].identifiers);
    }
    // The fallback is tied to the first position, which is why unknown ids in the next test expect
    // "prusa-mk4".
    EXPECT_EQ(PrinterPreset::fallback(), all.front());
}

// Ids match exactly, case included: "Bambu-P1S" misses "bambu-p1s" and gets the first row. The
// lookup still returns a preset for an unknown or empty id, so a caller cannot tell a miss from a
// real match by the result alone.
TEST(PrinterPreset, LookupByIdFallsBackToTheFirstRow)
{
    struct Case {
        const char* name;
        QString id;
        const char* expected;
    };
    const Case cases[]{
        {"known", q("bambu-p1s"), "bambu-p1s"},      {"custom row", q("custom"), "custom"},
        {"unknown", q("voron-2.4"), "prusa-mk4"},    {"empty", QString(), "prusa-mk4"},
        {"wrong case", q("Bambu-P1S"), "prusa-mk4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrinterPreset::preset(c.id).id, q(c.expected));
    }
}

// Several presets can match one model string, and the longest matching fragment decides, not the
// table order. "Bambu Lab A1 mini" contains "A1" (2 characters) and "A1 MINI" (7), so the mini
// wins although the A1 stands before it in the table. "Creality K1C" contains just "K1" and so
// gets the K1. Case is ignored here, unlike in the lookup by id.
TEST(PrinterPreset, DetectionPrefersTheLongestFragment)
{
    struct Case {
        const char* name;
        std::optional<QString> model;
        const char* expected; // nullptr: no preset
    };
    const Case cases[]{
        {"absent", std::nullopt, nullptr},
        {"empty", QString(), nullptr},
        {"MK4S", q("Original Prusa MK4S"), "prusa-mk4"},
        {"MK3S", q("Original Prusa i3 MK3S"), "prusa-mk4"},
        {"A1 mini", q("Bambu Lab A1 mini"), "bambu-a1-mini"},
        {"A1 alone", q("Bambu Lab A1"), "bambu-a1"},
        {"K1 Max", q("Creality K1 Max"), "creality-k1-max"},
        {"K1C", q("Creality K1C"), "creality-k1"},
        {"lower case", q("bambu lab x1 carbon"), "bambu-x1c"},
        {"Ender-3 V3", q("Creality Ender-3 V3"), "creality-ender3"},
        {"Core One", q("Prusa CORE One"), "prusa-core-one"},
        {"unknown printer", q("Voron 2.4 350"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = PrinterPreset::detect(c.model);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found.has_value());
        } else {
            // Stops the test before the empty optional would be dereferenced below.
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->id, q(c.expected));
        }
    }
}

// The trimmed model is shown unless the preset's own name already covers it. "Original Prusa MK4S"
// is not part of "Prusa MK4 / MK4S", but both contain the fragment "MK4S", so the preset's name is
// used. "MK3S" belongs to the same preset through "MK3", which that name lacks, so the file keeps
// "MK3S". A model of blanks counts as none.
TEST(PrinterPreset, AFileIsNamedByItsModelUnlessThePresetNamesIt)
{
    struct Case {
        const char* name;
        const char* preset;
        std::optional<QString> model;
        const char* shown;
    };
    const Case cases[]{
        {"no model", "prusa-mk4", std::nullopt, "Prusa MK4 / MK4S"},
        {"empty model", "prusa-mk4", q("  "), "Prusa MK4 / MK4S"},
        {"the preset's fragment in both", "prusa-mk4", q("Original Prusa MK4S"), "Prusa MK4 / MK4S"},
        {"contained in the name", "prusa-mk4", q("mk4s"), "Prusa MK4 / MK4S"},
        {"recognised, but another model", "prusa-mk4", q("MK3S"), "MK3S"},
        {"the fallback for an unknown model", "prusa-mk4", q("MINI"), "MINI"},
        {"a preset chosen for another printer", "creality-k1", q("Voron 2.4 350 "), "Voron 2.4 350"},
        {"a fragment of the name in lower case", "creality-k1-max", q("creality k1 max"), "Creality K1 Max"},
        {"the custom preset names nothing", "custom", q("Bespoke 3000"), "Bespoke 3000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrinterPreset::preset(q(c.preset)).nameFor(c.model), q(c.shown));
    }
}

// Equal presets must have equal hashes, or hashed containers would lose them. After the change
// just inequality is checked, since unequal values may share a hash.
TEST(PrinterPreset, EqualityAndHashCoverEveryField)
{
    const PrinterPreset a = PrinterPreset::preset(q("bambu-a1"));
    PrinterPreset b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PrinterPreset>{}(a), std::hash<PrinterPreset>{}(b));
    b.identifiers.append(q("A1X"));
    EXPECT_NE(a, b);
}

} // namespace
} // namespace stratavue

namespace stratavue {
namespace {

// Name and bed are weighed together. A recognised model keeps its preset while the declared bed
// agrees with it; "Creality Ender-3 Max" matches "ENDER-3", but 300 x 320 is not 220 x 220, so it
// becomes "custom" with the declared size and its own name. An unknown model with a bed becomes
// "custom" too, and without a bed there is no preset. Aliases are searched as well: "Creality@K1"
// yields the K1 where the model string says nothing useful.
TEST(PrinterPreset, AFileHasOnePrinterEverywhere)
{
    struct Case {
        const char* name;
        std::optional<std::string> model;
        std::vector<std::string> aliases;
        std::optional<BedArea> bed;
        const char* preset; // nullptr: none
        glm::vec2 plate;
        const char* shown;
    };
    // Also the size of the A1 mini's bed, yet the rows using it expect "custom": a bed size alone
    // never picks a named preset here.
    const BedArea mini{{0, 0}, {180, 180}};
    const Case cases[]{
        {"a Prusa MINI is no MK4", "MINI", {"Original Prusa MINI & MINI+"}, mini, "custom", {180, 180}, "MINI"},
        {"Orca's K1C, through its settings name",
         "Generic Klipper Printer",
         {"Creality@K1"},
         BedArea{{0, 0}, {220, 220}},
         "creality-k1",
         {220, 220},
         "Creality K1"},
        {"Cura's machine name", "Creality K1 Max", {}, std::nullopt, "creality-k1-max", {300, 300}, "Creality K1 Max"},
        {"the MK4's bed with its purge strip",
         "MK4S",
         {},
         BedArea{{0, -4}, {250, 210}},
         "prusa-mk4",
         {250, 210},
         "Prusa MK4 / MK4S"},
        {"a preset named but another bed declared",
         "Creality Ender-3 Max",
         {},
         BedArea{{0, 0}, {300, 320}},
         "custom",
         {300, 320},
         "Creality Ender-3 Max"},
        {"an unknown printer without a bed", "Voron 2.4 350", {}, std::nullopt, nullptr, {0, 0}, ""},
        {"a bed alone", std::nullopt, {}, mini, "custom", {180, 180}, "Personnalisé"},
        {"nothing declared", std::nullopt, {}, std::nullopt, nullptr, {0, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh job for each row, so no field set by one row reaches the next.
        PrintJob job;
        job.printerModel = c.model;
        job.printerAliases = c.aliases;
        job.declaredBed = c.bed;
        const auto found = PrinterPreset::forFile(job);
        // Compares presence both ways, so a preset found where none is expected fails as well.
        ASSERT_EQ(found.has_value(), c.preset != nullptr);
        if (found) {
            EXPECT_EQ(found->id, q(c.preset));
            EXPECT_EQ(found->bed, c.plate);
            EXPECT_EQ(found->nameFor(job), q(c.shown));
        }
    }
}

// With a usual printer given, the result is always a preset, not an optional. The usual one is
// kept when the file declares nothing, or names no printer and declares a bed of the same size. A
// printer that is named but unknown does not get it even on a matching bed: "MINI" on 180 x 180
// becomes "custom", not the A1 mini.
TEST(PrinterPreset, TheUsualPrinterStaysForAFileThatNamesNone)
{
    struct Case {
        const char* name;
        std::optional<std::string> model;
        std::optional<BedArea> bed;
        const char* usual;
        const char* expected;
        glm::vec2 plate;
    };
    // The Ender 3 and the K1 share this size, so a bare bed cannot tell them apart; the usual
    // printer settles it in the first row.
    const BedArea ender{{0, 0}, {220, 220}};
    const Case cases[]{
        {"no printer named, the usual printer's bed",
         std::nullopt,
         ender,
         "creality-ender3",
         "creality-ender3",
         {220, 220}},
        {"no printer named, another bed", std::nullopt, ender, "prusa-mk4", "custom", {220, 220}},
        {"an unknown printer on the usual printer's bed",
         "MINI",
         BedArea{{0, 0}, {180, 180}},
         "bambu-a1-mini",
         "custom",
         {180, 180}},
        {"a known printer wins", "Creality K1 Max", std::nullopt, "prusa-mk4", "creality-k1-max", {300, 300}},
        {"nothing declared", std::nullopt, std::nullopt, "creality-k1", "creality-k1", {220, 220}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJob job;
        job.printerModel = c.model;
        job.declaredBed = c.bed;
        const PrinterPreset chosen = PrinterPreset::forFile(job, PrinterPreset::preset(q(c.usual)));
        EXPECT_EQ(chosen.id, q(c.expected));
        EXPECT_EQ(chosen.bed, c.plate);
    }
}

// Runs the same choice on parsed files, where model, aliases and bed come from the G-code. The
// MINI file shows that "custom" takes its plate from the file but keeps the table's acceleration
// of 2500.
TEST(PrinterPreset, TheRealFilesChooseTheirPrinters)
{
    struct Case {
        const char* file;
        const char* preset; // nullptr: none, the settings' default then
        glm::vec2 plate;
        double acceleration; // mm/s², what the planner is given
        const char* shown;
    };
    // In the row without a preset, the plate, acceleration and name are fillers that are not
    // compared.
    const Case cases[]{
        {"real/mini_cube_prusaslicer2.6.0_mini.gcode", "custom", {180, 180}, 2500, "MINI"},
        {"real/mini_cube_prusaslicer2.8.1_mk4s.gcode", "prusa-mk4", {250, 210}, 4000, "Prusa MK4 / MK4S"},
        {"real-klipper/cura-5.9-klipper.gcode", "creality-k1-max", {300, 300}, 8000, "Creality K1 Max"},
        {"real-klipper/creality-print-5.1-klipper.gcode", "creality-k1-max", {300, 300}, 8000, "Creality K1 Max"},
        {"cube-prusaslicer-0.2mm.gcode", "prusa-mk4", {250, 210}, 4000, "MK3S"},
        {"cube-cura-0.2mm.gcode", nullptr, {0, 0}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PrintJob job = GcodeParser().parseSynchronously(test::fixturePath(c.file), {});
        const auto found = PrinterPreset::forFile(job);
        ASSERT_EQ(found.has_value(), c.preset != nullptr);
        if (found) {
            EXPECT_EQ(found->id, q(c.preset));
            EXPECT_EQ(found->bed, c.plate);
            EXPECT_EQ(found->acceleration, c.acceleration);
            EXPECT_EQ(found->nameFor(job), q(c.shown));
        }
    }
}

} // namespace
} // namespace stratavue
