/*
 * Drives the layer edit sheet as a user would, with clicks and keys on its real widgets, and
 * checks the model, the rows and the files that result. A shared test fixture opens the sheet
 * either on a copy of a sliced cube or on a made-up job with a chosen number of layers. The draft
 * in the form becomes a planned insertion through the add button, and saving passes the plan to a
 * background write whose target comes from a replaceable chooser. A successful save closes the
 * sheet and then hands the path to a callback that records it in opened, while a failed or
 * cancelled save must leave the sheet and its plan in place.
 */
#include "Stratavue/LayerEdit/LayerEditSheet.h"

#include "Stratavue/LayerEdit/LayerEditForm.h"
#include "Stratavue/LayerEdit/LayerEditList.h"
#include "Stratavue/LayerEdit/LayerEditRow.h"
#include "Stratavue/LayerEdit/LayerEditSave.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/LayerEdit/LayerEditViewModel.h"
#include "Stratavue/LayerEdit/LayerStepper.h"
#include "Stratavue/Model/AppStrings.h"

#include "tests/support/JobFactory.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace stratavue;

namespace {

constexpr std::string_view fixture = "cube-prusaslicer-0.2mm.gcode";

// Keeps the order of the list's rows, so a comparison checks the sorting as well as the texts.
QStringList rowTexts(const LayerEditSheet& sheet)
{
    QStringList texts;
    for (LayerEditRow* row : sheet.list()->rows())
        texts << row->textLabel()->text();
    return texts;
}

// Gives an empty array when the file cannot be opened, so a comparison with real contents also
// fails for a missing file.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sheet over a copy of the fixture in a temporary folder, or over a made-up job.
struct SheetFixture : ::testing::Test {
    // Members are destroyed in reverse order: the sheet goes first, while the list its callback
    // appends to and the folder it may be writing in still exist. Keep sheet as the last member.
    QTemporaryDir folder;
    QString sourcePath;
    QByteArray sourceBytes;
    std::shared_ptr<const PrintJob> job;
    QStringList opened;
    std::unique_ptr<LayerEditSheet> sheet;

    // Widgets need an application object, so it is made sure of before a test body can open a
    // sheet.
    SheetFixture() { test::ensureApplication(); }

    // Works on a copy so that tests can aim a save at the source, or link to it, without touching
    // the shared fixture file. The bytes given to the model are those of the copy, and sourceBytes
    // stays as the reference for checking that the source did not change.
    void openOnFixture(std::int64_t draftLayer = 2, PauseCommand command = PauseCommand::marlin)
    {
        job = test::loadFixtureJob(fixture);
        // A failed assertion returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(job);
        sourcePath = folder.filePath(QStringLiteral("cube.gcode"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(test::fixturePath(fixture).string()), sourcePath));
        sourceBytes = contentsOf(sourcePath);
        // SharedBytes is built from a vector of std::byte, hence the copy out of the QByteArray.
        std::vector<std::byte> bytes(static_cast<std::size_t>(sourceBytes.size()));
        std::memcpy(bytes.data(), sourceBytes.constData(), bytes.size());
        make(new LayerEditViewModel(job, SharedBytes(std::move(bytes)), draftLayer, command));
    }

    // Makes a job with no file behind it, for tests that look at the form and do not save.
    // sourcePath then names a file that is not created.
    void openOnLayers(int layerCount)
    {
        PrintJob made;
        for (int i = 0; i < layerCount; ++i) {
            const Segment segment = test::moveBetween({}, {}, SegmentKind::unknown, 0.0f, 0.0f, i + 1);
            made.layers.push_back(test::layerAt(i, 0.0, {segment}));
        }
        job = std::make_shared<const PrintJob>(std::move(made));
        sourcePath = folder.filePath(QStringLiteral("made.gcode"));
        make(new LayerEditViewModel(job, SharedBytes(), 2, PauseCommand::marlin));
    }

    // Assigning to sheet destroys the one before it, which lets a test open several in turn. The
    // sheet is shown because child widgets report isVisible() as false while their window is
    // hidden. The model is reached through the sheet afterwards, so no second pointer to it is
    // kept here.
    void make(LayerEditViewModel* model)
    {
        sheet = std::make_unique<LayerEditSheet>(model, sourcePath, [this](const QString& path) { opened << path; });
        sheet->show();
    }

