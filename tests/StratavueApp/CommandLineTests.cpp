/*
 * Runs the built program as a child process and checks what a caller sees of it: exit code, both
 * output streams, and the files written or left alone. The CommandLine fixture gives each test a
 * private home, temporary folder and work folder, and an environment without a display. Most tests
 * go through run(), which waits for the end; those that signal the program or its drawing use
 * start() and find the drawing process through /proc. A hook run in the child before the program
 * is loaded sets limits, user, process group or signal handling, and ends with a reserved status
 * if it fails.
 */
#include "GcodeCore/FileWriteError.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintDuration.h"
#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Model/PrinterPreset.h"

#include "tests/support/NeedleModel.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cerrno>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <grp.h>
#include <optional>
#include <span>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace stratavue;

namespace {

using namespace std::chrono_literals;

// Serves both as user id and as group id where the tests give up the superuser's rights or hand a
// file to someone else.
constexpr uid_t nobody = 65534;

// The status a test's preparation of the child (a limit, another user) ends it with when it fails:
// the program itself never ends with it.
constexpr int unprepared = 127;

struct ProgramRun {
    // False when the program never ran: it could not be started, or its preparation failed. Its
    // outcome then says nothing of the program.
    bool started = false;
    // Stays at -1 when the program could not be started, a value no ended process reports on
    // Linux, where exit codes run from 0 to 255.
    int exitCode = -1;
    QString output;
    QString errors;
};

// The program ends what it prints with a line feed. Comparing a whole stream with line(x)
// therefore also proves that nothing comes before or after that one line.
QString line(const QString& text) { return text + QLatin1Char('\n'); }

// Width and height as the PNG's header gives them; empty when the file is no PNG.
QSize pngHeaderSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Twenty-four bytes are enough: 8 of signature, 4 of chunk length, the 4 letters IHDR at
    // offset 12, then the width at 16 and the height at 20, four bytes each.
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    // Most significant byte first: the bytes 00 00 04 B0 give 4 * 256 + 176 = 1200. The cast to
    // unsigned char matters, since a plain char of 0xB0 may be negative and its sign bits would
    // spoil the value.
    const auto bigEndian = [&](int at) {
        int value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(head[at + i]);
        return value;
    };
    return {bigEndian(16), bigEndian(20)};
}

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a caller
// that needs the contents has to check for emptiness.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns nothing because ASSERT macros need a void function. A failed ASSERT leaves only this
// helper: the calling test goes on, with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString fixture(const char* name) { return QString::fromStdString(test::fixturePath(name).string()); }

// The processes `parent` has started from its main thread, as the kernel lists them.
std::vector<pid_t> childrenOf(qint64 parent)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    std::vector<pid_t> children;
    if (!file.open(QIODevice::ReadOnly))
        return children;
    // The kernel separates the ids with spaces and may end the list with one. The empty last word
    // is no number, so it is dropped instead of being read as process 0.
    for (const QByteArray& word : file.readAll().split(' ')) {
        bool number = false;
        const int pid = word.trimmed().toInt(&number);
        if (number)
            children.push_back(pid);
    }
    return children;
}

// The first child `parent` starts (the card's drawing); 0 when none comes within the limit.
pid_t firstChildOf(qint64 parent, std::chrono::seconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (const std::vector<pid_t> children = childrenOf(parent); !children.empty())
            return children.front();
        std::this_thread::sleep_for(1ms);
    }
    return 0;
}

// Whether the process has ended (gone, or a zombie nobody has reaped yet) within the limit.
bool endsWithin(pid_t process, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        // The line reads like "1234 (name) S 1 ...". The name may itself hold spaces and
        // parentheses, so the last closing one is sought, and the state letter stands two
        // characters after it. Z is a zombie and X a dead process. A line too short to hold a
        // state also counts as ended.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X')
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A print of `layers` layers of `perLayer` moves each: 4,000,000 moves make about 128 MB.
void writeLargePrint(const QString& path, int layers, int perLayer)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Millimetres, absolute positions and relative extrusion: with M83 the same E0.0123 on each
    // move deposits material each time.
    file.write("G21\nG90\nM83\n");
    QByteArray layer;
    // Layer n lies at 0.2 * (n + 1) mm, so 400 layers end at Z 80.0. Each layer is built in memory
    // and written at once, which keeps memory use to one layer however large the file is.
    for (int n = 0; n < layers; ++n) {
        layer = ";LAYER_CHANGE\n;Z:" + QByteArray::number(0.2 * (n + 1), 'f', 1) + "\nG1 Z" +
                QByteArray::number(0.2 * (n + 1), 'f', 1) + " F600\n";
        for (int i = 0; i < perLayer; ++i) {
            // Moves go back and forth between X 10.5 and X 60.5, while Y climbs by 0.1 from 10.00
            // to 59.90 and starts again after 500 moves.
            layer += i % 2 == 0 ? "G1 X10.5 Y" : "G1 X60.5 Y";
            layer += QByteArray::number(10 + (i % 500) * 0.1, 'f', 2) + " E0.0123 F1800\n";
        }
        ASSERT_EQ(file.write(layer), layer.size());
    }
}

