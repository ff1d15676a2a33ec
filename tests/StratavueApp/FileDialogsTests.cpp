/*
 * Opens the application's file dialogs on a temporary folder and checks what a French user reads
 * in them: type names, sizes, dates, filters, the proposed file name and the dialog's place on
 * screen. Dialogs that block their caller go through inspectModalDialog(), which examines them
 * from a timer and then cancels them; the others are built and shown directly. DocumentFolder
 * supplies the files that the dialogs list. Listings load in the background, so the tests wait for
 * rows before reading cells. Tests that need French formats replace the process-wide default
 * locale and put the former one back at their end.
 */
#include "Stratavue/Analysis/RiskReportCommand.h"
#include "Stratavue/Desktop/FileDialogs.h"
#include "Stratavue/Export/ExportSheet.h"
#include "Stratavue/Export/ExportViewModel.h"

#include "Stratavue/Model/AppStrings.h"

#include "tests/StratavuePlayer/PlayerFixture.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QListView>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace stratavue;

namespace {

// The literals hold accented letters, as in "Modèle STL", so they are decoded as UTF-8 and not as
// Latin-1.
QString q(const char* text) { return QString::fromUtf8(text); }

// Runs `open`, which shows a modal file dialog; once the dialog shows, hands it to `inspect`
// and cancels it. Fails when no dialog showed.
void inspectModalDialog(const std::function<void()>& open, const std::function<void(QFileDialog&)>& inspect)
{
    // open() does not return while its dialog runs, so the dialog has to be examined from inside
    // its own event loop. The timer started before open() fires there; when open() returns, seen
    // tells whether a dialog was met.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The cast gives null both when no modal widget is active and when the active one is not a
        // file dialog; the next tick then tries again.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        // Set before inspect() runs, because inspect() may itself process events while it waits.
        // The timer then fires again during the inspection, and the flag keeps it from starting a
        // second one.
        seen = true;
        inspect(*dialog);
        // Ends the dialog's event loop, which lets the blocked open() return as if the user had
        // cancelled.
        dialog->reject();
    });
    poll.start();
    open();
    EXPECT_TRUE(seen) << "no file dialog showed";
}

// The dialog lists a folder and a print file: each type name is French and shown whole.
void expectTypeNamesFit(QFileDialog& dialog)
{
    // "treeView" is the object name of the detail view inside Qt's own widget dialog. A failed
    // ASSERT here leaves this helper only; the calling test goes on.
    auto* details = dialog.findChild<QTreeView*>(q("treeView"));
    ASSERT_NE(details, nullptr);
    details->show();
    // The file system model fills in the background, so the rows are awaited: the folder and at
    // least one file that passes the dialog's filter.
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) >= 2; }));
    // Leaves the event loop time to settle the column widths after the rows have arrived, since
    // the widths are measured below.
    QTest::qWait(50);
    const QFontMetrics metrics(details->font());
    QStringList types;
    for (int row = 0; row < details->model()->rowCount(details->rootIndex()); ++row) {
        // The file system model's columns are 0 for the name, 1 for the size, 2 for the type and 3
        // for the date.
        const QString type = details->model()->index(row, 2, details->rootIndex()).data().toString();
        types.append(type);
        EXPECT_LE(metrics.horizontalAdvance(type), details->header()->sectionSize(2)) << type.toStdString();
    }
    EXPECT_TRUE(types.contains(q("Dossier"))) << types.join(u',').toStdString();
    EXPECT_FALSE(types.contains(q("Folder")));
}

// Qt's own texts in French, as the application installs them, while it lives.
class FrenchQtTexts {
public:
    FrenchQtTexts()
    {
        // The translator is installed only if the catalogue loads from Qt's translations folder.
        // When it does not, the object does nothing and reports no failure itself.
        installed_ = translator_.load(QLocale(QLocale::French, QLocale::France), q("qtbase"), q("_"),
                                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                     QCoreApplication::installTranslator(&translator_);
    }
    ~FrenchQtTexts()
    {
        if (installed_)
            QCoreApplication::removeTranslator(&translator_);
    }
    FrenchQtTexts(const FrenchQtTexts&) = delete;
    FrenchQtTexts& operator=(const FrenchQtTexts&) = delete;

private:
    // The application keeps a pointer to this translator while it is installed, so the object must
    // outlive the dialogs whose texts it translates.
    QTranslator translator_;
    bool installed_ = false;
};

// A temporary folder holding one subfolder, one small print file and an empty file of each export
// kind. QTemporaryDir deletes it all on destruction, so the object must live as long as the
// dialogs that show it.
struct DocumentFolder {
    QTemporaryDir folder;
    QString document;