    // Valid only after one of the open helpers has made a sheet, as is form() below.
    LayerEditViewModel& model() { return sheet->model(); }
    LayerEditForm& form() { return *sheet->form(); }

    // Takes the layer number as the user sees it, counted from 1, and goes through the add button.
    // The layer must therefore be one the form accepts: a disabled button ignores the click and
    // the plan stays as it was.
    void plan(std::int64_t shown, LayerEditViewModel::Kind kind = LayerEditViewModel::Kind::filamentChange)
    {
        model().setDraftLayer(shown);
        model().setDraftKind(kind);
        QTest::mouseClick(form().addButton(), Qt::LeftButton);
    }
};

} // namespace

TEST_F(SheetFixture, StartsEmptyWithItsControls)
{
    openOnFixture(5, PauseCommand::bambu);
    EXPECT_EQ(sheet->width(), LayerEditSheet::sheetWidth);
    EXPECT_EQ(sheet->windowTitle(), AppStrings::layerEditTitle());
    EXPECT_TRUE(sheet->list()->emptyNote()->isVisible());
    EXPECT_EQ(sheet->list()->emptyNote()->text(), AppStrings::layerEditEmpty());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Being the default button is what makes the Return key trigger a save in a dialog.
    EXPECT_TRUE(sheet->saveButton()->isDefault());
    EXPECT_FALSE(sheet->progress()->isVisible());

    const auto layerCount = static_cast<std::int64_t>(job->layers.size());
    EXPECT_EQ(form().layerField()->text(), QLocale().toString(5));
    // The range starts at 2 because nothing can be inserted before the first layer.
    EXPECT_EQ(form().stepper()->minimum(), 2);
    EXPECT_EQ(form().stepper()->maximum(), layerCount);
    EXPECT_EQ(form().countLabel()->text(), QStringLiteral("/ ") + QString::number(layerCount));
    EXPECT_TRUE(form().kindButton(LayerEditViewModel::Kind::filamentChange)->isChecked());
    EXPECT_FALSE(form().showsPauseCommand());
    EXPECT_FALSE(form().takenNote()->isVisible());
    EXPECT_TRUE(form().addButton()->isEnabled());

    // The pause command shows with a pause, in case order, preselected; hiding keeps it.
    QTest::mouseClick(form().kindButton(LayerEditViewModel::Kind::pause), Qt::LeftButton);
    EXPECT_EQ(model().draftKind(), LayerEditViewModel::Kind::pause);
    EXPECT_TRUE(form().showsPauseCommand());
    QComboBox* commands = form().pauseCommandPicker();
    ASSERT_EQ(commands->count(), 4);
    EXPECT_EQ(commands->itemText(0), QStringLiteral("Marlin — M0"));
    EXPECT_EQ(commands->itemText(3), QStringLiteral("Bambu Lab — M400 U1"));
    // The sheet was opened with the Bambu command, the last of the four entries, so index 3 must
    // be selected without the user touching the picker.
    EXPECT_EQ(commands->currentText(), QStringLiteral("Bambu Lab — M400 U1"));
    commands->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand to stand for that choice.
    emit commands->activated(2);
    EXPECT_EQ(model().pauseCommand(), PauseCommand::klipper);
    QTest::mouseClick(form().kindButton(LayerEditViewModel::Kind::filamentChange), Qt::LeftButton);
    EXPECT_FALSE(form().showsPauseCommand());
    // The command chosen a moment ago must survive hiding the picker, or a user who switches back
    // to a pause would lose it.
    EXPECT_EQ(model().pauseCommand(), PauseCommand::klipper);
}