// Whether `nobody` may run the program, read the print and enter the folder: a clone may lie where
// only its owner can go (root's home, a private temporary folder).
bool nobodyCanReach(const QString& program, const QString& print, const QString& folder)
{
    // The names are encoded before the fork, so that the child has only system calls left to make.
    // After a fork, a lock held by another thread of the parent would stay locked in the child.
    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray printPath = QFile::encodeName(print);
    const QByteArray folderPath = QFile::encodeName(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid() has given up the superuser's rights, the groups could
        // no longer be changed. The child leaves with _exit() so that it neither runs the test
        // program's exit handlers nor flushes its buffers a second time.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const bool reached = ::access(programPath.constData(), X_OK) == 0 &&
                             ::access(printPath.constData(), R_OK) == 0 && ::access(folderPath.constData(), X_OK) == 0;
        ::_exit(reached ? 0 : 1);
    }
    int status = 0;
    // Any other outcome counts as out of reach: a failed fork, a child ended by a signal, status 1
    // for a refused access and status 2 for rights that could not be given up.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program as a script, a terminal or a file manager's action starts it: no display of any
// kind, its own home and temporary folder, and the C locale (whose numbers are written in French).
class CommandLine : public ::testing::Test {
protected:
    // Each test has its own fixture object, so a test may change the environment or the program
    // path without effect on the next one. The variables removed here would otherwise come from
    // the session that runs the tests and give the program a display.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        ASSERT_TRUE(work.isValid());
        environment = home.environment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    }

    // Works on a copy, so the setting made for a card does not reach a later summarize in the same
    // test.
    QProcessEnvironment environmentFor(const QStringList& arguments) const
    {
        QProcessEnvironment childEnvironment = environment;
        // The card draws with Mesa's llvmpipe, whose threads end while LeakSanitizer's check at exit
        // runs: off, as for every program here that draws with OpenGL.
        if (arguments.value(0) == QLatin1String("card"))
            childEnvironment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        return childEnvironment;
    }

    // Starts the program; false when it could not be.
    bool start(QProcess& process, const QStringList& arguments, const std::function<void()>& inChild = {}) const
    {
        process.setProcessEnvironment(environmentFor(arguments));
        if (inChild)
            process.setChildProcessModifier(inChild);
        process.start(program, arguments);
        const bool started = process.waitForStarted(60000);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The
        // caller has to look at the result.
        EXPECT_TRUE(started) << program.toStdString() << ": " << process.errorString().toStdString();
        return started;
    }

    // Runs the program to its end; `inChild` prepares the child, and ends it with `unprepared` when it
    // cannot.
    ProgramRun run(const QStringList& arguments, const std::function<void()>& inChild = {}) const
    {
        QProcess process;
        // The default ProgramRun has started == false and exit code -1, so a test that goes on to
        // compare exit codes fails as well.
        if (!start(process, arguments, inChild))
            return {};
        EXPECT_TRUE(process.waitForFinished(180000)) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // An exit code means something only after a normal exit. A program ended by a signal did
        // run, so it counts as prepared here and is caught by the check of the exit status above.
        const bool prepared = process.exitStatus() != QProcess::NormalExit || process.exitCode() != unprepared;
        EXPECT_TRUE(prepared) << "the child could not be prepared";
        return {prepared, process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QString workPath(const QString& name) const { return work.filePath(name); }
    QString temporaryPath(const QString& name) const { return temporary.filePath(name); }
    // Hidden and system entries are included, so that a temporary file with a leading dot is
    // noticed too.
    QStringList temporaryEntries() const
    {
        return QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // The cube fixture under another name, its printer model line replaced when asked.
    QString printFile(const QString& path, const QByteArray& printerModel = {}) const
    {
        QByteArray bytes = contentsOf(fixture("cube-prusaslicer-0.2mm.gcode"));
        EXPECT_FALSE(bytes.isEmpty());
        if (!printerModel.isEmpty()) {
            // QByteArray::replace() does nothing when the text is not found. Checking for each
            // line first keeps a changed fixture from silently giving a print that still names its
            // old printer.
            EXPECT_TRUE(bytes.contains("; printer_model = MK3S\n"));
            bytes.replace("; printer_model = MK3S\n", "; printer_model = " + printerModel + '\n');
            // The file then names that printer alone and leaves its bed to the printer's preset.
            EXPECT_TRUE(bytes.contains("; printer_settings_id = Corpus MK3S-like 0.4 nozzle\n"));
            EXPECT_TRUE(bytes.contains("; bed_shape = 0x0,250x0,250x210,0x210\n"));
            bytes.replace("; printer_settings_id = Corpus MK3S-like 0.4 nozzle\n", "");
            bytes.replace("; bed_shape = 0x0,250x0,250x210,0x210\n", "");
        }
        QDir().mkpath(QFileInfo(path).path());
        writeFile(path, bytes);
        return path;
    }

    // Not constant: the test that acts as another user points it at a copy which that user can
    // run.
    QString program = QStringLiteral(STRATAVUE_APP_BINARY);
    test::PrivateHome home;
    QTemporaryDir temporary;
    QTemporaryDir work;
    QProcessEnvironment environment;
};

TEST_F(CommandLine, QtsOwnNotesStayOffTheStandardErrorUnlessAskedFor)
{
    // Without a runtime folder Qt has a note to make; it goes through the application's category,
    // silent by default.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString file = fixture("cube-prusaslicer-0.2mm.gcode");
    // The same command runs twice, first with the default logging rules and then with the
    // category's warnings enabled. Only the second run may write to the standard error, and both
    // must end with 0.
    const ProgramRun quiet = run({QStringLiteral("summarize"), file});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.errors, QString());

    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.orvalent.stratavue.qt.warning=true"));
    const ProgramRun told = run({QStringLiteral("summarize"), file});
    EXPECT_EQ(told.exitCode, 0);
    // What Qt says, when asked, comes under the application's category.
    for (const QString& said : told.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(said.startsWith(QStringLiteral("com.orvalent.stratavue.qt: "))) << said.toStdString();
    // The note belongs on the standard error: the standard output carries the summary alone, for
    // scripts to read.
    EXPECT_FALSE(told.output.contains(QStringLiteral("XDG_RUNTIME_DIR")));
}

TEST_F(CommandLine, SummarizesAPrintOnOneLine)
{
    struct Case {
        const char* fixture;
        const char* summary;
    };
    // The summaries hold the French decimal comma and the multiplication sign as UTF-8, hence
    // fromUtf8() in the comparison. Parts unknown to a file are left out along with their
    // separator, as the shorter line for the model shows.
    const Case cases[] = {
        {"cube-prusaslicer-0.2mm.gcode", "PrusaSlicer 2.5.0 · 100 couches · 29 min · 4 g · 20 × 20 × 20 mm"},
        // Cura lays this printer's first layer 0.3 mm thick: the cube it prints is 20.1 mm tall.
        {"cube-cura-0.2mm.gcode", "Cura 4.13.0 · 100 couches · 26 min · 6 g · 20 × 20 × 20,1 mm"},
        {"bracket-prusaslicer-0.2mm.gcode", "PrusaSlicer 2.5.0 · 150 couches · 57 min · 10 g · 90 × 20 × 30 mm"},
        {"cube-plate1.gcode.3mf", "PrusaSlicer 2.5.0 · 100 couches · 29 min · 4 g · 20 × 20 × 20 mm"},
        // A model names no slicer and extrudes nothing: three parts.
        {"cube20.stl", "100 couches · 3 min · 20 × 20 × 20 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const ProgramRun result = run({QStringLiteral("summarize"), fixture(c.fixture)});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, line(QString::fromUtf8(c.summary)));
        EXPECT_EQ(result.errors, QString());
    }
    // One layer is counted in the singular.
    const QString single = workPath(QStringLiteral("single.gcode"));
    // Two extruding moves under one layer mark: the least that makes a layer to count.
    writeFile(single, ";LAYER_CHANGE\n;Z:0.2\nG1 Z0.2 F600\nG1 X10 Y10 E1 F1200\nG1 X20 Y10 E2\n");
    const ProgramRun one = run({QStringLiteral("summarize"), single});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_TRUE(one.output.contains(QStringLiteral("1 couche ·"))) << one.output.toStdString();
    // Relative extrusion values read as absolute, as the file says, deposit almost nothing: the line says so.
    QString relative = QStringLiteral("M82\nG90\nG28\n");
    // M82 makes E a position. In each layer E goes to 0, then to 0.5, and the three moves after it
    // ask for 0.5 again: they extrude 0.5 - 0.5 = 0. Read as relative values, the same moves would
    // have laid 0.5 mm each, 2 mm a layer.
    for (int layer = 1; layer <= 10; ++layer)
        relative += QStringLiteral("G1 Z%1\nG1 X10 Y10 E0 F6000\nG1 X30 Y10 E0.5 F1200\nG1 X30 Y30 E0.5\n"
                                   "G1 X10 Y30 E0.5\nG1 X10 Y10 E0.5\n")
                        .arg(0.2 * layer);
    const QString relativeFile = workPath(QStringLiteral("relative.gcode"));
    writeFile(relativeFile, relative.toUtf8());
    const ProgramRun deposited = run({QStringLiteral("summarize"), relativeFile});
    EXPECT_EQ(deposited.exitCode, 0);
    EXPECT_TRUE(deposited.output.contains(AppStrings::message(ParseWarning::noExtrusion())))
        << deposited.output.toStdString();
    // Old Mac line ends, and a complete file whose last line has no line feed.
    const QString oldMac = workPath(QStringLiteral("old-mac.gcode"));
    // Carriage returns alone separate these lines. A reader that splits at line feeds only would
    // see one long comment, as the text begins with a semicolon, and would find no layer. The last
    // line, M84, has no end mark at all.
    writeFile(oldMac, ";LAYER_CHANGE\r;Z:0.2\rG1 Z0.2 F600\rG1 X10 Y10 E1 F1200\rG1 X20 Y10 E2\rM84");
    const ProgramRun mac = run({QStringLiteral("summarize"), oldMac});
    EXPECT_EQ(mac.exitCode, 0);
    EXPECT_TRUE(mac.output.contains(QStringLiteral("1 couche ·"))) << mac.output.toStdString();
    EXPECT_EQ(mac.errors, QString());
    // A print that deposits nothing has no size to give, not one of 0 × 0 × 0 mm.
    const QString dry = workPath(QStringLiteral("dry.gcode"));
    // All moves are travel, with no E value, so there is no printed volume to measure. The text
    // for missing dimensions must appear in place of a size.
    writeFile(dry, "G90\nG28\nG1 Z0.2 F1200\nG1 X10 Y10 F6000\nG1 X30 Y10 F1200\n");
    const ProgramRun nothing = run({QStringLiteral("summarize"), dry});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_TRUE(nothing.output.contains(AppStrings::summaryNoDimensions())) << nothing.output.toStdString();
    EXPECT_FALSE(nothing.output.contains(QStringLiteral("0 × 0 × 0"))) << nothing.output.toStdString();
    // A core application only: nothing of the settings or the instance's socket is made.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("config"))));
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("runtime"))).isEmpty());
}

// Without a time from its slicer a print is re-timed, never announced at its feed rates alone.
TEST_F(CommandLine, SummarizesAPrintWithoutADeclaredTimeWithItsRecalculatedDuration)
{
    QByteArray bytes;
    // Drops the rows that start with ;TIME and puts the line feeds back, since split() removes
    // them. Without these rows the slicer's duration is unknown to the parser.
    for (const QByteArray& row : contentsOf(fixture("cube-cura-0.2mm.gcode")).split('\n')) {
        if (!row.startsWith(";TIME"))
            bytes += row + '\n';
    }
    const auto contents = std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The same bytes are parsed here in the test process, to work out the expected duration with
    // the library's own calculation instead of a number written by hand.
    const PrintJob job = GcodeParser().parseSynchronously(contents, std::filesystem::path("cube.gcode"));
    ASSERT_EQ(job.durationSource, PrintJob::DurationSource::computed);
    // The expected value below uses the fallback printer's acceleration. A print that named a
    // printer could be timed with other limits, and the comparison would no longer hold.
    ASSERT_FALSE(job.printerModel.has_value()) << "timed for the fallback printer";
    const PrintDuration expected =
        PrintDuration::computedNow(job, MotionKinematics::Limits(PrinterPreset::fallback().acceleration));
    // If both durations had the same text, the test would pass even for a program that printed the
    // plain feed-rate time. This guards the sense of the comparison, not the program.
    ASSERT_NE(formattedDuration(expected), formattedDuration(job.estimatedDuration)) << "a case that tells them apart";

    const QString file = workPath(QStringLiteral("cube.gcode"));
    writeFile(file, bytes);
    const ProgramRun result = run({QStringLiteral("summarize"), file});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, line(QStringLiteral("Cura 4.13.0 · 100 couches · ") + formattedDuration(expected) +
                                  QString::fromUtf8(" · 6 g · 20 × 20 × 20,1 mm")));
}

