/*
 * Pins the preset table to ten ids in a fixed order, ending with custom; the size is asserted
 * first so that no index runs past the expected ids.
 */
#include "Stratavue/Model/PrinterPreset.h"

#include <gtest/gtest.h>

namespace stratavue {
namespace {

TEST(PrinterPreset, TableHoldsTenRowsInOrder)
{
    const char* ids[] = {"prusa-mk4",      "prusa-core-one", "bambu-a1",    "bambu-a1-mini",   "bambu-p1s",
                         "bambu-x1c",      "creality-ender3", "creality-k1", "creality-k1-max", "custom"};
    const auto& all = PrinterPreset::all();
    ASSERT_EQ(all.size(), 10u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].id, QString::fromLatin1(ids[i]));
    }
}

} // namespace
} // namespace stratavue
