/*
 * Checks what a newly built document view model reports before any load: the loading phase, no job
 * and zero counts.
 */
#include "RecordingScene.h"
#include "ScriptedAnalysisRepository.h"

#include "Stratavue/Documents/DocumentViewModel.h"

#include <gtest/gtest.h>

namespace stratavue {
namespace {

TEST(DocumentViewModel, StartsLoadingWithNothing)
{
    auto scene = std::make_unique<test::RecordingScene>();
    // Nothing starts a load here, so the values below are those the constructor leaves.
    DocumentViewModel model(std::move(scene));
    EXPECT_EQ(model.phase(), DocumentViewModel::Phase::loading());
    EXPECT_FALSE(model.header());
    EXPECT_EQ(model.job(), nullptr);
    EXPECT_FALSE(model.readFraction());
    EXPECT_EQ(model.segmentCount(), 0);
    EXPECT_EQ(model.layerCount(), 0);
    EXPECT_FALSE(model.format());
}

} // namespace
} // namespace stratavue
