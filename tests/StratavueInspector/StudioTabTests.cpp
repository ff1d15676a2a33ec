/*
 * Tests the studio tab through its widgets, with a real controller and a scene that keeps the
 * calls it receives. Every test builds a `Studio`, which joins settings, scene, controller and
 * tab, waits for the first timing and then empties the recorded calls. From there a test either
 * acts on a widget and checks the controller and scene, or changes the controller and checks the
 * widgets. The cases cover printer changes, the overflow notice, backdrop colours, a bed declared
 * by the file, and the rule that edits in the tab leave the stored defaults alone.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "GcodeRender/StudioStyle.h"
#include "Stratavue/Inspector/BackdropSwatches.h"
#include "Stratavue/Inspector/ColorWell.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Inspector/InspectorToggle.h"
#include "Stratavue/Inspector/OverflowNotice.h"
#include "Stratavue/Inspector/StudioTab.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlayerController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::test;

namespace {

// A print of the given width and depth on one layer.
std::shared_ptr<const PrintJob> printOfSize(float width, float depth, std::optional<std::string> model = {})
{
    // Both segments start at the origin, one running along x and the other turned along y by
    // setting its end, so together they span exactly width by depth.
    Segment along = segment(0.0f, width, 0.2f);
    Segment across = segment(0.0f, 0.0f, 0.2f);
    across.to.y = depth;
    // The job is copied into a new, still mutable one because the model must be set before the job
    // is shared as const.
    auto job = std::make_shared<PrintJob>(*makeJob({{0.0, 0.2, {along, across}}}, 60.0));
    job->printerModel = std::move(model);
    return job;
}

// Member order matters: the tab is destroyed first, then the controller it was built on, and only
// then the scene and settings handed to that controller.
struct Studio {
    TestSettings settings;
    RecordingScene scene;
    std::unique_ptr<PlayerController> controller;
    std::unique_ptr<StudioTab> tab;

    // The wait uses EXPECT because gtest's fatal assertions return from the enclosing function,
    // which a constructor does not allow.
    explicit Studio(std::shared_ptr<const PrintJob> job)
    {
        ensureApplication();
        controller = std::make_unique<PlayerController>(std::move(job), scene, settings.settings);
        // The first re-timing ends before the test watches the next ones.
        EXPECT_TRUE(waitUntil([this] { return controller->kinematics().has_value(); }));
        tab = std::make_unique<StudioTab>(*controller);
        // Qt reports a child widget as visible only while its ancestors are shown, so the
        // `isVisible()` checks on the notice and its button need the tab on screen.
        tab->show();
        // Drops the calls made during construction, so that exact comparisons in the tests see
        // only what the test itself caused.
        scene.calls.clear();
    }

    // Acts as a user choosing a row. Changing the index from code does not make Qt emit
    // `activated`, so the signal is sent by hand. An unknown id fails here, but the assertion
    // leaves only this helper and the calling test goes on.
    void pickPrinter(const QString& id)
    {
        const int index = tab->printerPicker()->findData(id);
        ASSERT_GE(index, 0) << id.toStdString();
        tab->printerPicker()->setCurrentIndex(index);
        emit tab->printerPicker()->activated(index);
    }
};

// Gives an empty array when the file cannot be opened, the same as for an empty file, so callers
// must check that they really read something.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(StudioTab, PrinterChangeRebuildsThePlateAndRetimesOnlyForAnotherAcceleration)
{
    struct Case {
        const char* name;
        QString from;
        QString to;
        // An empty list means the scene must receive no plate at all. Moving from one 256 mm bed
        // to another still hands the plate over once; only choosing the preset already in use
        // sends nothing.
        std::vector<glm::vec2> plates; // sizes handed to the scene
        bool retimed;
        bool notified;
    };
    const Case cases[] = {
        {"same acceleration, deeper bed",
         QStringLiteral("prusa-mk4"),
         QStringLiteral("prusa-core-one"),
         {{250.0f, 220.0f}},
         false,
         true},
        {"another acceleration",
         QStringLiteral("creality-ender3"),
         QStringLiteral("creality-k1"),
         {{220.0f, 220.0f}},
         true,
         true},
        {"same bed, same acceleration",
         QStringLiteral("bambu-a1"),
         QStringLiteral("bambu-x1c"),
         {{256.0f, 256.0f}},
         false,
         true},
        {"the preset in use", QStringLiteral("prusa-mk4"), QStringLiteral("prusa-mk4"), {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Studio studio(printOfSize(100.0f, 100.0f));
        // Selecting the starting printer can itself send a plate and start a timing. The wait and
        // the clearing below, and the spies created after them, keep that out of the results.
        studio.controller->selectPrinter(PrinterPreset::preset(c.from));
        ASSERT_TRUE(waitUntil([&] { return studio.controller->kinematics().has_value(); }));
        studio.scene.calls.clear();
        QSignalSpy retimings(studio.controller.get(), &PlayerController::kinematicsChanged);
        QSignalSpy printers(studio.controller.get(), &PlayerController::printerChanged);

        studio.pickPrinter(c.to);
        EXPECT_EQ(studio.controller->printer().id, c.to);
        EXPECT_EQ(studio.scene.callsOf<glm::vec2>(), c.plates);
        // Nothing waits between the pick and this check, so the signal must already have been
        // emitted when the selection returns. Only its presence is compared, not the number of
        // emissions.
        EXPECT_EQ(retimings.count() > 0, c.retimed);
        EXPECT_EQ(printers.count() > 0, c.notified);
        // The settings' default printer is not touched.
        EXPECT_EQ(studio.settings.settings.defaultPrinterID(), QStringLiteral("prusa-mk4"));
    }
}

TEST(StudioTab, OverflowNoticeAndItsOffer)
{
    struct Case {
        const char* name;
        float width;
        std::optional<std::string> model;
        bool notice;
        bool offer;
    };
    // The chosen bed is 250 mm wide. A part of 250.5 mm passes and one of 251 mm does not, so the
    // tolerance lies between those two.
    const Case cases[] = {
        {"half a millimetre over fits", 250.5f, std::nullopt, false, false},
        {"one millimetre over is flagged, nothing to offer", 251.0f, std::nullopt, true, false},
        {"the file's printer is already chosen", 251.0f, std::string("Prusa MK4"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Studio studio(printOfSize(c.width, 100.0f, c.model));
        // Guards the table's assumption: a file without a model and a file naming the MK4 must
        // both start on this preset, or the widths would be measured against another bed.
        ASSERT_EQ(studio.controller->printer().id, QStringLiteral("prusa-mk4"));
        EXPECT_EQ(studio.tab->overflowNotice()->isVisible(), c.notice);
        EXPECT_EQ(studio.tab->overflowNotice()->adoptButton()->isVisible(), c.offer);
    }

    // The file names a printer with a large enough bed, but another is chosen: adopting it
    // removes the notice; the acceleration differs, so the print is re-timed.
    Studio studio(printOfSize(251.0f, 100.0f, std::string("Creality K1 Max")));
    // The file's own printer is selected at the start, so the smaller bed has to be picked before
    // there is anything to adopt.
    studio.pickPrinter(QStringLiteral("prusa-mk4"));
    ASSERT_TRUE(studio.tab->overflowNotice()->isVisible());
    QPushButton* adopt = studio.tab->overflowNotice()->adoptButton();
    ASSERT_TRUE(adopt->isVisible());
    EXPECT_EQ(adopt->text(), AppStrings::plateUseDetected(studio.controller->detectedPrinter()->name));
    QSignalSpy retimings(studio.controller.get(), &PlayerController::kinematicsChanged);
    // `click()` runs the connected slots before returning, which is why the printer, the signal
    // count and the notice can be checked straight away.
    adopt->click();
    EXPECT_EQ(studio.controller->printer(), *studio.controller->detectedPrinter());
    EXPECT_GT(retimings.count(), 0);
    EXPECT_FALSE(studio.tab->overflowNotice()->isVisible());
}

TEST(StudioTab, SwatchesFollowTheBackdrop)
{
    Studio studio(printOfSize(50.0f, 50.0f));
    BackdropSwatches* swatches = studio.tab->swatches();
    // A new document starts on the first swatch.
    EXPECT_EQ(BackdropSwatches::selectedIndex(studio.controller->studio().backdrop), 0);
    EXPECT_TRUE(swatches->swatch(0)->isChecked());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(swatches->swatch(i)->accessibleName(), BackdropSwatches::name(i));
    }
    // Index 6, one past the last swatch, names the free colour choice instead of a fixed colour.
    EXPECT_EQ(BackdropSwatches::name(6), AppStrings::studioBackdropColor());

    // A colour from the well that matches no swatch: no ring.
    studio.tab->backdropWell()->setColor(QColor(10, 200, 10));
    emit studio.tab->backdropWell()->colorChosen(QColor(10, 200, 10));
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(swatches->swatch(i)->isChecked()) << i;
    }
    EXPECT_EQ(studio.controller->studio().backdrop, RenderColor::fromBytes(10, 200, 10));

    // Ecru: selected, and the scene's backdrop is 232, 227, 217.
    swatches->swatch(4)->click();
    EXPECT_TRUE(swatches->swatch(4)->isChecked());
    EXPECT_FALSE(swatches->swatch(0)->isChecked());
    // The list also holds styles sent earlier in this test, so the last entry is the one that
    // belongs to the click.
    const auto styles = studio.scene.callsOf<StudioStyle>();
    ASSERT_FALSE(styles.empty());
    EXPECT_EQ(styles.back().backdrop, RenderColor::fromBytes(232, 227, 217));
}

TEST(StudioTab, ChoicesReachTheSceneAndNeverTheSettings)
{
    Studio studio(printOfSize(50.0f, 50.0f));
    // Every studio default written out, so the file holds what an edit could overwrite.
    studio.settings.settings.setPlateStyle(studio.settings.settings.plateStyle());
    studio.settings.settings.setLighting(studio.settings.settings.lighting());
    studio.settings.settings.setDefaultFilamentColor(studio.settings.settings.defaultFilamentColor());
    studio.settings.settings.setDefaultPrinterID(studio.settings.settings.defaultPrinterID());
    // Writes pending values to disk now, so that the bytes read next are a complete reference.
    studio.settings.store.sync();
    const QString path = studio.settings.store.fileName();
    const QByteArray before = fileBytes(path);
    // Without this check, a file that could not be read would compare equal to another failed read
    // at the end and the test would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    const StudioStyle start = studio.controller->studio();

    // The shadow switch: the lighting stays.
    studio.tab->shadowToggle()->switchControl()->click();
    auto styles = studio.scene.callsOf<StudioStyle>();
    // Exactly one style: the click sends one, and rewriting the defaults above must have sent
    // none.
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_FALSE(styles.back().castsShadow);
    EXPECT_EQ(styles.back().lighting, start.lighting);

    // As with the printer picker, the index is set and `activated` is emitted separately, because
    // Qt keeps that signal for the user's own choices.
    const auto activate = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };
    activate(studio.tab->lightingPicker(), 2);
    EXPECT_EQ(studio.controller->studio().lighting, LightingPreset::dramatic);
    activate(studio.tab->platePicker(), 2);
    EXPECT_EQ(studio.controller->studio().plate, PlateStyle::glass);
    EXPECT_EQ(studio.scene.callsOf<StudioStyle>().back().plate, PlateStyle::glass);

    // A colour chosen in the well is opaque sRGB.
    studio.tab->filamentWell()->choose();
    QColorDialog* dialog = studio.tab->filamentWell()->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    dialog->setCurrentColor(QColor(0, 128, 255));
    dialog->accept();
    EXPECT_EQ(studio.controller->studio().filamentColor, RenderColor::fromBytes(0, 128, 255));
    EXPECT_EQ(studio.scene.callsOf<StudioStyle>().back().filamentColor, RenderColor::fromBytes(0, 128, 255));

    studio.pickPrinter(QStringLiteral("creality-k1"));
    // Flushes again before comparing, since a default changed by one of the edits could otherwise
    // still be waiting in memory.
    studio.settings.store.sync();
    EXPECT_EQ(fileBytes(path), before);
    // These compare with the document's starting style, which works because a new document takes
    // its style from the stored defaults.
    EXPECT_EQ(studio.settings.settings.plateStyle(), start.plate);
    EXPECT_EQ(studio.settings.settings.lighting(), start.lighting);
    EXPECT_EQ(studio.settings.settings.defaultFilamentColor(), start.filamentColor);
}

TEST(StudioTab, FollowsChangesMadeElsewhere)
{
    Studio studio(printOfSize(50.0f, 50.0f));
    // The opposite direction to the other tests: the controller is changed directly and the
    // widgets must catch up. Plate row 1 is smooth PEI, and backdrop entry 2 checks swatch 2.
    StudioStyle style = studio.controller->studio();
    style.plate = PlateStyle::smoothPEI;
    style.castsShadow = false;
    style.backdrop = StudioStyle::backdropSwatches()[2];
    studio.controller->setStudio(style);
    EXPECT_EQ(studio.tab->platePicker()->currentIndex(), 1);
    EXPECT_FALSE(studio.tab->shadowToggle()->isOn());
    EXPECT_TRUE(studio.tab->swatches()->swatch(2)->isChecked());
    studio.controller->selectPrinter(PrinterPreset::preset(QStringLiteral("creality-k1")));
    EXPECT_EQ(studio.tab->printerPicker()->currentData().toString(), QStringLiteral("creality-k1"));
}

TEST(StudioTab, TheCustomRowIsTheFilesOwnBed)
{
    // A Prusa MINI file: no preset is a MINI, so the custom row carries its 180 mm bed.
    auto job = std::make_shared<PrintJob>(*printOfSize(300.0f, 20.0f, "MINI"));
    // The bed is set before the `Studio` is built, because the starting printer is decided while
    // the controller is created.
    job->declaredBed = BedArea{{0, 0}, {180, 180}};
    Studio studio(job);
    EXPECT_EQ(studio.controller->printer().id, QStringLiteral("custom"));
    EXPECT_EQ(studio.tab->printerPicker()->currentData().toString(), QStringLiteral("custom"));

    studio.pickPrinter(QStringLiteral("prusa-mk4"));
    EXPECT_EQ(studio.controller->printer().bed, glm::vec2(250.0f, 210.0f));
    // The part overflows the MK4 too: the notice offers the file's printer, by its name.
    auto* adopt = studio.tab->findChild<OverflowNotice*>()->findChild<QPushButton*>();
    ASSERT_NE(adopt, nullptr);
    EXPECT_EQ(adopt->text(), AppStrings::plateUseDetected(QStringLiteral("MINI")));

    // The custom row must survive the choice of a preset and still lead back to the bed the file
    // declared.
    studio.pickPrinter(QStringLiteral("custom"));
    EXPECT_EQ(studio.controller->printer().bed, glm::vec2(180.0f, 180.0f));
    // Two plates, one for each pick. The first 180 mm plate is absent because the calls were
    // cleared after construction.
    EXPECT_EQ(studio.scene.callsOf<glm::vec2>(), (std::vector<glm::vec2>{{250.0f, 210.0f}, {180.0f, 180.0f}}));
}
