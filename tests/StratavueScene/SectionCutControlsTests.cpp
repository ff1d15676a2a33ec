/*
 * Checks that a bar of section-cut controls and the PlayerController it is built on stay in step.
 * The cut is held by the controller as a fraction between 0 and 1, while the bar shows it in
 * millimetres along the chosen axis. The tests therefore push changes from both ends: setting the
 * cut on the controller must move the slider and label, and using the slider, axis picker or side
 * button must change the controller's cut.
 */
#include "Stratavue/Scene/SectionCutControls.h"

#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Scene/SceneStrings.h"

#include "tests/StratavuePlayer/PlayerFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

// Fixed, so that the expected texts with a decimal point do not depend on the locale of the
// machine.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The fixture is declared before the bar because the bar is constructed from its controller;
// destruction runs the other way round, so the bar goes first.
struct CutBar {
    test::PlayerFixture fixture;
    SectionCutControls bar;

    explicit CutBar(PrintJob job) : fixture(std::move(job)), bar(*fixture.controller) { bar.setLocale(english); }
    PlayerController& controller() { return *fixture.controller; }
};

} // namespace

TEST(SectionCutControls, ValueTextHasOneFractionDigitInTheLocale)
{
    EXPECT_EQ(SectionCutControls::valueText(45.0, english), QStringLiteral("45.0 mm"));
    // The second case shows both rules at once: 12.46 is rounded to 12.5, and French writes it
    // with a comma.
    EXPECT_EQ(SectionCutControls::valueText(12.46, QLocale(QLocale::French, QLocale::France)),
              QStringLiteral("12,5 mm"));
}

TEST(SectionCutControls, PositionAlongThePrintsExtent)
{
    CutBar cut(test::boxJob(20.0f, 120.0f));
    // The current cut is read, changed and set back, so that axis, side and the on/off state keep
    // their values.
    SectionCut start = cut.controller().sectionCut();
    // The box runs from 20 to 120 mm along x, so a quarter is 20 + 0.25 * 100 = 45 mm.
    start.fraction = 0.25f;
    cut.controller().setSectionCut(start);
    EXPECT_EQ(cut.bar.valueLabel().text(), QStringLiteral("45.0 mm"));
    EXPECT_EQ(cut.bar.slider().accessibleDescription(), QStringLiteral("45.0 mm"));
    EXPECT_EQ(cut.bar.slider().value(), SectionCutControls::sliderResolution / 4);

    // Dragging to 70 mm stores the middle.
    cut.bar.slider().setValue(SectionCutControls::sliderResolution / 2);
    EXPECT_FLOAT_EQ(cut.controller().sectionCut().fraction, 0.5f);
    EXPECT_EQ(cut.bar.valueLabel().text(), QStringLiteral("70.0 mm"));
    EXPECT_FALSE(cut.controller().isCutEnabled()) << "the bar never switches the cut on";
}

TEST(SectionCutControls, RangesOfFlatAndEmptyPrints)
{
    // lower and upper are the expected cutRange() in the units of the label. For the flat box at
    // 50 mm a quarter of the way is 49.5 + 0.25 = 49.75 mm.
    struct Case {
        const char* name;
        PrintJob job;
        double lower;
        double upper;
    };
    PrintJob flat = test::boxJob(50.0f, 50.0f);
    std::vector<Case> cases;
    cases.push_back({"no extent along x: a millimetre around it", flat, 49.5, 50.5});
    cases.push_back({"no bounds: the fraction itself", PrintJob{}, 0.0, 1.0});
    // Not const, because each job is moved out into its own CutBar; the case must not use it
    // afterwards.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutBar cut(std::move(c.job));
        EXPECT_EQ(cut.controller().cutRange(), (PlayerController::CutRange{c.lower, c.upper}));
        cut.bar.slider().setValue(SectionCutControls::sliderResolution / 4);
        EXPECT_FLOAT_EQ(cut.controller().sectionCut().fraction, 0.25f);
        EXPECT_EQ(cut.bar.valueLabel().text(),
                  SectionCutControls::valueText(c.lower + (c.upper - c.lower) * 0.25, english));
    }
}

TEST(SectionCutControls, AxisAndSide)
{
    CutBar cut(test::boxJob(20.0f, 120.0f));
    cut.controller().setCutEnabled(true);
    SectionCut moved = cut.controller().sectionCut();
    // Away from the middle, so that a fraction reset to 0.5 by clicking the current axis would
    // show.
    moved.fraction = 0.8f;
    cut.controller().setSectionCut(moved);
    ASSERT_EQ(cut.bar.axisPicker().count(), 2);
    EXPECT_EQ(cut.bar.axisPicker().selected(), 0);
    EXPECT_EQ(cut.bar.axisPicker().button(0)->text(), AppStrings::cutAxisX());

    // The axis already chosen changes nothing, the fraction included.
    cut.bar.axisPicker().button(0)->click();
    EXPECT_FLOAT_EQ(cut.controller().sectionCut().fraction, 0.8f);

    // The other axis: the middle of the print along it, on and side kept.
    cut.bar.sideButton().click();
    // The upper side is kept from here on, so the axis change below has a non-default side to
    // preserve.
    ASSERT_FALSE(cut.controller().sectionCut().keepsLowerSide);
    cut.bar.axisPicker().button(1)->click();
    const SectionCut& now = cut.controller().sectionCut();
    EXPECT_EQ(now.axis, SectionCut::Axis::y);
    EXPECT_FLOAT_EQ(now.fraction, 0.5f);
    EXPECT_TRUE(now.isEnabled);
    EXPECT_FALSE(now.keepsLowerSide);
    EXPECT_EQ(cut.bar.axisPicker().selected(), 1);
    EXPECT_EQ(cut.bar.valueLabel().text(), QStringLiteral("5.0 mm"));

    // The side button follows the kept side and flips it.
    EXPECT_TRUE(cut.bar.sideButton().isChecked());
    cut.bar.sideButton().click();
    EXPECT_TRUE(cut.controller().sectionCut().keepsLowerSide);
    EXPECT_FALSE(cut.bar.sideButton().isChecked());
    EXPECT_EQ(cut.bar.sideButton().toolTip(), AppStrings::cutInvertSide());
    EXPECT_EQ(cut.bar.sideButton().accessibleName(), AppStrings::cutInvertSide());
    EXPECT_TRUE(cut.controller().isCutEnabled());
}
