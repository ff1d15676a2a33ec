// The raw texts that settings, window states and the journal store. A stored file outlives the
// build that wrote it, so each text is pinned here, not only checked to read back.
#include "GcodeAnalysis/RiskKind.h"
#include "GcodeCore/FilamentInfo.h"
#include "GcodeCore/SegmentKind.h"
#include "GcodeLive/PrinterConnection.h"
#include "GcodeRender/ColorMode.h"
#include "GcodeRender/LightingPreset.h"
#include "GcodeRender/PlateStyle.h"
#include "Stratavue/Model/JournalEntry.h"
#include "Stratavue/Model/StudioSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace stratavue {
namespace {

// One row for each case and its stored text. The views point at string literals, so they outlive
// the table.
template <typename Enum>
using Rows = std::vector<std::pair<Enum, std::string_view>>;

// Every case written as its text, every text read as its case, and nothing left unpinned.
template <typename Enum, typename All, typename Read>
void expectPinned(const Rows<Enum>& rows, const All& all, Read read)
{
    // Catches a case added to the list of all cases but not to the rows: with four cases and three
    // rows, the loop below would pass without noticing the fourth.
    EXPECT_EQ(rows.size(), std::size(all)) << "a case has no pinned text";
    for (const auto& [value, text] : rows) {
        // Names the row in a failure message, since the same two checks run for each row.
        SCOPED_TRACE(std::string(text));
        // The literal is the reference here. A round trip alone would still pass if a text were
        // renamed in both the writer and the reader, yet files already stored would no longer be
        // understood.
        EXPECT_EQ(toString(value), text);
        // Compared as an optional, so a text the reader does not know fails the check instead of
        // being dereferenced.
        EXPECT_EQ(read(text), std::optional<Enum>(value));
    }
}

TEST(StoredRawValues, LookAndLaunchSettings)
{
    // The enum is named explicitly because it cannot be deduced from a nested braced list.
    expectPinned<PlateStyle>(
        {{PlateStyle::texturedPEI, "texturedPEI"}, {PlateStyle::smoothPEI, "smoothPEI"}, {PlateStyle::glass, "glass"}},
        allPlateStyles, plateStyleFromString);
    expectPinned<LightingPreset>({{LightingPreset::productStudio, "productStudio"},
                                  {LightingPreset::soft, "soft"},
                                  {LightingPreset::dramatic, "dramatic"}},
                                 allLightingPresets, lightingPresetFromString);
    using Launch = StudioSettings::LaunchBehaviour;
    // The list of all cases is spelled out here, so a new launch behaviour has to be added both to
    // this array and to the rows.
    expectPinned<Launch>({{Launch::welcomeWindow, "welcomeWindow"}, {Launch::lastDocument, "lastDocument"}},
                         std::array{Launch::welcomeWindow, Launch::lastDocument}, launchBehaviourFromString);
    using Kind = PrinterConnection::Kind;
    // As above, a new kind of printer belongs in both the rows and the array.
    expectPinned<Kind>({{Kind::moonraker, "moonraker"}, {Kind::prusaLink, "prusaLink"}},
                       std::array{Kind::moonraker, Kind::prusaLink}, printerKindFromString);
    // Near misses are not the stored texts.
    EXPECT_FALSE(plateStyleFromString("Glass").has_value());
    // Differs from the stored text only in the case of one letter: reading is case-sensitive, and
    // an unknown text gives no value rather than a default.
    EXPECT_FALSE(launchBehaviourFromString("lastdocument").has_value());
}

TEST(StoredRawValues, WindowStateAndJournal)
{
    expectPinned<ColorMode>({{ColorMode::filament, "filament"},
                             {ColorMode::movement, "movement"},
                             {ColorMode::speed, "speed"},
                             {ColorMode::layer, "layer"},
                             {ColorMode::risk, "risk"},
                             {ColorMode::tool, "tool"}},
                            allColorModes, colorModeFromString);
    // The text "bridge" is also used by the segment kinds below. The two do not clash, because
    // each enum has its own reader.
    expectPinned<RiskKind>({{RiskKind::overhang, "overhang"},
                            {RiskKind::bridge, "bridge"},
                            {RiskKind::island, "island"},
                            {RiskKind::shortLayerTime, "shortLayerTime"},
                            {RiskKind::thinWall, "thinWall"},
                            {RiskKind::seam, "seam"},
                            {RiskKind::speedSpike, "speedSpike"},
                            {RiskKind::retractionSpike, "retractionSpike"},
                            {RiskKind::longLayer, "longLayer"},
                            {RiskKind::speedDrop, "speedDrop"},
                            {RiskKind::flowSpike, "flowSpike"},
                            {RiskKind::bedAdhesion, "bedAdhesion"}},
                           allRiskKinds, riskKindFromString);
    // Here "unknown" is a stored case like the others: it must read back as SegmentKind::unknown,
    // not as an empty optional.
    expectPinned<SegmentKind>({{SegmentKind::travel, "travel"},
                               {SegmentKind::perimeterOuter, "perimeterOuter"},
                               {SegmentKind::perimeterInner, "perimeterInner"},
                               {SegmentKind::infill, "infill"},
                               {SegmentKind::bridge, "bridge"},
                               {SegmentKind::support, "support"},
                               {SegmentKind::skirt, "skirt"},
                               {SegmentKind::primeTower, "primeTower"},
                               {SegmentKind::unknown, "unknown"}},
                              allSegmentKinds, segmentKindFromString);
    using M = FilamentInfo::Material;
    // These texts are not the enumerator names: nylon is stored as "PA", polycarbonate as "PC" and
    // unknown as "?". Renaming an enumerator is harmless to stored files, but changing its text is
    // not.
    expectPinned<M>({{M::pla, "PLA"},
                     {M::petg, "PETG"},
                     {M::abs, "ABS"},
                     {M::asa, "ASA"},
                     {M::tpu, "TPU"},
                     {M::nylon, "PA"},
                     {M::polycarbonate, "PC"},
                     {M::pva, "PVA"},
                     {M::hips, "HIPS"},
                     {M::unknown, "?"}},
                    allMaterials, materialFromString);
    // Outcomes are compared directly with their texts, in the writing direction only.
    EXPECT_EQ(toString(JournalEntry::Outcome::success), "success");
    EXPECT_EQ(toString(JournalEntry::Outcome::failure), "failure");
}

} // namespace
} // namespace stratavue
