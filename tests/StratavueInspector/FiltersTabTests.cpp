/*
 * Checks how seven switches map onto the bits of one SegmentFilter, first through the tab's static
 * functions and then by clicking a shown tab. The first test fixes the order of the rows, which
 * the second relies on when it picks switches by index. A click goes out as a complete filter
 * through filterChanged, while setFilter only updates the switches.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "Stratavue/Inspector/FiltersTab.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Inspector/InspectorToggle.h"
#include "Stratavue/Model/AppStrings.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::test;

TEST(FiltersTab, SevenSwitchesOverTheFilterBits)
{
    const auto entries = FiltersTab::entries();
    ASSERT_EQ(entries.size(), 7u);
    // The rows don't follow the order of the bits: travels (16) comes before skirt (8) and the
    // prime tower (64) before the plate (32), so a row's index can't be used to compute its bit.
    const std::int64_t bits[] = {1, 2, 4, 16, 8, 64, 32};
    const QString labels[] = {AppStrings::filterPerimeters(), AppStrings::filterInfill(),
                              AppStrings::filterSupports(),   AppStrings::filterTravels(),
                              AppStrings::filterSkirt(),      AppStrings::filterPrimeTower(),
                              AppStrings::filterPlate()};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].id, std::int64_t(i));
        EXPECT_EQ(entries[i].option, bits[i]);
        EXPECT_EQ(entries[i].label, labels[i]);
        // With the default filter, only travels are off.
        EXPECT_EQ(FiltersTab::isOn(SegmentFilter::defaultFilter(), entries[i].option),
                  entries[i].option != SegmentFilter::travels);
    }

    struct Case {
        const char* name;
        std::int64_t start;
        std::int64_t option;
        bool on;
        std::int64_t expected;
    };
    // The default 111 is 1+2+4+8+32+64, everything but travels. Adding 16 gives 127, and taking 32
    // away from 111 gives 79.
    const Case cases[] = {
        {"travels on", 111, SegmentFilter::travels, true, 127},
        {"travels off again", 127, SegmentFilter::travels, false, 111},
        {"plate off clears bit 32 alone", 111, SegmentFilter::plate, false, 79},
        {"off when already off changes nothing", 111, SegmentFilter::travels, false, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FiltersTab::switched(SegmentFilter(c.start), c.option, c.on), SegmentFilter(c.expected));
    }
}

TEST(FiltersTab, SwitchesWriteTheWholeFilter)
{
    ensureApplication();
    FiltersTab tab(SegmentFilter::defaultFilter());
    tab.show();
    QSignalSpy changed(&tab, &FiltersTab::filterChanged);
    InspectorToggle* travels = tab.toggle(3);
    ASSERT_NE(travels, nullptr);
    EXPECT_FALSE(travels->isOn());

    // A click on the label flips the switch; a second flips it back.
    auto* label = travels->findChild<QLabel*>(QStringLiteral("toggleLabel"));
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<SegmentFilter>(), SegmentFilter(127));
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(tab.filter(), SegmentFilter(111));

    // Row 6 is the plate. This click goes to the switch itself instead of the label, and 111 - 32
    // leaves 79.
    tab.toggle(6)->switchControl()->click();
    EXPECT_EQ(tab.filter(), SegmentFilter(79));

    // A filter set elsewhere shows without echoing back.
    const int before = changed.count();
    // The tab stands at 79, with both travels and plate off, so each of the two switches has to
    // move to match 127.
    tab.setFilter(SegmentFilter(127));
    EXPECT_TRUE(tab.toggle(3)->isOn());
    EXPECT_TRUE(tab.toggle(6)->isOn());
    EXPECT_EQ(changed.count(), before);
}