TEST_F(SheetFixture, ThePlanIsListedInLayerOrderAndRemovable)
{
    openOnFixture(2, PauseCommand::bambu);
    // The layers are added as 30, 12, 20, so the listing below can match only if the list sorts
    // them.
    plan(30);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    plan(12, LayerEditViewModel::Kind::pause);
    plan(20);
    EXPECT_FALSE(sheet->list()->emptyNote()->isVisible());
    for (LayerEditRow* row : sheet->list()->rows())
        EXPECT_TRUE(row->isVisible());
    // A strict comparison with three row heights means the list is not cut down to a part of its
    // rows.
    EXPECT_GT(sheet->list()->height(), 3 * sheet->list()->rows()[0]->sizeHint().height()) << "every row has its room";
    // With the pause command shown too, nothing is squeezed.
    model().setDraftKind(LayerEditViewModel::Kind::pause);
    // Layer 12 is already planned, so its note shows together with the pause picker, which makes
    // the form need more height.
    model().setDraftLayer(12);
    // Layout changes are handled through posted events, which have to run before heights are
    // measured.
    QCoreApplication::processEvents();
    EXPECT_GE(sheet->height(), sheet->layout()->totalHeightForWidth(LayerEditSheet::sheetWidth));
    EXPECT_GE(form().pauseCommandPicker()->height(), form().pauseCommandPicker()->minimumSizeHint().height());
    // The draft goes back to a filament change, yet the row of layer 12 must still show its pause:
    // rows follow the plan, not the draft.
    model().setDraftKind(LayerEditViewModel::Kind::filamentChange);
    // The space before each colon is a non-breaking one, as French typography asks, so an ordinary
    // space would not compare equal.
    EXPECT_EQ(rowTexts(*sheet), (QStringList{
                                    QStringLiteral("Avant la couche 12\u00a0: pause (M400 U1)"),
                                    QStringLiteral("Avant la couche 20\u00a0: changement de filament (M600)"),
                                    QStringLiteral("Avant la couche 30\u00a0: changement de filament (M600)"),
                                }));
    EXPECT_EQ(LayerEditRow::symbolName(sheet->list()->rows()[0]->insertion().action), QStringLiteral("pause.circle"));
    EXPECT_EQ(LayerEditRow::symbolName(sheet->list()->rows()[1]->insertion().action),
              QStringLiteral("arrow.triangle.2.circlepath"));

    // The remove buttons, one after the other, down to an empty plan.
    while (!sheet->list()->rows().isEmpty()) {
        QToolButton* remove = sheet->list()->rows()[0]->removeButton();
        EXPECT_EQ(remove->toolTip(), AppStrings::layerEditRemove());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(model().insertions().empty());
    EXPECT_TRUE(sheet->list()->emptyNote()->isVisible());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
}

TEST_F(SheetFixture, ThePlannedLayerIsNotedBeforeAnyAdd)
{
    openOnFixture(2);
    plan(7);
    // Typed in the field.
    QLineEdit* field = form().layerField();
    // Selecting the text first makes the typed digit replace it; otherwise "7" would be added to
    // the "7" already shown.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("7"));
    // The draft follows each key press, with no need to leave the field, so the note can appear
    // before the user reaches the add button.
    EXPECT_EQ(model().draftLayer(), 7);
    EXPECT_TRUE(form().takenNote()->isVisible());
    EXPECT_FALSE(form().addButton()->isEnabled());
    // Reached with the stepper.
    QTest::mouseClick(form().stepper()->upButton(), Qt::LeftButton);
    EXPECT_EQ(model().draftLayer(), 8);
    EXPECT_EQ(field->text(), QLocale().toString(8));
    EXPECT_FALSE(form().takenNote()->isVisible());
    EXPECT_TRUE(form().addButton()->isEnabled());
    QTest::mouseClick(form().stepper()->downButton(), Qt::LeftButton);
    EXPECT_TRUE(form().takenNote()->isVisible());
    EXPECT_FALSE(form().addButton()->isEnabled());
}

TEST_F(SheetFixture, TypedLayers)
{
    openOnFixture(4);
    const auto layerCount = static_cast<std::int64_t>(job->layers.size());
    struct Case {
        const char* name;
        QString typed;
        std::int64_t draft;
        bool canAdd;
    };
    // Text that is no number leaves the draft at 4. Numbers outside the range do reach the draft,
    // unclamped, and switch the add button off, so a typed 1 gives a draft of 1 that cannot be
    // added.
    const Case cases[] = {
        {"a layer", QStringLiteral("9"), 9, true},
        {"not a number", QStringLiteral("neuf"), 4, true},
        {"nothing", QString(), 4, true},
        {"the first layer", QStringLiteral("1"), 1, false},
        {"beyond the last", QString::number(layerCount + 1), layerCount + 1, false},
        {"negative", QStringLiteral("-3"), -3, false},
    };
    QLineEdit* field = form().layerField();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from layer 4, so the cases for unreadable text can tell an
        // untouched draft from one left by the case before.
        model().setDraftLayer(4);
        field->selectAll();
        // The selection is deleted explicitly because the empty case types nothing that would
        // replace it.
        field->del();
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(model().draftLayer(), c.draft);
        EXPECT_EQ(form().addButton()->isEnabled(), c.canAdd);
        // Leaving the field shows the draft layer again.
        emit field->editingFinished();
        EXPECT_EQ(field->text(), QLocale().toString(static_cast<qlonglong>(c.draft)));
    }
    // The stepper brings a typed value back into its range.
    model().setDraftLayer(layerCount + 5);
    QTest::mouseClick(form().stepper()->downButton(), Qt::LeftButton);
    EXPECT_EQ(model().draftLayer(), layerCount);
    EXPECT_FALSE(form().stepper()->upButton()->isEnabled());
}

