#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString errors;
};

// The program as a file manager starts it: no display, no platform named, a private runtime
// folder (so that Qt has nothing to say about a missing one).
ProgramRun runThumbnailer(const QStringList& arguments, const QString& runtimeFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(STRATAVUE_THUMBNAILER_BINARY), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

QString fixture(const char* name) { return QString::fromStdString(test::fixturePath(name).string()); }

class ThumbnailerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("runtime")));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("out")));
    }
    QString path(const char* name) const { return work.filePath(QLatin1String(name)); }
    ProgramRun run(const QStringList& arguments) const { return runThumbnailer(arguments, path("runtime")); }
    QStringList outputFolder() const { return QDir(path("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    void write(const char* name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir work;
};

} // namespace

TEST_F(ThumbnailerProgram, WritesAPngOfTheAskedSize)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QSize size;
        const char* picture;
    };
    const QString output = path("out/preview.png");
    const Case cases[] = {
        {"G-code at the large size",
         {QStringLiteral("-s"), QStringLiteral("256"), fixture("bracket-prusaslicer-0.2mm.gcode"), output},
         {256, 216},
         "gcode-256"},
        {"STL at the normal size",
         {QStringLiteral("-s"), QStringLiteral("128"), fixture("cube20.stl"), output},
         {128, 108},
         "stl-128"},
        {"ASCII STL without size: the whole canvas",
         {fixture("cube20-ascii.stl"), output},
         {900, 760},
         "ascii-stl-full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
        QImage picture;
        ASSERT_TRUE(picture.load(output, "PNG"));
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_TRUE(test::hasDrawing(picture));
        EXPECT_EQ(outputFolder(), QStringList{QStringLiteral("preview.png")}) << "no temporary file left";
        test::keepPicture(picture, QStringLiteral("StratavueQuickLook"), QString::fromLatin1(c.picture));
    }
}

TEST_F(ThumbnailerProgram, FailsWithOneLineAndLeavesNoFile)
{
    write("garbage.gcode", QByteArray("\x00\x01\x02\xff\xfe binary \x00 junk", 20).repeated(200));
    write("garbage.stl", QByteArrayLiteral("solid nothing\nthis is not a facet\n"));
    write("empty.gcode", {});
    write("line\nbreak.gcode", QByteArrayLiteral("not\x01G-code\x02"));
    write("comments.gcode", QByteArrayLiteral("; only a comment\nM104 S200\n"));
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("folder.gcode")));
    const QString output = path("out/preview.png");
    const QString gcode = fixture("cube-prusaslicer-0.2mm.gcode");
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"a missing file", {QStringLiteral("-s"), QStringLiteral("256"), path("missing.gcode"), output}, 1},
        {"garbage G-code", {QStringLiteral("-s"), QStringLiteral("256"), path("garbage.gcode"), output}, 1},
        {"garbage STL", {QStringLiteral("-s"), QStringLiteral("256"), path("garbage.stl"), output}, 1},
        {"an empty file", {path("empty.gcode"), output}, 1},
        {"a file name with a line break", {path("line\nbreak.gcode"), output}, 1},
        {"no printable moves", {path("comments.gcode"), output}, 1},
        {"a folder", {path("folder.gcode"), output}, 1},
        {"an output folder that does not exist", {gcode, path("out/missing/preview.png")}, 1},
        {"no arguments", {}, 2},
        {"a size of zero", {QStringLiteral("-s"), QStringLiteral("0"), gcode, output}, 2},
        {"a size that is not a number", {QStringLiteral("-s"), QStringLiteral("big"), gcode, output}, 2},
        {"a size with a line break", {QStringLiteral("-s"), QStringLiteral("1\n2"), gcode, output}, 2},
        {"a missing output", {QStringLiteral("-s"), QStringLiteral("256"), gcode}, 2},
        {"a Qt option is not the program's", {QStringLiteral("-platform"), QStringLiteral("xcb"), gcode, output}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.errors.startsWith(QStringLiteral("stratavue-thumbnailer: "))) << result.errors.toStdString();
        EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
        EXPECT_TRUE(outputFolder().isEmpty()) << outputFolder().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(ThumbnailerProgram, AFailureKeepsAnEarlierPreviewWhole)
{
    write("garbage.gcode", QByteArray(4096, '\x01'));
    const QString output = path("out/preview.png");
    const ProgramRun first = run({fixture("cube20.stl"), output});
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    written.close();

    EXPECT_EQ(run({path("garbage.gcode"), output}).exitCode, 1);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
    EXPECT_EQ(outputFolder(), QStringList{QStringLiteral("preview.png")});
}