TEST_F(CommandLine, RefusesWhatItCannotReadWithOneLine)
{
    writeFile(workPath(QStringLiteral("empty.gcode")), {});
    // The folder has a .gcode name, so its refusal comes from what it is and not from its
    // extension.
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("folder.gcode")));
    const QString fifo = workPath(QStringLiteral("fifo.gcode"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString missing = workPath(QStringLiteral("missing.gcode"));
    const QString folder = workPath(QStringLiteral("folder.gcode"));
    const QString empty = workPath(QStringLiteral("empty.gcode"));
    // A valid print, so that in the cases about arguments nothing but the arguments can be the
    // reason for refusal.
    const QString part = printFile(workPath(QStringLiteral("part.gcode")));
    const QString flashPrint = workPath(QStringLiteral("box.gx"));
    // The length is given because the bytes hold zeros: 11 characters up to the line feed, 4
    // zeros, a colon and 3 zeros make 19. Without it the array would end at the first zero, after
    // 11 bytes.
    writeFile(flashPrint, QByteArray("xgcode 1.0\n\0\0\0\0:\0\0\0", 19));
    const QString summarize = QStringLiteral("summarize");
    const QString card = QStringLiteral("card");
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        QString error;
    };
    // Two exit codes are told apart: 2 when the contents cannot be used or the command line is
    // wrong, 1 when the path leads to no regular file. Both subcommands follow the same rule.
    const Case cases[] = {
        {"an empty file", {summarize, empty}, 2, AppStrings::text(u"errorEmptyFile")},
        {"the card of an empty file", {card, empty}, 2, AppStrings::text(u"errorEmptyFile")},
        {"PrusaSlicer's binary G-code",
         {summarize, fixture("real/mini_cube_prusaslicer2.8.1_mk4s.bgcode")},
         2,
         AppStrings::text(u"errorBinaryGcodeBgcode")},
        {"FlashPrint's .gx", {summarize, flashPrint}, 2, AppStrings::text(u"errorBinaryGcodeGx")},
        {"a missing file", {summarize, missing}, 1, AppStrings::commandFileMissing(missing)},
        {"a folder", {summarize, folder}, 1, AppStrings::commandFileNotRegular(folder)},
        // Opened, a FIFO would wait for a writer for ever.
        {"a FIFO", {summarize, fifo}, 1, AppStrings::commandFileNotRegular(fifo)},
        {"the card of a FIFO", {card, fifo}, 1, AppStrings::commandFileNotRegular(fifo)},
        {"no file", {summarize}, 2, AppStrings::commandOneFile(summarize)},
        {"two files", {card, part, part}, 2, AppStrings::commandOneFile(card)},
        {"an unknown card size",
         {card, QStringLiteral("--size"), QStringLiteral("large"), part},
         2,
         AppStrings::commandSizeUnknown(QStringLiteral("large"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.errors, line(c.error));
        EXPECT_EQ(result.output, QString());
        // A refused command must leave the temporary folder empty too, for a card as much as for a
        // summary.
        EXPECT_TRUE(temporaryEntries().isEmpty()) << temporaryEntries().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CommandLine, WritesTheCardInTheChosenSizeWithoutADisplay)
{
    const QString part = printFile(workPath(QStringLiteral("part.gcode")));
    const QString chosen = workPath(QStringLiteral("cards/my card.png"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(chosen).path()));
    struct Case {
        const char* name;
        QStringList options;
        QString written;
        QSize size;
    };
    // The order counts: the second case writes to the same default path as the first, so it also
    // shows that a user's own earlier card may be replaced. The new size proves that the file is
    // the new one.
    const Case cases[] = {
        {"square by default, in the temporary folder", {}, temporaryPath(QStringLiteral("part.png")), {1200, 1200}},
        {"portrait, over the earlier card",
         {QStringLiteral("--size"), QStringLiteral("portrait")},
         temporaryPath(QStringLiteral("part.png")),
         {1080, 1350}},
        {"square where asked",
         {QStringLiteral("--output"), chosen, QStringLiteral("--size"), QStringLiteral("square")},
         chosen,
         {1200, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run(QStringList{QStringLiteral("card"), part} + c.options);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_EQ(result.output, line(c.written));
        // Reads the size from the file's header and then loads the whole picture below: a
        // truncated file could pass the first check but not the second.
        EXPECT_EQ(pngHeaderSize(c.written), c.size);
        QImage card;
        ASSERT_TRUE(card.load(c.written, "PNG"));
        EXPECT_TRUE(test::hasDrawing(card));
        test::keepPicture(card, QStringLiteral("CommandLine"),
                          QStringLiteral("card-%1x%2").arg(c.size.width()).arg(c.size.height()));
    }
    // Three cards were made, two of them under one name in the temporary folder and one in the
    // chosen folder. Each folder must hold just its one picture, with no hidden working file
    // beside it.
    EXPECT_EQ(temporaryEntries(), QStringList{QStringLiteral("part.png")}) << "no temporary file left";
    EXPECT_EQ(QDir(QFileInfo(chosen).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("my card.png")});
}

TEST_F(CommandLine, AnUnknownPrinterModelGetsTheFallbackBed)
{
    // The fallback preset's bed is the 250 × 210 mm of the cube's own printer; an Ender 3's is
    // 220 × 220 mm. Only the picture above the panel is compared: the panel names the printer.
    const auto snapshot = [this](const char* folder, const QByteArray& model) {
        const QString card = workPath(QString::fromLatin1(folder) + QStringLiteral("/part.png"));
        const QString print = printFile(workPath(QString::fromLatin1(folder) + QStringLiteral("/part.gcode")), model);
        const ProgramRun result = run({QStringLiteral("card"), print, QStringLiteral("--output"), card});
        EXPECT_EQ(result.exitCode, 0) << folder << ": " << result.errors.toStdString();
        QImage picture(card, "PNG");
        // Keeps the top seven tenths: 1200 * 7 / 10 = 840 rows. A picture that could not be loaded
        // is returned as it is, null.
        return picture.isNull() ? picture : picture.copy(0, 0, picture.width(), picture.height() * 7 / 10);
    };
    const QImage known = snapshot("known", {});
    const QImage unknown = snapshot("unknown", "ZX Prototype 9000");
    const QImage ender = snapshot("ender", "ENDER-3");
    // Two null pictures would compare equal, so one must be known to be loaded before the equality
    // below means anything.
    ASSERT_FALSE(unknown.isNull());
    EXPECT_EQ(unknown, known);
    // Shows that the comparison can see a different bed at all. Without it, a view that never drew
    // the bed would pass the equality above.
    EXPECT_NE(unknown, ender);
}

TEST_F(CommandLine, TheCardOfANeedleTwentyMetresTallIsMade)
{
    const QString needle = workPath(QStringLiteral("needle.stl"));
    writeFile(needle, test::needles(1, 19'990.0f));
    // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle: 80 + 4 + 50 =
    // 134, so the model is a single triangle.
    ASSERT_EQ(QFileInfo(needle).size(), 134);
    const QString card = workPath(QStringLiteral("needle.png"));
    const ProgramRun result = run({QStringLiteral("card"), needle, QStringLiteral("--output"), card});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.output, line(card));
    EXPECT_EQ(pngHeaderSize(card), QSize(1200, 1200));
    QImage picture(card, "PNG");
    // Looks for a drawing in the part above the panel only, as the panel's text would count as a
    // drawing even if the model were missing.
    EXPECT_TRUE(test::hasDrawing(picture.copy(0, 0, picture.width(), picture.height() * 7 / 10)));
    test::keepPicture(picture, QStringLiteral("CommandLine"), QStringLiteral("card-needle-20m"));
}

TEST_F(CommandLine, ACardThatCannotBeWrittenLeavesNothing)
{
    std::function<void()> asAnotherUser;
    // Permissions do not bind the superuser: the card is then made as nobody, from a folder nobody
    // can enter, with a copy of the program and of the print there. The clone and this test's own
    // temporary folders may lie where only their owner can go.
    std::optional<QTemporaryDir> reachable;
    QString folder = work.path();
    if (::geteuid() == 0) {
        for (const QString& parent : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
            // QTemporaryDir makes folders that only their owner can enter, so the mode is widened
            // to 0755. A second emplace() removes the folder of the attempt before it.
            reachable.emplace(parent + QStringLiteral("/stratavue-nobody-XXXXXX"));
            if (!reachable->isValid() || ::chmod(QFile::encodeName(reachable->path()).constData(), 0755) != 0)
                continue;
            const QString copy = reachable->filePath(QStringLiteral("stratavue"));
            // A hard link is quick and needs no space, but it fails when the two folders lie on
            // different file systems. A real copy is then made instead.
            const bool copied =
                ::link(QFile::encodeName(program).constData(), QFile::encodeName(copy).constData()) == 0 ||
                QFile::copy(program, copy);
            if (copied && ::chmod(QFile::encodeName(copy).constData(), 0755) == 0) {
                program = copy;
                folder = reachable->path();
                break;
            }
        }
        asAnotherUser = [] {
            // Groups first and the user last, as the superuser's rights are needed for the first
            // two calls. On failure the reserved status keeps run() from taking the result for the
            // program's own.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(unprepared);
        };
    }
    // The print lies beside the locked folder and not inside it, so the print can be read and the
    // locked folder must be empty at the end.
    const QString part = printFile(folder + QStringLiteral("/part.gcode"));
    const QString locked = folder + QStringLiteral("/locked");
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("locked")));
    ASSERT_EQ(::chmod(QFile::encodeName(part).constData(), 0644), 0);
    // Mode 0555 lets anyone list and enter the folder but not create a file in it, which is what
    // makes the write fail with EACCES.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // Checked only after the copy, the print and the folder have their final modes. An unreachable
    // program would otherwise look like a program that refuses the card.
    if (asAnotherUser && !nobodyCanReach(program, part, locked))
        GTEST_SKIP() << "no temporary folder here lets nobody run a copy of the program";
    const QString card = locked + QStringLiteral("/part.png");
    const ProgramRun result = run({QStringLiteral("card"), part, QStringLiteral("--output"), card}, asAnotherUser);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 1);
    // Compares the end of the standard error, so lines before the refusal do not matter. The
    // expected text is built from the same error value the program should meet, which ties the
    // message to its cause.
    EXPECT_TRUE(result.errors.endsWith(line(AppStrings::commandCardFailed(
        part, AppStrings::fileWriteCause(FileWriteError(FileWriteError::Code::accessDenied, EACCES, {}))))))
        << result.errors.toStdString();
    EXPECT_EQ(result.output, QString());
    EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CommandLine, NeverReplacesAnotherUsersNameInTheTemporaryFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user";
    const QString part = printFile(workPath(QStringLiteral("part.gcode")));
    const QString target = workPath(QStringLiteral("target.txt"));
    writeFile(target, "mine");
    const QString card = temporaryPath(QStringLiteral("part.png"));
    struct Case {
        const char* name;
        std::function<bool()> lay;
    };
    const Case cases[] = {
        {"a file", [&] { return QFile(card).open(QIODevice::WriteOnly); }},
        {"a link", [&] { return QFile::link(target, card); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the name left by the case before. On a link this removes the link and not the
        // file it points to; in the first case there is nothing to remove.
        QFile::remove(card);
        ASSERT_TRUE(c.lay());
        // lchown() changes the link itself. chown() would follow it and give away target.txt
        // instead, leaving a link that belongs to this user.
        ASSERT_EQ(::lchown(QFile::encodeName(card).constData(), nobody, nobody), 0);
        const ProgramRun result = run({QStringLiteral("card"), part});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, line(AppStrings::commandCardNameTaken(card)));
        struct stat status {};
        // lstat() looks at the name and not at what it points to: the owner must still be nobody,
        // which shows that the file or link was neither replaced nor removed and made again.
        ASSERT_EQ(::lstat(QFile::encodeName(card).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, nobody);
        // A card written through the link would have landed in this file, so its contents are
        // checked in both cases.
        EXPECT_EQ(contentsOf(target), QByteArray("mine"));
        EXPECT_EQ(temporaryEntries(), QStringList{QStringLiteral("part.png")});
    }
}

TEST_F(CommandLine, HelpNamesTheSubcommandsInFrench)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList texts;
    };
    // The expected texts come partly from AppStrings and partly as plain words. The plain ones pin
    // the French wording of the argument and the size names, which a comparison with the program's
    // own strings could not do.
    const Case cases[] = {
        {"the application",
         {QStringLiteral("--help")},
         {QStringLiteral("summarize FICHIER"), QStringLiteral("card FICHIER"), AppStrings::commandSummarizeTitle(),
          AppStrings::commandCardTitle(), AppStrings::cardSizeTypeTitle(), QStringLiteral("Carrée"),
          QStringLiteral("Verticale")}},
        {"summarize",
         {QStringLiteral("summarize"), QStringLiteral("--help")},
         {QStringLiteral("summarize [options] FICHIER"), AppStrings::commandSummarizeTitle(),
          AppStrings::commandFileArgument()}},
        {"card",
         {QStringLiteral("card"), QStringLiteral("-h")},
         {QStringLiteral("card [options] FICHIER"), AppStrings::commandCardTitle(), QStringLiteral("--size"),
          QStringLiteral("--output"), AppStrings::cardSizeTypeTitle(), QStringLiteral("Carrée"),
          QStringLiteral("Verticale")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        // The help wraps long lines: compare it as one line.
        const QString help = result.output.simplified();
        // Both sides go through simplified(), which turns each run of spaces and line breaks into
        // one space, so a title broken over two lines is still found.
        for (const QString& text : c.texts) {
            EXPECT_TRUE(help.contains(text.simplified())) << text.toStdString() << " missing from\n"
                                                          << result.output.toStdString();
        }
    }
}

} // namespace

TEST_F(CommandLine, ACardBeyondTheFileSizeLimitFailsWithItsCauseAndLeavesNothing)
{
    const QString part = printFile(workPath(QStringLiteral("part.gcode")));
    const QString card = workPath(QStringLiteral("out/part.png"));
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("out")));
    // The limit a shell's `ulimit -f` sets: a card is far larger than 4 KiB.
    const auto smallFiles = [] {
        // Soft and hard limit are both 4096 bytes, so the program cannot raise it again. A write
        // past the limit also brings SIGXFSZ, which ends a process by default: for exit code 1 and
        // a message with the cause, the program has to outlive that signal.
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(unprepared);
    };
    const ProgramRun result = run({QStringLiteral("card"), part, QStringLiteral("--output"), card}, smallFiles);
    EXPECT_EQ(result.exitCode, 1) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.endsWith(line(AppStrings::commandCardFailed(
        part, AppStrings::fileWriteCause(FileWriteError(FileWriteError::Code::fileTooLarge, EFBIG, {}))))))
        << result.errors.toStdString();
    // The output folder holds nothing else, so even the first 4 KiB of a card left under a
    // temporary name would show here.
    EXPECT_TRUE(QDir(workPath(QStringLiteral("out")))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(CommandLine, ACardIsNeverWrittenOverADeviceOrAPipe)
{
    const QString part = printFile(workPath(QStringLiteral("part.gcode")));
    const QString pipe = workPath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString deviceLink = workPath(QStringLiteral("device.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), deviceLink));
    // The same refusal is expected for a FIFO, for a link to a device and for the device itself.
    // Opening the FIFO for writing would wait for a reader that never comes, so the kind of file
    // has to be known before that.
    for (const QString& destination : {pipe, deviceLink, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(destination.toStdString());
        const ProgramRun result = run({QStringLiteral("card"), part, QStringLiteral("--output"), destination});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.errors.endsWith(line(AppStrings::commandCardFailed(
            part, AppStrings::fileWriteCause(FileWriteError(FileWriteError::Code::notRegularFile, 0, {}))))))
            << result.errors.toStdString();
    }
    struct stat status {};
    // A card renamed over the pipe would not fail at all but leave a regular file in its place.
    // The kinds of the pipe and the device are therefore checked, along with the link's target.
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(QFileInfo(deviceLink).symLinkTarget(), QStringLiteral("/dev/null"));
    // Run by the superuser, a program could really replace /dev/null for the whole system, hence
    // the look at the device itself.
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("device.png"), QStringLiteral("part.gcode"), QStringLiteral("pipe.png")}));
}

TEST_F(CommandLine, ACardIsNeverWrittenOverItsOwnPrint)
{
    const QString part = printFile(workPath(QStringLiteral("part.gcode")));
    const QByteArray print = contentsOf(part);
    const QString symbolicLink = workPath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(part, symbolicLink));
    const QString hardLink = workPath(QStringLiteral("hard.png"));
    ASSERT_EQ(::link(QFile::encodeName(part).constData(), QFile::encodeName(hardLink).constData()), 0);
    // A print named like its card, in the temporary folder where the card goes by default.
    const QString namedLikeItsCard = printFile(temporaryPath(QStringLiteral("part.png")));
    const QString other = workPath(QStringLiteral("other.png"));
    const auto output = [](const QString& destination) { return QStringList{QStringLiteral("--output"), destination}; };
    struct Case {
        const char* name;
        QString print;
        QStringList options;
        bool refused;
    };
    // The last case is the counterpart: with the same print and another destination the card is
    // made, so the refusals above cannot come from a program that refuses everything.
    const Case cases[] = {
        {"the print's own path", part, output(part), true},
        {"the print by another spelling", part, output(workPath(QStringLiteral("./part.gcode"))), true},
        {"a symbolic link to the print", part, output(symbolicLink), true},
        {"a hard link to the print", part, output(hardLink), true},
        {"the default name, which is the print's", namedLikeItsCard, {}, true},
        {"another file", part, output(other), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, since one case uses a different print from the others.
        const QByteArray before = contentsOf(c.print);
        const ProgramRun result = run(QStringList{QStringLiteral("card"), c.print} + c.options);
        if (c.refused) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.errors, line(AppStrings::commandCardFailed(
                                         c.print, AppStrings::fileWriteCause(FileWriteError(
                                                      FileWriteError::Code::destinationIsSource, 0, {})))));
            EXPECT_EQ(result.output, QString());
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
            EXPECT_EQ(pngHeaderSize(other), QSize(1200, 1200));
        }
        EXPECT_EQ(contentsOf(c.print), before) << "the print is untouched";
    }
    EXPECT_EQ(contentsOf(part), print);
    // The link must still be a link to the print. Writing a new file under its name would spare
    // the print's contents but lose the link.
    EXPECT_EQ(QFileInfo(symbolicLink).symLinkTarget(), part);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("hard.png"), QStringLiteral("link.png"), QStringLiteral("other.png"),
                           QStringLiteral("part.gcode")}));
    EXPECT_EQ(temporaryEntries(), QStringList{QStringLiteral("part.png")});
}