TEST_F(SheetFixture, JobsOfOneAndTwoLayers)
{
    struct Case {
        int layerCount;
        bool canAdd;
    };
    // With one layer the stepper keeps the range 2 to 2, so its maximum does not fall below its
    // minimum. The draft of 2 is then past the single layer and cannot be added; with two layers
    // the same draft is valid.
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.layerCount);
        // Replaces the sheet of the previous case, so form() must be called anew and not kept
        // across turns.
        openOnLayers(c.layerCount);
        EXPECT_EQ(form().stepper()->minimum(), 2);
        EXPECT_EQ(form().stepper()->maximum(), 2);
        EXPECT_FALSE(form().stepper()->upButton()->isEnabled());
        EXPECT_FALSE(form().stepper()->downButton()->isEnabled());
        EXPECT_EQ(form().countLabel()->text(), QStringLiteral("/ ") + QString::number(c.layerCount));
        EXPECT_EQ(form().addButton()->isEnabled(), c.canAdd);
    }
}

TEST_F(SheetFixture, EscapeCancelsAndReturnSavesOnlyAPlan)
{
    openOnFixture(3);
    int asked = 0;
    // Stands in for the save panel. An empty optional means the user cancelled it, and the counter
    // shows whether the sheet asked for a target at all.
    sheet->setTargetChooser([&](QWidget*, const QString&) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    // With an empty plan the save button is disabled, so Return must neither ask for a target nor
    // close the sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(asked, 0) << "nothing to save";
    plan(3);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sheet->isVisible()) << "a cancelled panel keeps the sheet";
    // With no save running, Escape closes the sheet as rejected.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SheetFixture, SavingWritesTheCopyClosesAndOpensIt)
{
    openOnFixture(3, PauseCommand::prusa);
    // The pause at 10 is added before the change at 5, so the copy is checked with a plan entered
    // out of layer order.
    plan(10, LayerEditViewModel::Kind::pause);
    plan(5);
    QString suggested;
    const QString target = folder.filePath(QStringLiteral("copie.gcode"));
    sheet->setTargetChooser([&](QWidget*, const QString& path) -> std::optional<QString> {
        suggested = path;
        return target;
    });
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(suggested, LayerEditSave::suggestedPath(sourcePath));
    // Checked right after the click, before the test waits on the event loop: the save must
    // already be running and the form locked, so the plan cannot be edited meanwhile.
    EXPECT_TRUE(sheet->isSaving());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(form().isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 30000));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // Closing and opening are waited for separately, because the callback may run a little after
    // the sheet has disappeared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000)) << "the copy opens after the sheet closed";
    EXPECT_EQ(opened, QStringList{target});

    const QByteArray copy = contentsOf(target);
    // The layer number in the comment is the one the user planned, counted from 1, although
    // insertions hold an index from 0. The Prusa pause writes M601 and the filament change M600.
    EXPECT_TRUE(copy.contains("; Stratavue: filament change before layer 5\nM600\n"));
    EXPECT_TRUE(copy.contains("; Stratavue: pause before layer 10\nM601\n"));
    EXPECT_EQ(contentsOf(sourcePath), sourceBytes) << "the source is never changed";
}