    DocumentFolder()
    {
        QDir(folder.path()).mkdir(q("anciens"));
        document = folder.filePath(q("cube.gcode"));
        QFile file(document);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("G1 X1\n");
        // Files of the kinds the save dialogs list, beside the folder.
        for (const char* name : {"ancien.pdf", "ancien.mp4", "ancien.gif", "ancien.png"}) {
            // One file per kind means that a filtered save dialog still lists two rows, for
            // example "anciens" and "ancien.pdf" under *.pdf, which is the count
            // expectTypeNamesFit() waits for.
            QFile other(folder.filePath(q(name)));
            EXPECT_TRUE(other.open(QIODevice::WriteOnly));
        }
    }
    // Symbolic links are resolved, so the result can be compared with a dialog's canonical
    // directory even where the temporary folder is reached through a link.
    QString path() const { return QDir(folder.path()).canonicalPath(); }
};

} // namespace

TEST(FileDialogs, TypeNamesAreFrench)
{
    test::ensureApplication();
    DocumentFolder place;
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(place.folder.path())), q("Dossier"));
    // The kinds the application reads and writes are named from its own texts, whatever the desktop says.
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(place.document)), q("Fichier G-code"));
    // The kind comes from the suffix alone, in either case: these paths need not exist on disk.
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(q("/prints/PART.STL"))), q("Modèle STL"));
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(q("/prints/plate.3mf"))), q("Projet 3MF"));
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(place.folder.filePath(q("ancien.pdf")))), q("Document PDF"));
    // A name without a suffix gets the general word for a file.
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(place.folder.filePath(q("sans-extension")))), q("Fichier"));
}

TEST(FileDialogs, SizesAreWrittenAsTheInterfaceLocaleWritesThem)
{
    test::ensureApplication();
    // A default-constructed QLocale holds the current default, so it must be taken before the next
    // line replaces that default.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    DocumentFolder place;
    {
        QFile big(place.folder.filePath(q("grand.gcode")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // resize() sets the length without writing any content. The enclosing block closes the
        // file before the dialog lists it.
        ASSERT_TRUE(big.resize(1'100'000));
    }
    QFileDialog dialog;
    FileDialogs::prepare(dialog);
    dialog.setDirectory(place.path());
    dialog.show();
    auto* details = dialog.findChild<QTreeView*>(q("treeView"));
    ASSERT_NE(details, nullptr);
    QAbstractItemModel* model = details->model();
    // Gives -1 while the name is not listed yet, so the same lookup serves as the waiting
    // condition and then as the row number.
    const auto rowOf = [&](const QString& name) {
        for (int row = 0; row < model->rowCount(details->rootIndex()); ++row) {
            if (model->index(row, 0, details->rootIndex()).data().toString() == name)
                return row;
        }
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(q("grand.gcode")) >= 0; }));
    const int row = rowOf(q("grand.gcode"));
    const QString size = model->index(row, 1, details->rootIndex()).data().toString();
    // SI units divide by 1,000,000, which makes this size 1.1; binary units would divide by
    // 1,048,576 and show about 1.05 before rounding.
    EXPECT_EQ(size, QLocale().formattedDataSize(1'100'000, 1, QLocale::DataSizeSIFormat));
    EXPECT_FALSE(size.contains(q("MiB"))) << size.toStdString();
    EXPECT_EQ(model->index(row, 2, details->rootIndex()).data().toString(), q("Fichier G-code"));
    dialog.reject();
    QLocale::setDefault(previous);
}

// Whatever folder the process started in, a save dialog opens beside the document it saves from.
TEST(FileDialogs, SaveDialogsOpenInTheDocumentsFolder)
{
    test::ensureApplication();
    DocumentFolder place;
    PrintJob job = test::boxJob(0, 40, 3);
    // The export sheet takes both the folder and the proposed name from the job's source:
    // cube.gcode leads to cube.mp4, cube.gif or cube.png beside it.
    job.source = place.document.toStdString();
    test::PlayerFixture player(std::move(job));
    ExportSheet sheet(*player.controller);

    // exportPrint() blocks in its dialog, so this runs only as the open step of
    // inspectModalDialog(). The settings are a copy that has to be handed back before the export
    // starts.
    const auto exportAs = [&](ExportFormat format) {
        ExportSettings settings = sheet.model().settings();
        settings.format = format;
        sheet.model().setSettings(settings);
        sheet.model().setMode(ExportViewModel::Mode::video);
        sheet.exportPrint();
    };

    // Every filter is named from the application's texts, none by the MIME database.
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* proposed;
        const char* filter;
    };
    const Case cases[] = {
        {"risk report", [&] { RiskReportCommand::chooseWithDialog(nullptr, place.path(), q("cube.pdf")); }, "cube.pdf",
         "Document PDF (*.pdf)"},
        {"timelapse", [&] { exportAs(ExportFormat::h264); }, "cube.mp4", "Vidéo MP4 (*.mp4)"},
        {"gif", [&] { exportAs(ExportFormat::gif); }, "cube.gif", "Animation GIF (*.gif)"},
        {"card",
         [&] {
             // The sheet is shared by the cases, so its settings still say GIF from the case
             // before. Card mode must propose a PNG regardless of that format.
             sheet.model().setMode(ExportViewModel::Mode::card);
             sheet.exportPrint();
         },
         "cube.png", "Image PNG (*.png)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inspectModalDialog(c.open, [&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), place.path());
            ASSERT_FALSE(dialog.selectedFiles().isEmpty());
            EXPECT_EQ(QFileInfo(dialog.selectedFiles().constFirst()).fileName(), q(c.proposed));
            EXPECT_EQ(dialog.nameFilters(), QStringList{q(c.filter)});
            expectTypeNamesFit(dialog);
        });
    }
}