TEST_F(CommandLine, ACardWhoseDrawingIsEndedByASignalEndsInOneFrenchLine)
{
    // The drawing runs in a child process: a driver that faults or aborts there (as one does when the
    // address space runs out) ends only the child, and the card is refused in one French line. The
    // signal is sent to the drawing as soon as it starts, long before any card of this print is made,
    // however fast the machine.
    const QString print = workPath(QStringLiteral("large.gcode"));
    // 400 layers of 1,000 moves make 400,000 moves, about 12 MB: enough work for the signal to
    // arrive before the card is done.
    writeLargePrint(print, 400, 1'000);
    const QString card = workPath(QStringLiteral("out/large.png"));
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("out")));
    // SIGKILL cannot be handled by the drawing, while SIGABRT is what abort() raises. The program
    // must report both in the same form, with the signal named in its message.
    for (const int signal : {SIGKILL, SIGABRT}) {
        SCOPED_TRACE(signal);
        const QStringList arguments{QStringLiteral("card"), print, QStringLiteral("--output"), card};
        QProcess process;
        ASSERT_TRUE(start(process, arguments));
        const pid_t drawing = firstChildOf(process.processId());
        // Stops the test when no drawing was found: kill() with process 0 would send the signal to
        // the test's own group.
        ASSERT_GT(drawing, 0);
        ASSERT_EQ(::kill(drawing, signal), 0);
        ASSERT_TRUE(process.waitForFinished(180000));
        // The signal went to the child alone, so the program itself must end normally with code 1
        // and not share the child's end.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_EQ(
            QString::fromUtf8(process.readAllStandardError()).toStdString(),
            line(AppStrings::commandCardFailed(print, AppStrings::commandDrawingInterrupted(signal))).toStdString());
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
        EXPECT_TRUE(QDir(workPath(QStringLiteral("out")))
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

TEST_F(CommandLine, ACardEndsWithTheProgramThatAskedForIt)
{
    // A caller that gives up (a script's timeout, a terminal's Ctrl+C) ends the program: its drawing
    // ends with it, and nothing is written or printed after.
    const QString print = workPath(QStringLiteral("large.gcode"));
    writeLargePrint(print, 400, 1'000);
    const QString card = workPath(QStringLiteral("out/large.png"));
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("out")));
    // SIGTERM could be handled by the program and passed on, but SIGKILL gives it no chance to do
    // anything. The drawing must end in both cases, so its end cannot depend on work done by the
    // dying program.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        QProcess process;
        ASSERT_TRUE(start(process, {QStringLiteral("card"), print, QStringLiteral("--output"), card}));
        const pid_t drawing = firstChildOf(process.processId());
        ASSERT_GT(drawing, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(60000));
        // QProcess reports a process ended by a signal as CrashExit, which shows that the program
        // did not turn the signal into an ordinary exit.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        const bool ended = endsWithin(drawing, 20s);
        EXPECT_TRUE(ended) << "the drawing goes on without its program";
        // Ends a drawing that is still running, so that it does not slow the next round or write
        // into the folder checked below.
        if (!ended)
            ::kill(drawing, SIGKILL);
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
        // Looked at only after the drawing has ended, since until then it could still create a
        // file.
        EXPECT_TRUE(QDir(workPath(QStringLiteral("out")))
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

TEST_F(CommandLine, ACardStartedWithChildSignalsIgnoredIsMadeAndSaidMade)
{
    // Daemons and scripts ignore SIGCHLD to have their children reaped for them; the setting survives
    // exec.
    const QString part = printFile(workPath(QStringLiteral("part.gcode")));
    const QString card = workPath(QStringLiteral("part.png"));
    // With SIGCHLD ignored, the system discards the status of ended children and waitpid() fails
    // with ECHILD. A program that judged its drawing by that status alone would report a failure
    // for a card that was in fact made.
    const ProgramRun result = run({QStringLiteral("card"), part, QStringLiteral("--output"), card}, [] {
        if (::signal(SIGCHLD, SIG_IGN) == SIG_ERR)
            ::_exit(unprepared);
    });
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.errors, QString());
    EXPECT_EQ(result.output, line(card));
    EXPECT_EQ(pngHeaderSize(card), QSize(1200, 1200));
}

TEST_F(CommandLine, ACardStillDrawingAtItsBoundSaysItTookTooLong)
{
    // Without any memory limit, a drawing held past the card's bound (a busy machine, a slow disk) is
    // told as such, not as a model too complex. Held here by stopping it.
    const QString part = printFile(workPath(QStringLiteral("part.gcode")));
    const QString card = workPath(QStringLiteral("out/part.png"));
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("out")));
    rlimit addressSpace{};
    // Under an address-space limit a late drawing may be explained in another way, so the test is
    // meaningful only without one. The limit is inherited by the child, so this process's own
    // value tells.
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &addressSpace), 0);
    if (addressSpace.rlim_cur != RLIM_INFINITY)
        GTEST_SKIP() << "this test runs under an address-space limit, which its program inherits";
    QProcess process;
    // In a process group of its own, whose leader's parent is this test: a stopped member of a group
    // left orphaned (as a background job's may be) would be sent SIGHUP by the system.
    ASSERT_TRUE(start(process, {QStringLiteral("card"), part, QStringLiteral("--output"), card}, [] {
        if (::setpgid(0, 0) != 0)
            ::_exit(unprepared);
    }));
    const pid_t drawing = firstChildOf(process.processId());
    ASSERT_GT(drawing, 0);
    // SIGSTOP can be neither caught nor ignored, so the drawing makes no progress from here on but
    // does not end either. Only the program's own time limit can bring the run to its end.
    ASSERT_EQ(::kill(drawing, SIGSTOP), 0);
    // This wait has to be longer than the program's own bound, or the test would give up before
    // the message it looks for is printed.
    ASSERT_TRUE(process.waitForFinished(180000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).toStdString(),
              line(AppStrings::commandCardFailed(part, AppStrings::commandTookTooLong(90))).toStdString());
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    EXPECT_TRUE(QDir(workPath(QStringLiteral("out")))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(CommandLine, ThePrintedPathIsTheWrittenPath)
{
    // A script reads the file at the printed path: a line break in the name is printed as it is.
    const QString print = printFile(workPath(QStringLiteral("new\nline.gcode")));
    const QString chosen = workPath(QStringLiteral("cards/my\ncard.png"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(chosen).path()));
    struct Case {
        const char* name;
        QStringList options;
        QString written;
    };
    const Case cases[] = {
        {"in the temporary folder", {}, temporaryPath(QStringLiteral("new\nline.png"))},
        {"where asked", {QStringLiteral("--output"), chosen}, chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run(QStringList{QStringLiteral("card"), print} + c.options);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_EQ(result.errors, QString());
        EXPECT_EQ(result.output, line(c.written));
        // Opens the file by the printed text itself, less the final line feed, as a script would.
        // That proves the path usable, not merely equal to the expected one.
        EXPECT_EQ(pngHeaderSize(result.output.chopped(1)), QSize(1200, 1200));
    }
    // A line of failure stays one line: the name's line break is shown as '?'.
    const ProgramRun refused = run({QStringLiteral("card"), print, QStringLiteral("--output"), print});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.errors.count(QLatin1Char('\n')), 1) << refused.errors.toStdString();
}

TEST_F(CommandLine, UnderAnAddressSpaceLimitTheCardIsMadeOrRefusedInOneFrenchLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space: only an optimised build runs "
                    "under these limits";
#else
    const QString print = fixture("real/mini_cube_prusaslicer2.6.0_mini.gcode");
    // Read from the test's own environment, because SetUp() has removed the variable from the one
    // given to the program. Without a display on this machine the second half of the runs is left
    // out.
    const QString display = QProcessEnvironment::systemEnvironment().value(QStringLiteral("DISPLAY"));
    const QString card = workPath(QStringLiteral("card.png"));
    for (const bool withDisplay : {false, true}) {
        if (withDisplay && display.isEmpty())
            continue;
        // The steps go from limits that may stop the program early to one that may leave room
        // enough. Which of them lets the card through depends on the machine, so the test fixes no
        // threshold: each run must end in a full success or a clear refusal.
        for (const rlim_t kibibytes :
             {300'000, 450'000, 600'000, 900'000, 1'200'000, 1'600'000, 2'000'000, 3'000'000}) {
            SCOPED_TRACE(std::to_string(kibibytes) + " KiB" + (withDisplay ? ", with a display" : ""));
            if (withDisplay)
                environment.insert(QStringLiteral("DISPLAY"), display);
            // A shift by 10 multiplies by 1024: 300,000 KiB become 307,200,000 bytes.
            const rlim_t bytes = kibibytes << 10;
            const ProgramRun result = run({QStringLiteral("card"), print, QStringLiteral("--output"), card}, [bytes] {
                const rlimit limit{bytes, bytes};
                if (::setrlimit(RLIMIT_AS, &limit) != 0)
                    ::_exit(unprepared);
            });
            // Takes the display out again before any check can leave the test, so the fixture's
            // environment is without one between runs.
            environment.remove(QStringLiteral("DISPLAY"));
            ASSERT_TRUE(result.started);
            if (result.exitCode == 0) {
                EXPECT_EQ(result.output, line(card));
                EXPECT_EQ(result.errors, QString());
                EXPECT_EQ(pngHeaderSize(card), QSize(1200, 1200));
            } else {
                // A refusal has to be complete: code 1, nothing on the standard output, a single
                // line that starts with the program's name, and no card. A crash or a half-written
                // file fits neither branch.
                EXPECT_EQ(result.exitCode, 1);
                EXPECT_EQ(result.output, QString());
                EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
                EXPECT_TRUE(result.errors.startsWith(QStringLiteral("stratavue\u00a0: ")))
                    << result.errors.toStdString();
                EXPECT_FALSE(QFileInfo::exists(card));
            }
            // Clears the card of a successful run, so that the next limit starts from an empty
            // folder. Whatever remains after this is a leftover of the program, which the check
            // below catches.
            QFile::remove(card);
            EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        }
    }
#endif
}