TEST_F(SheetFixture, FailuresShowInAnAlertAndKeepThePlan)
{
    openOnFixture(3);
    plan(4);
    const QString symbolicLink = folder.filePath(QStringLiteral("link.gcode"));
    ASSERT_TRUE(QFile::link(sourcePath, symbolicLink));
    const QString hardLink = folder.filePath(QStringLiteral("hard.gcode"));
    // Made with the system call because QFile::link creates a symbolic link on Unix.
    ASSERT_EQ(::link(QFile::encodeName(sourcePath).constData(), QFile::encodeName(hardLink).constData()), 0);
    struct Case {
        const char* name;
        QString target;
        QString failurePrefix;
    };
    // The first four targets all lead to the source under different names and must be refused
    // before it is overwritten. The last one passes that check and fails in the write itself; an
    // empty cause limits the comparison to the start of its message.
    const Case cases[] = {
        {"the source itself", sourcePath, AppStrings::layerEditSameFile()},
        {"the source by another path", folder.filePath(QStringLiteral("./cube.gcode")),
         AppStrings::layerEditSameFile()},
        {"a symbolic link to the source", symbolicLink, AppStrings::layerEditSameFile()},
        {"a hard link to the source", hardLink, AppStrings::layerEditSameFile()},
        {"a folder that does not exist", folder.filePath(QStringLiteral("nowhere/copie.gcode")),
         AppStrings::layerEditWriteFailed(QStringLiteral("copie.gcode"), QString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chooser refers to the current case by reference, so it is set again on each turn.
        sheet->setTargetChooser([&](QWidget*, const QString&) -> std::optional<QString> { return c.target; });
        sheet->save();
        // Waiting covers both kinds of failure, whether the sheet refuses the target itself or the
        // background write reports back later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isShowingFailure(); }, 30000));
        EXPECT_TRUE(sheet->failure().startsWith(c.failurePrefix)) << sheet->failure().toStdString();
        // A QPointer turns null if the alert is deleted, so the test does not hold a dangling
        // pointer once the alert is dismissed.
        QPointer<QMessageBox> alert = sheet->failureAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), AppStrings::layerEditFailed());
        EXPECT_EQ(alert->informativeText(), sheet->failure());
        alert->button(QMessageBox::Ok)->click();
        EXPECT_FALSE(sheet->isShowingFailure());
        EXPECT_TRUE(sheet->isVisible());
        // The one planned insertion must still be there after each alert, so the user can choose
        // another target without planning again.
        EXPECT_EQ(model().insertions().size(), 1u);
        EXPECT_EQ(contentsOf(sourcePath), sourceBytes);
    }
    // The failed write must not have created the missing folder.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("nowhere"))));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SheetFixture, TheSavePanelProposesTheSuggestedNameBesideTheSource)
{
    openOnFixture(3);
    plan(4);
    QString shownFolder;
    QString shownName;
    QStringList filters;
    bool seen = false;
    // The panel runs modally: it is read and cancelled from inside its own event loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The panel is found by its object name among the sheet's children. Until it is visible
        // the callback returns and the next tick, 20 ms later, looks again.
        auto* panel = sheet->findChild<QFileDialog*>(QStringLiteral("layerEditSavePanel"));
        if (!panel || !panel->isVisible())
            return;
        seen = true;
        shownFolder = panel->directory().absolutePath();
        // "fileNameEdit" is the name Qt gives the field inside its own file dialog. If it is not
        // found, shownName stays empty and the comparison below fails.
        if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shownName = name->text();
        filters = panel->nameFilters();
        // Rejecting the panel ends its event loop, which lets the save() call below return.
        panel->reject();
    });
    poll.start();
    // No target chooser is set here, so the real panel opens and this call blocks until the timer
    // callback rejects it. The timer must be running before it.
    sheet->save();
    poll.stop();
    // Confirms that the callback read the panel; the values compared next would otherwise just be
    // their empty defaults.
    ASSERT_TRUE(seen);
    EXPECT_EQ(shownFolder, QFileInfo(sourcePath).absolutePath());
    EXPECT_EQ(shownName, LayerEditSave::suggestedFileName(sourcePath));
    EXPECT_EQ(filters, QStringList{AppStrings::layerEditFileFilter(QStringLiteral("*.gcode"))});
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(SheetFixture, EscapeDuringASaveStopsItAndKeepsTheSheet)
{
    openOnFixture(3);
    plan(4);
    const QString target = folder.filePath(QStringLiteral("copie.gcode"));
    sheet->setTargetChooser([&](QWidget*, const QString&) -> std::optional<QString> { return target; });
    sheet->save();
    ASSERT_TRUE(sheet->isSaving());
    // While a save runs, Escape stops the save and leaves the sheet open, unlike Escape on an idle
    // sheet, which closes it.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->isShowingFailure()) << "a cancel is not a failure";
    // Leaves time for a late result of the stopped save. If it were still handled, the sheet would
    // close or the copy would open.
    QTest::qWait(100);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    // The plan is still there, so saving must be possible again straight away.
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
}
