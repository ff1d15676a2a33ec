#include "Stratavue/Analysis/RiskReportCommand.h"
#include "Stratavue/Desktop/FileDialogs.h"
#include "Stratavue/Export/ExportSheet.h"

#include "tests/StratavuePlayer/PlayerFixture.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace stratavue;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Runs `open`, which shows a modal file dialog; once the dialog shows, hands it to `inspect`
// and cancels it. Fails when no dialog showed.
void inspectModalDialog(const std::function<void()>& open, const std::function<void(QFileDialog&)>& inspect)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        inspect(*dialog);
        dialog->reject();
    });
    poll.start();
    open();
    EXPECT_TRUE(seen) << "no file dialog showed";
}

// The dialog lists a folder and a print file: each type name is French and shown whole.
void expectTypeNamesFit(QFileDialog& dialog)
{
    auto* details = dialog.findChild<QTreeView*>(q("treeView"));
    ASSERT_NE(details, nullptr);
    details->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) >= 2; }));
    QTest::qWait(50);
    const QFontMetrics metrics(details->font());
    QStringList types;
    for (int row = 0; row < details->model()->rowCount(details->rootIndex()); ++row) {
        const QString type = details->model()->index(row, 2, details->rootIndex()).data().toString();
        types.append(type);
        EXPECT_LE(metrics.horizontalAdvance(type), details->header()->sectionSize(2)) << type.toStdString();
    }
    EXPECT_TRUE(types.contains(q("Dossier"))) << types.join(u',').toStdString();
    EXPECT_FALSE(types.contains(q("Folder")));
}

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
            QFile other(folder.filePath(q(name)));
            EXPECT_TRUE(other.open(QIODevice::WriteOnly));
        }
    }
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
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(q("/prints/PART.STL"))), q("Modèle STL"));
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(q("/prints/plate.3mf"))), q("Projet 3MF"));
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(place.folder.filePath(q("ancien.pdf")))), q("Document PDF"));
    EXPECT_EQ(FileDialogs::typeName(QFileInfo(place.folder.filePath(q("sans-extension")))), q("Fichier"));
}

TEST(FileDialogs, SizesAreWrittenAsTheInterfaceLocaleWritesThem)
{
    test::ensureApplication();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    DocumentFolder place;
    {
        QFile big(place.folder.filePath(q("grand.gcode")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(1'100'000));
    }
    QFileDialog dialog;
    FileDialogs::prepare(dialog);
    dialog.setDirectory(place.path());
    dialog.show();
    auto* details = dialog.findChild<QTreeView*>(q("treeView"));
    ASSERT_NE(details, nullptr);
    QAbstractItemModel* model = details->model();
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
    job.source = place.document.toStdString();
    test::PlayerFixture player(std::move(job));
    ExportSheet sheet(*player.controller);

    struct Case {
        const char* name;
        std::function<void()> open;
        const char* proposed;
    };
    const Case cases[] = {
        {"risk report", [&] { RiskReportCommand::chooseWithDialog(nullptr, place.path(), q("cube.pdf")); }, "cube.pdf"},
        {"timelapse", [&] { sheet.exportPrint(); }, "cube.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inspectModalDialog(c.open, [&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), place.path());
            ASSERT_FALSE(dialog.selectedFiles().isEmpty());
            EXPECT_EQ(QFileInfo(dialog.selectedFiles().constFirst()).fileName(), q(c.proposed));
            expectTypeNamesFit(dialog);
        });
    }
}
