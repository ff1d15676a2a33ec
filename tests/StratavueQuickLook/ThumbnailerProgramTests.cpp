/*
 * Starts the real thumbnailer binary as a child process and judges it from outside: by its exit
 * code, its standard error and what it leaves in an output folder. Each test writes its inputs
 * into a temporary folder of its own, runs the program through runThumbnailer or a QProcess, then
 * checks either a readable picture or a single error line. Exit code 1 stands for a preview that
 * failed, 2 for arguments that were refused. Tests of resource limits pass a function that runs in
 * the child before the program is loaded, because limits, blocked signals and pending signals
 * survive exec. Loops that reuse one output path remove the picture before the next case where
 * they expect an empty folder.
 */
#include "GcodePreview/GcodePreviewRenderer.h"
#include "StratavueQuickLook/ProcessLimits.h"
#include "tests/GcodeCore/ArchiveBuilder.h"
#include "tests/support/NeedleModel.h"
#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <numbers>

using namespace stratavue;

namespace {

// The exit code starts at -1, which no test expects, and errors holds the whole standard error, so
// that tests can count its line feeds.
struct ProgramRun {
    int exitCode = -1;
    QString errors;
};

// The program as a file manager starts it: no display, no platform named, a private runtime
// folder (so that Qt has nothing to say about a missing one).
ProgramRun runThumbnailer(const QStringList& arguments, const QString& runtimeFolder,
                          const std::function<void()>& inChild = {})
{
    // The environment is read afresh at each call, so a variable set with qputenv just before a
    // call reaches that child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    QProcess process;
    process.setProcessEnvironment(environment);
    // The modifier runs in the child between fork and exec, so it must keep to plain system calls
    // such as setrlimit and sigprocmask: locks held by other threads of the test at the fork would
    // stay held there.
    if (inChild) {
        process.setChildProcessModifier(inChild);
    }
    process.start(QStringLiteral(STRATAVUE_THUMBNAILER_BINARY), arguments);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has a
    // result. A child still running after 60 s is killed when the QProcess is destroyed.
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(QLatin1Char(' ')).toStdString();
    // A child ended by a signal counts as CrashExit. This line therefore makes every caller also a
    // test that the program did not crash, whichever exit code it looks for.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

QString fixture(const char* name) { return QString::fromStdString(test::fixturePath(name).string()); }

// A file that cannot be opened gives the same empty array as an empty file, so tests that build
// inputs from the result first assert that it is not empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A binary STL of a `sides`-sided tube `height` mm tall: few triangles, each crossing every layer.
QByteArray tallTube(int sides, float height)
{
    // The 80-byte header is all spaces, so it does not begin with the word "solid" that opens an
    // ASCII STL. With the 4-byte count and 50 bytes a triangle, 100 sides make 200 triangles and
    // 84 + 200 * 50 = 10084 bytes.
    QByteArray bytes(80, ' ');
    // Copies the float as it lies in memory; STL wants little-endian values, so this holds on
    // little-endian hosts.
    const auto appendFloat = [&](float value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    const auto count = std::uint32_t(2 * sides);
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    const auto corner = [&](int i, float z) {
        // For i equal to sides the angle is a full turn, and after rounding to float the corner
        // falls on that of i = 0, which closes the tube. The circle has its centre at (10, 10) and
        // a radius of 5 mm.
        const double angle = 2.0 * std::numbers::pi * i / sides;
        appendFloat(float(10.0 + 5.0 * std::cos(angle)));
        appendFloat(float(10.0 + 5.0 * std::sin(angle)));
        appendFloat(z);
    };
    for (int i = 0; i < sides; ++i) {
        // Two triangles make one wall from floor to top. The lower one takes i and i + 1 at zero
        // and i + 1 at the height, the upper one i at zero and i + 1 and i at the height. The tube
        // has no caps.
        for (const bool upper : {false, true}) {
            // The normal is left at zero; the corners alone carry the shape.
            for (int n = 0; n < 3; ++n) {
                appendFloat(0.0f);
            }
            corner(i, 0.0f);
            corner(i + 1, upper ? height : 0.0f);
            corner(upper ? i : i + 1, height);
            // The two attribute bytes that end each 50-byte record.
            bytes.append(2, '\0');
        }
    }
    return bytes;
}

QByteArray archiveOf(const std::vector<stratavue::testing::ArchiveEntry>& entries)
{
    const std::vector<std::byte> bytes = stratavue::testing::buildArchive(entries);
    // QByteArray copies the bytes, so the result outlives the local vector.
    return {reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())};
}

QString fuzzInput(const char* relative)
{
    // The macro is joined to the path at compile time, so it has to be a string literal.
    return QStringLiteral(STRATAVUE_TEST_SOURCE_DIR "/../fuzz/regressions/") + QLatin1String(relative);
}

// GoogleTest builds a new object for each test, so no test sees the files of another. Inputs lie
// in the folder itself and results in its "out" subfolder, which lets outputFolder() show just
// what the program wrote there.
class ThumbnailerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("runtime")));
        // Qt also warns about a runtime folder that others may enter. Owner-only rights keep that
        // note out of the standard error, which the tests compare or count line by line.
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("out")));
    }
    QString path(const char* name) const { return work.filePath(QLatin1String(name)); }
    ProgramRun run(const QStringList& arguments) const { return runThumbnailer(arguments, path("runtime")); }
    // Hidden and system entries are not listed here. Tests that want those as well call entryList
    // themselves with QDir::Hidden and QDir::System.
    QStringList outputFolder() const { return QDir(path("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    // A failed ASSERT in here leaves only this helper, and the calling test goes on. The file is
    // closed when the function returns, so its bytes are there before the program starts.
    void write(const char* name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Deleted with all its contents when the fixture object goes, pictures and named pipes
    // included.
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
    // All cases write to the same path, so from the second one on the program also has to replace
    // an existing picture, and the folder must still hold one name.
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
        // Success must be silent: even a warning beside a good picture fails the case.
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
        QImage picture;
        ASSERT_TRUE(picture.load(output, "PNG"));
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_TRUE(test::hasDrawing(picture));
        EXPECT_EQ(outputFolder(), QStringList{QStringLiteral("preview.png")}) << "no temporary file left";
        test::keepPicture(picture, QStringLiteral("StratavueQuickLook"), QString::fromLatin1(c.picture));
    }
}

TEST_F(ThumbnailerProgram, QtsOwnNotesStayOffTheStandardErrorUnlessAskedFor)
{
    // No runtime folder: Qt has a note to make, which goes through the application's category.
    const QStringList arguments{fixture("cube20.stl"), path("out/preview.png")};
    const ProgramRun quiet = runThumbnailer(arguments, QString());
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.errors, QString());

    // Set in the test's own process and inherited by the next child. It is taken back right after
    // the run, before any check, so that later tests in this process start without the rule.
    qputenv("QT_LOGGING_RULES", "com.orvalent.stratavue.qt.warning=true");
    const ProgramRun told = runThumbnailer(arguments, QString());
    qunsetenv("QT_LOGGING_RULES");
    EXPECT_EQ(told.exitCode, 0);
    EXPECT_TRUE(told.errors.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << told.errors.toStdString();
}

TEST_F(ThumbnailerProgram, FailsWithOneLineAndLeavesNoFile)
{
    // The length is given because the literal contains NUL bytes, at which a plain conversion
    // would stop. Its 20 bytes include the closing NUL; repeated 200 times they make 4000 bytes.
    write("garbage.gcode", QByteArray("\x00\x01\x02\xff\xfe binary \x00 junk", 20).repeated(200));
    write("garbage.stl", QByteArrayLiteral("solid nothing\nthis is not a facet\n"));
    write("empty.gcode", {});
    // The line break is in the file name, not only in the content: a message that quoted the name
    // unchanged would take two lines and fail the count below.
    write("line\nbreak.gcode", QByteArrayLiteral("not\x01G-code\x02"));
    // Well-formed G-code with a comment and a temperature command but no move, so the failure has
    // to come from having nothing to draw.
    write("comments.gcode", QByteArrayLiteral("; only a comment\nM104 S200\n"));
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("folder.gcode")));
    const QString output = path("out/preview.png");
    const QString gcode = fixture("cube-prusaslicer-0.2mm.gcode");
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    // Code 1 is for a proper command line whose preview fails, 2 for arguments that are refused.
    // The cases with code 2 name a good G-code file where they name one, so the input cannot be
    // what fails.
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
        // Exactly one line feed means one complete line: none would be a message without its end,
        // two a message that was broken.
        EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
        EXPECT_TRUE(outputFolder().isEmpty()) << outputFolder().join(QLatin1Char(' ')).toStdString();
    }
}