TEST(FileDialogs, FiltersAreNamedFromTheTextTable)
{
    EXPECT_EQ(FileDialogs::nameFilter(q("gif")), q("Animation GIF (*.gif)"));
    EXPECT_EQ(FileDialogs::nameFilter(q("pdf")), q("Document PDF (*.pdf)"));
    EXPECT_EQ(FileDialogs::nameFilter(q("gcode")), q("Fichier G-code (*.gcode)"));
    // An extension without a text of its own still gets a usable filter, under the general word
    // for a file.
    EXPECT_EQ(FileDialogs::nameFilter(q("xyz")), q("Fichier (*.xyz)"));
}

// Under a system locale of no language (LANG=C.UTF-8), the interface is French: so are the sizes
// and dates of the detail view, and every column shows its texts and its title whole.
TEST(FileDialogs, DetailColumnsAreFrenchAndWhole)
{
    test::ensureApplication();
    const FrenchQtTexts qtTexts;
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    DocumentFolder place;
    const QDateTime modified(QDate(2026, 12, 18), QTime(12, 10));
    const QString small = place.folder.filePath(q("petit.gcode"));
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(239));
        // The date is set after resize(), which would otherwise replace it with the present time.
        // Day 18 cannot be read as a month, so the expected text also proves the day-first order.
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    {
        QFile big(place.folder.filePath(q("très grand fichier.gcode")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // This file has both the longest name and the largest size, so it puts the most strain on
        // the column widths.
        ASSERT_TRUE(big.resize(123'456'789));
    }
    QFileDialog dialog;
    FileDialogs::prepare(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(place.path());
    dialog.show();
    auto* details = dialog.findChild<QTreeView*>(q("treeView"));
    ASSERT_NE(details, nullptr);
    QAbstractItemModel* model = details->model();
    const QModelIndex root = details->rootIndex();
    // The root index is asked for again at each call, since the model may still be loading while
    // the wait below repeats the lookup.
    const auto rowOf = [&](const QString& name) {
        for (int row = 0; row < model->rowCount(details->rootIndex()); ++row) {
            if (model->index(row, 0, details->rootIndex()).data().toString() == name)
                return row;
        }
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(q("petit.gcode")) >= 0 && rowOf(q("anciens")) >= 0; }));
    QTest::qWait(50);
    QCoreApplication::processEvents();

    const int row = rowOf(q("petit.gcode"));
    // Below 1,000 the size stays a plain count, so the unit is the full French word.
    EXPECT_EQ(model->index(row, 1, details->rootIndex()).data().toString(), q("239 octets"));
    EXPECT_EQ(model->index(row, 3, details->rootIndex()).data().toString(), q("18/12/2026 12:10"));

    // The delegate draws a text inside a margin on each side.
    const int margin = 2 * (details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1);
    const QFontMetrics metrics(details->font());
    QHeaderView* header = details->header();
    // Size, type and date must each fit their title and their widest cell. The name column is
    // checked apart, further down, because it takes the width that remains.
    for (const int column : {1, 2, 3}) {
        SCOPED_TRACE(column);
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
            << model->headerData(column, Qt::Horizontal).toString().toStdString();
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QString text = model->index(r, column, root).data().toString();
            EXPECT_LE(metrics.horizontalAdvance(text) + margin, header->sectionSize(column)) << text.toStdString();
            EXPECT_FALSE(text.contains(q("Dec")) || text.contains(q("bytes")) || text.contains(q("MiB")))
                << text.toStdString();
        }
    }
    // The places beside the list show their names whole ("Ordinateur").
    auto* places = dialog.findChild<QListView*>(q("sidebar"));
    ASSERT_NE(places, nullptr);
    // The size hint of the column is that of its widest entry, so one comparison covers the whole
    // list of places.
    EXPECT_LE(places->sizeHintForColumn(0), places->viewport()->width());
    // The names keep the rest of the view, and the columns fit in it without scrolling.
    EXPECT_GE(header->sectionSize(0), metrics.horizontalAdvance(q("très grand fichier.gcode")));
    // length() is the sum of the section widths; beyond the viewport's width the view would have
    // to scroll sideways.
    EXPECT_LE(header->length(), details->viewport()->width());
    dialog.reject();
    QLocale::setDefault(previous);
}