// A slicer's binary container is named in the line, with what to export instead.
TEST_F(ThumbnailerProgram, ABinaryGcodeFileIsNamedInItsLine)
{
    // The 19 bytes are counted by hand, as the literal holds NUL bytes: 11 up to the line feed,
    // four NULs, the colon and three more NULs.
    write("box.gx", QByteArray("xgcode 1.0\n\0\0\0\0:\0\0\0", 19));
    const QString output = path("out/preview.png");
    struct Case {
        const char* name;
        QString input;
        const char* named;
    };
    const Case cases[] = {
        {"PrusaSlicer's binary G-code", fixture("real/mini_cube_prusaslicer2.8.1_mk4s.bgcode"),
         "PrusaSlicer binary G-code"},
        {"FlashPrint's .gx", path("box.gx"), "FlashPrint .gx file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run({c.input, output});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.errors.contains(QLatin1String(c.named))) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.contains(QLatin1String("export it as text G-code"))) << result.errors.toStdString();
        EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
        EXPECT_TRUE(outputFolder().isEmpty());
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
    // Read and closed before the second run. Opening the path again afterwards reads whatever
    // stands there then, so both a file changed in place and one replaced by another would show.
    const QByteArray before = written.readAll();
    written.close();

    // The same output path as in the first run: a program that emptied or removed its target
    // before reading the input would lose the earlier picture here.
    EXPECT_EQ(run({path("garbage.gcode"), output}).exitCode, 1);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
    EXPECT_EQ(outputFolder(), QStringList{QStringLiteral("preview.png")});
}

TEST_F(ThumbnailerProgram, HostileFilesEndInAPictureOrInOneLineWithoutOutput)
{
    const QByteArray print = fileBytes(fixture("cube-prusaslicer-0.2mm.gcode"));
    ASSERT_FALSE(print.isEmpty());
    // 6 << 20 is 6 MiB without a line feed. Alone it must fail; followed by a line feed and a real
    // print it must give a picture, so the long line may not cost the moves after it.
    const QByteArray longLine(6 << 20, 'X');
    write("long-line.gcode", longLine);
    write("long-line-then-print.gcode", longLine + '\n' + print);
    write("tall-tube.stl", tallTube(100, 5'000.0f));
    QByteArray layers = QByteArrayLiteral("G21\nG90\nM83\n");
    // Ten layers more than the limit. M83 makes E relative, so each E1 extrudes again, and i % 7
    // gives neighbouring layers different X values, so that one move follows another with a
    // length.
    for (int i = 0; i < GcodePreviewRenderer::readLayerLimit + 10; ++i) {
        layers += QByteArrayLiteral(";LAYER_CHANGE\nG1 X") + QByteArray::number(i % 7) + QByteArrayLiteral(" E1\n");
    }
    write("many-layers.gcode", layers);
    // The same archive is written under two names, because the program has to fail both when the
    // name promises plain text and when it promises a plate archive.
    write("bomb.gcode", archiveOf({{.name = "Metadata/plate_1.gcode", .content = std::string(16 << 20, '\0')}}));
    write("bomb.gcode.3mf", archiveOf({{.name = "Metadata/plate_1.gcode", .content = std::string(16 << 20, '\0')}}));
    // One byte over the limit, and made of semicolons, which begin a comment in G-code.
    write("large-bomb.gcode.3mf",
          archiveOf({{.name = "Metadata/plate_1.gcode",
                      .content = std::string(std::size_t(GcodePreviewRenderer::largestArchiveContent) + 1, ';')}}));
    const QByteArray fanOut = fileBytes(fuzzInput("ModelMeshReaderFuzzer/fan-out.model"));
    ASSERT_FALSE(fanOut.isEmpty()) << "missing fan-out.model";
    write("fan-out.3mf", archiveOf({{.name = "3D/3dmodel.model", .content = fanOut.toStdString()}}));
    write("fan-out.gcode", fanOut);
    // Nobody writes to this pipe, so a plain blocking open for reading would wait for ever;
    // reading the endless /dev/zero would never reach an end. Both must be refused although their
    // names end in .gcode.
    ASSERT_EQ(::mkfifo(path("pipe.gcode").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.gcode")));
    // Sparse files: their size is what a preview refuses, they take no room on disk.
    for (const auto& [name, size] : {std::pair{"huge.gcode", GcodePreviewRenderer::largestGcodeFile + 1},
                                     std::pair{"huge.stl", GcodePreviewRenderer::largestModelFile + 1}}) {
        // Creates the file empty, since resize_file needs an existing one, then stretches it to
        // one byte over the limit.
        write(name, {});
        std::filesystem::resize_file(path(name).toStdString(), std::uintmax_t(size));
    }

    struct Case {
        const char* name;
        QString input;
        int exitCode;
    };
    // Only two cases must give a picture, the long line before a print and the tall tube. The
    // others must fail with code 1, not with a crash or by running into the 60 s wait of
    // runThumbnailer.
    const Case cases[] = {
        {"a named pipe called x.gcode", path("pipe.gcode"), 1},
        {"a device called x.gcode", path("zero.gcode"), 1},
        {"a G-code file over the size limit", path("huge.gcode"), 1},
        {"an STL over the size limit", path("huge.stl"), 1},
        {"one long line without line feed", path("long-line.gcode"), 1},
        {"a long line before a print", path("long-line-then-print.gcode"), 0},
        {"a tube 5 m tall of 200 triangles", path("tall-tube.stl"), 0},
        {"one move a layer, more layers than a preview reads", path("many-layers.gcode"), 1},
        {"a ZIP bomb called x.gcode", path("bomb.gcode"), 1},
        {"a plate archive of NUL bytes", path("bomb.gcode.3mf"), 1},
        {"a plate archive that unpacks beyond the preview's limit", path("large-bomb.gcode.3mf"), 1},
        {"a 3MF whose components fan out", path("fan-out.3mf"), 1},
        {"a fanning-out model called x.gcode", path("fan-out.gcode"), 1},
        {"needle-thin triangles", fuzzInput("STLParserFuzzer/needles.stl"), 1},
        {"a kilometre-tall model", fuzzInput("STLParserFuzzer/kilometre-tall.stl"), 1},
        {"a model 1e30 mm tall", fuzzInput("STLParserFuzzer/height-1e30.stl"), 1},
        {"hostile comments and arcs", fuzzInput("GcodeParserFuzzer/hostile-comments-and-arcs.gcode"), 1},
    };
    const QString output = path("out/preview.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run({QStringLiteral("-s"), QStringLiteral("256"), c.input, output});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors.toStdString();
        if (c.exitCode == 0) {
            QImage picture;
            EXPECT_TRUE(picture.load(output, "PNG"));
            EXPECT_EQ(outputFolder(), QStringList{QStringLiteral("preview.png")});
            // The next case may be one that fails, and it then expects an empty folder.
            QFile::remove(output);
        } else {
            EXPECT_TRUE(result.errors.startsWith(QStringLiteral("stratavue-thumbnailer: ")))
                << result.errors.toStdString();
            EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
            EXPECT_TRUE(outputFolder().isEmpty()) << outputFolder().join(QLatin1Char(' ')).toStdString();
        }
    }
}

TEST_F(ThumbnailerProgram, ATightAddressSpaceEndsInAPictureOrInOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space: only an optimised build runs "
                    "under these limits";
#else
    write("needle.stl", test::needles(1, 19'990.0f));
    write("needles.stl", test::needles(1000, 19'990.0f));
    write("tall-tube.stl", tallTube(100, 5'000.0f));
    const QString output = path("out/preview.png");
    for (const char* model : {"needle.stl", "needles.stl", "tall-tube.stl"}) {
        // Whether a model fits under a given limit depends on the build and the machine, so both
        // outcomes are accepted. What is fixed is how they look: a picture, or code 1 with one
        // line. A crash fails inside runThumbnailer.
        for (const rlim_t mebibytes : {256, 300, 384, 512}) {
            SCOPED_TRACE(std::string(model) + " within " + std::to_string(mebibytes) + " MiB");
            const ProgramRun result = runThumbnailer({path(model), output}, path("runtime"), [mebibytes] {
                // Soft and hard limit are the same, so the program cannot raise its own again. The
                // shift turns MiB into bytes: 256 << 20 is 268435456.
                const rlimit limit{mebibytes << 20, mebibytes << 20};
                ::setrlimit(RLIMIT_AS, &limit);
            });
            if (result.exitCode == 0) {
                // An image that could not be loaded is null and has a width of 0.
                EXPECT_TRUE(QImage(output, "PNG").width() > 0);
                QFile::remove(output);
            } else {
                EXPECT_EQ(result.exitCode, 1);
                EXPECT_TRUE(result.errors.startsWith(QStringLiteral("stratavue-thumbnailer: ")))
                    << result.errors.toStdString();
                EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
            }
            // Checked after both outcomes: a picture has been removed by now, so whatever remains
            // was left behind by the program.
            EXPECT_TRUE(outputFolder().isEmpty()) << outputFolder().join(QLatin1Char(' ')).toStdString();
        }
    }
#endif
}

TEST_F(ThumbnailerProgram, EveryFixtureEndsInAPictureOrInOneLine)
{
    // The README serves only to find the folder; Markdown files are skipped below.
    const std::filesystem::path fixtures = test::fixturePath("README.md").parent_path();
    std::vector<std::filesystem::path> files;
    for (const auto& folder : {fixtures, fixtures / "real", fixtures / "examples"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // extension() is the last suffix alone, so "x.gcode.3mf" counts as .3mf, and .bgcode
            // differs from .gcode.
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && extension != ".md" && extension != ".scad") {
                files.push_back(entry.path());
            }
        }
    }
    // Without a lower bound, a moved or emptied fixture folder would let the loop run over nothing
    // and the test pass.
    ASSERT_GE(files.size(), 16u);
    const QString output = path("out/preview.png");
    int pictures = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const ProgramRun result = run({QString::fromStdString(file.string()), output});
        // Binary G-code is no format of the preview: it fails, as any other file.
        const bool previewed = file.extension() == ".gcode" || file.extension() == ".stl" || file.extension() == ".3mf";
        EXPECT_EQ(result.exitCode, previewed ? 0 : 1) << result.errors.toStdString();
        if (result.exitCode == 0) {
            QImage picture;
            ASSERT_TRUE(picture.load(output, "PNG"));
            EXPECT_TRUE(test::hasDrawing(picture));
            test::keepPicture(picture, QStringLiteral("StratavueQuickLook"),
                              QStringLiteral("fixture-") + QString::fromStdString(file.stem().string()));
            QFile::remove(output);
            ++pictures;
        } else {
            EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
        }
        EXPECT_TRUE(outputFolder().isEmpty());
    }
    // Counts the pictures really made, so the test cannot pass on a set of fixtures that mostly
    // fail as expected.
    EXPECT_GE(pictures, 14);
}

TEST_F(ThumbnailerProgram, RunningOutOfProcessorTimeEndsInOneLineWithoutOutput)
{
    // Two million moves: reading them takes a fifth of a second even in an optimised build.
    QByteArray text = QByteArrayLiteral("G21\nG90\nM83\nG1 Z0.2 F1200\n");
    // Even moves go to X 10.5 and odd ones to X 20.5, so consecutive moves are at least 10 mm long
    // and none drops out for having no length.
    for (int i = 0; i < 2'000'000; ++i) {
        text += i % 2 == 0 ? QByteArrayLiteral("G1 X10.5 Y") : QByteArrayLiteral("G1 X20.5 Y");
        text += QByteArray::number(i % 1000) + QByteArrayLiteral(" E0.01\n");
    }
    write("long.gcode", text);
    const ProgramRun result = runThumbnailer({path("long.gcode"), path("out/preview.png")}, path("runtime"), [] {
        // The program keeps a limit lower than its own. The child spends most of its second before
        // starting the program, so that the limit falls while the program reads, in any build; the
        // hard limit leaves room for the handler. The signal stays blocked through exec, so that a
        // slow start on a busy machine (before the program can install its handler) still ends in
        // the program's own line.
        sigset_t processorTime;
        sigemptyset(&processorTime);
        sigaddset(&processorTime, SIGXCPU);
        ::sigprocmask(SIG_BLOCK, &processorTime, nullptr);
        // At 1 s of processor time the soft limit sends SIGXCPU, which a program can handle; at 5
        // s the hard limit kills it, which no handler can stop.
        const rlimit limit{1, 5};
        ::setrlimit(RLIMIT_CPU, &limit);
        // Processor time is counted on through exec. Spinning to 0.85 s leaves the program about
        // 0.15 s, less than the fifth of a second that reading the moves takes. The test on tv_sec
        // ends the loop as well if a busy machine carries it past a full second.
        timespec used{};
        do {
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        } while (used.tv_sec == 0 && used.tv_nsec < 850'000'000);
    });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, QStringLiteral("stratavue-thumbnailer: the preview took too long\n"));
    EXPECT_TRUE(outputFolder().isEmpty()) << outputFolder().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ThumbnailerProgram, APreviewBeyondTheFileSizeLimitEndsInOneLineWithoutOutput)
{
    const QString output = path("out/preview.png");
    // The limit a shell's `ulimit -f` sets: a preview is far larger than 4 KiB.
    const ProgramRun result = runThumbnailer({fixture("cube-prusaslicer-0.2mm.gcode"), output}, path("runtime"), [] {
        // Writing beyond this limit raises SIGXFSZ, whose default action kills the process. To end
        // with code 1 and its own line, the program has to outlive the signal and report the
        // failed write.
        const rlimit limit{4096, 4096};
        // If the limit cannot be set, the child leaves with 127, which the check for 1 tells apart
        // from a failed preview. _exit skips the exit handlers and buffers copied from the test
        // process.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(127);
    });
    EXPECT_EQ(result.exitCode, 1) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.startsWith(QStringLiteral("stratavue-thumbnailer: cannot write ")))
        << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(QStringLiteral("fileTooLarge"))) << result.errors.toStdString();
    // Lists hidden and system entries too, so a half-written temporary file would show under
    // whatever name.
    EXPECT_TRUE(
        QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ThumbnailerProgram, APreviewIsNeverWrittenOverItsInput)
{
    const QByteArray print = fileBytes(fixture("cube-prusaslicer-0.2mm.gcode"));
    ASSERT_FALSE(print.isEmpty());
    write("part.gcode", print);
    const QString input = path("part.gcode");
    ASSERT_TRUE(QFile::link(input, path("link.png")));
    // A hard link has a path of its own and no link to follow, so comparing resolved paths cannot
    // find it: only the identity of the file itself shows that it is the input.
    ASSERT_EQ(::link(input.toLocal8Bit().constData(), path("hard.png").toLocal8Bit().constData()), 0);
    struct Case {
        const char* name;
        QString output;
        bool refused;
    };
    // The refused cases come first and the ordinary output last, which shows that the same input
    // still gives a picture after four refusals. The spelling through "out/.." works because SetUp
    // has made that folder.
    const Case cases[] = {
        {"the input's own path", input, true},
        {"the input by another spelling", work.path() + QStringLiteral("/out/../part.gcode"), true},
        {"a symbolic link to the input", path("link.png"), true},
        {"a hard link to the input", path("hard.png"), true},
        {"another file", path("out/preview.png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run({QStringLiteral("-s"), QStringLiteral("128"), input, c.output});
        if (c.refused) {
            EXPECT_EQ(result.exitCode, 1);
            // The message must name the output as it was given, not the path it resolves to.
            EXPECT_EQ(result.errors,
                      QStringLiteral("stratavue-thumbnailer: cannot write %1: it is the input file\n").arg(c.output));
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
            EXPECT_EQ(QImage(c.output, "PNG").width(), 128);
        }
        EXPECT_EQ(fileBytes(input), print) << "the input is untouched";
    }
    // The link must still be a link to the input: writing a picture in its place would leave the
    // input whole and yet lose the link.
    EXPECT_EQ(QFileInfo(path("link.png")).symLinkTarget(), input);
    // The list is exact and sorted by name, hidden entries included, so a temporary file left
    // beside the input would fail it.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("hard.png"), QStringLiteral("link.png"), QStringLiteral("out"),
                           QStringLiteral("part.gcode"), QStringLiteral("runtime")}));
}

TEST_F(ThumbnailerProgram, ALargePictureUnderATightAddressSpaceEndsInAPictureOrInOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space: only an optimised build runs "
                    "under these limits";
#else
    // The painter shares large fills out to pool threads; one that could not be made under the limit
    // left the program waiting for ever, without using the processor.
    struct Case {
        const char* size;
        rlim_t kibibytes;
    };
    // Size 4096 means a picture of 4096 by 3459 pixels, 2048 one of 2048 by 1729. The limits are
    // in KiB: 300'000 << 10 is 307200000 bytes.
    const Case cases[] = {
        {"4096", 300'000}, {"2048", 120'000}, {"2048", 135'000}, {"2048", 150'000}, {"4096", 600'000}};
    const QString output = path("out/preview.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("-s ") + c.size + " within " + std::to_string(c.kibibytes) + " KiB");
        const rlim_t bytes = c.kibibytes << 10;
        const ProgramRun result = runThumbnailer(
            {QStringLiteral("-s"), QLatin1String(c.size), fixture("bracket-prusaslicer-0.2mm.gcode"), output},
            path("runtime"), [bytes] {
                const rlimit limit{bytes, bytes};
                ::setrlimit(RLIMIT_AS, &limit);
            });
        if (result.exitCode == 0) {
            // The canvas is wider than it is high, so the size asked for is the width.
            EXPECT_EQ(QImage(output, "PNG").width(), QString::fromLatin1(c.size).toInt());
            QFile::remove(output);
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.errors.startsWith(QStringLiteral("stratavue-thumbnailer: ")))
                << result.errors.toStdString();
            EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
            // An error line alone is not enough here: a program that hung until its own clock
            // ended it would also give code 1 and one line, and only the text tells the two apart.
            EXPECT_NE(result.errors, QStringLiteral("stratavue-thumbnailer: the preview took too long\n"))
                << "it waited";
        }
        EXPECT_TRUE(outputFolder().isEmpty()) << outputFolder().join(QLatin1Char(' ')).toStdString();
    }
#endif
}

TEST_F(ThumbnailerProgram, AProgramThatWaitsEndsAtTheWallClockLimitInOneLine)
{
    // A program that waits uses no processor time: only the clock can end it. Here the clock rings
    // before the program starts (the child waits past it before it starts the program), so the
    // signal waits, held back through exec, and comes as soon as the program takes it.
    const ProgramRun result =
        runThumbnailer({fixture("cube-prusaslicer-0.2mm.gcode"), path("out/preview.png")}, path("runtime"), [] {
            // The order matters: with SIGALRM not yet blocked, its default action would kill the
            // child during the sleep. Blocked first, it falls due after 1 s, stays pending while
            // the child sleeps to 2 s, and is passed on through exec.
            sigset_t alarmSignal;
            sigemptyset(&alarmSignal);
            sigaddset(&alarmSignal, SIGALRM);
            ::sigprocmask(SIG_BLOCK, &alarmSignal, nullptr);
            ::alarm(1);
            ::sleep(2);
        });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, QStringLiteral("stratavue-thumbnailer: the preview took too long\n"));
    EXPECT_TRUE(outputFolder().isEmpty()) << outputFolder().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ThumbnailerProgram, AProgramThatHangsEndsAtItsOwnWallClockLimit)
{
    // The program sets its own clock: started without any alarm, it still ends at its wall-clock
    // limit. Here it hangs for good: the font configuration it is given is a FIFO nobody writes to,
    // whose opening waits for a writer.
    const QString fonts = path("fonts.conf");
    // Set up by hand rather than through runThumbnailer, which can neither set FONTCONFIG_FILE nor
    // wait longer than 60 s.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fonts).constData(), 0600), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), fonts);
    QProcess process;
    process.setProcessEnvironment(environment);
    // Cancels any alarm in the child, so that only a clock the program sets itself can end it.
    process.setChildProcessModifier([] { ::alarm(0); });
    process.start(QStringLiteral(STRATAVUE_THUMBNAILER_BINARY),
                  {fixture("cube-prusaslicer-0.2mm.gcode"), path("out/preview.png")});
    // Separates a program that cannot be started from one that hangs; without it a missing binary
    // would look like a wrong exit.
    ASSERT_TRUE(process.waitForStarted());
    // Waits for the program's own limit plus a minute, in milliseconds: a limit of 30 s would give
    // 90000. The margin is for slow machines.
    const bool ended = process.waitForFinished(int(ProcessLimits{}.wallClockSeconds + 60) * 1000);
    EXPECT_TRUE(ended) << "the program waits past its own limit";
    if (!ended) {
        // Ends the hanging child and collects it before the fixture deletes its folder. The checks
        // below then fail too, as a killed process is no normal exit.
        process.kill();
        process.waitForFinished();
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardError()),
              QStringLiteral("stratavue-thumbnailer: the preview took too long\n"));
    EXPECT_TRUE(outputFolder().isEmpty()) << outputFolder().join(QLatin1Char(' ')).toStdString();
}