// The save dialog of a GIF export and the open dialog as users see them, in French, with files
// of every size and a folder. On an X server the whole screen is kept too (with a window manager:
// the title bars).
TEST(FileDialogsScreenshots, SaveAndOpenDialogs)
{
    test::ensureApplication();
    const FrenchQtTexts qtTexts;
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    DocumentFolder place;
    for (const auto& [name, size] :
         {std::pair{"petit.gcode", 239}, std::pair{"support de bobine.gcode", 4'812'334},
          std::pair{"plateau complet.3mf", 123'456'789}, std::pair{"timelapse du cube.gif", 2'345'678}}) {
        QFile file(place.folder.filePath(q(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    const auto keep = [](QFileDialog& dialog, const QString& name) {
        auto* details = dialog.findChild<QTreeView*>(q("treeView"));
        ASSERT_NE(details, nullptr);
        // Three rows exist even under the GIF filter: the folder "anciens", "ancien.gif" and
        // "timelapse du cube.gif".
        ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) >= 3; }))
            << "a folder and two files";
        const QString platform = QGuiApplication::platformName();
        // The platform name ends the file name, so runs on different platforms do not overwrite
        // each other's pictures.
        test::keepPicture(test::settledPicture(&dialog), q("StratavueApp"), name + QLatin1Char('-') + platform);
        if (platform == QLatin1String("xcb")) {
            // The environment variable tells apart whole-screen pictures taken in different
            // set-ups; without it the name ends in "bare".
            test::keepPicture(test::settledScreenGrab(QGuiApplication::primaryScreen()), q("StratavueApp"),
                              name + q("-screen-") + qEnvironmentVariable("STRATAVUE_SCREEN_MODE", q("bare")));
        }
    };

    PrintJob job = test::boxJob(0, 40, 3);
    job.source = place.document.toStdString();
    test::PlayerFixture player(std::move(job));
    ExportSheet sheet(*player.controller);
    ExportSettings settings = sheet.model().settings();
    settings.format = ExportFormat::gif;
    sheet.model().setSettings(settings);
    inspectModalDialog([&] { sheet.exportPrint(); },
                       [&](QFileDialog& dialog) { keep(dialog, q("file-dialog-save-gif")); });

    const QString filter = AppStrings::printFilesFilter(q("*.gcode *.gco *.g *.3mf *.stl"));
    inspectModalDialog([&] { FileDialogs::chooseExistingFiles(nullptr, filter, true); },
                       [&](QFileDialog& dialog) {
                           // This dialog is opened without a folder, so it is pointed at the
                           // prepared files before the picture is taken.
                           dialog.setDirectory(place.path());
                           keep(dialog, q("file-dialog-open"));
                       });
    QLocale::setDefault(previous);
}

// A dialog opened from a short sheet at the top of a window is centred over the window, never
// above its top: centred on the sheet, a tall dialog would be pushed to the screen's top edge.
TEST(FileDialogs, ADialogFromASheetOpensOverItsWindow)
{
    test::ensureApplication();
    QWidget window;
    // Window and sheet share the horizontal centre 750 (200 + 1100 / 2 and 350 + 800 / 2), so only
    // the height tells them apart. A dialog 500 high centred on the sheet, at 150 + 60 = 210,
    // would start at -40; centred on the window, at 150 + 380 = 530, it starts at 280.
    window.setGeometry(200, 150, 1100, 760);
    window.show();
    QDialog sheet(&window);
    sheet.setGeometry(350, 150, 800, 120);
    sheet.show();
    // The casts give both list entries the same type, without which the loop's braced list could
    // not be deduced.
    for (QWidget* parent : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&sheet)}) {
        SCOPED_TRACE(parent == &window ? "from the window" : "from its sheet");
        QFileDialog dialog(parent);
        // The dialog is not shown here, so the position read below is the one set during
        // preparation.
        FileDialogs::prepareSave(dialog, QString(), QStringLiteral("carte.png"));
        EXPECT_GE(dialog.y(), window.geometry().top());
        // Two pixels of tolerance absorb the rounding of centres and of widths.
        EXPECT_NEAR(dialog.geometry().center().x(), window.frameGeometry().center().x(), 2);
    }
}
