/*
 * Checks how the application starts, from its choice of locale and the checks on its arguments to
 * a full run. The first tests call the launch functions inside the test process, with the locale,
 * environment or folder passed in, so the machine's own settings do not decide the result. The
 * later ones start the built program as a child and judge it by exit code, output streams and
 * socket. A child gets either the caller's environment stripped of its display, or one from a
 * private home with the offscreen platform added.
 */
#include "Stratavue/App/AppLocale.h"
#include "Stratavue/App/LaunchFiles.h"
#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/Desktop/InstanceRequest.h"
#include "Stratavue/Desktop/SingleInstance.h"
#include "Stratavue/Model/AppStrings.h"

#include "tests/support/PrivateHome.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace stratavue;

namespace {

// The platform choice goes along with the two display names, because hasDisplay counts "offscreen"
// as a display: a test run that had it set would otherwise hand it on to the child. Other
// variables are kept.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}

// The two streams stay apart so that a test can require the exact text of standard error.
struct ProcessRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Blocks until the program ends, so it suits only launches that end by themselves; one that opened
// its window would use up the 30 seconds. A child still running then is killed when the QProcess
// is destroyed.
ProcessRun runApplication(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(STRATAVUE_APP_BINARY), arguments);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning ProcessRun cannot do.
    EXPECT_TRUE(process.waitForFinished(30000)) << arguments.join(QLatin1Char(' ')).toStdString();
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

TEST(AppLocale, SystemLocaleWithoutALanguageFormatsInFrench)
{
    struct Case {
        const char* name;
        QLocale system;
        const char* thousand;
        const char* money;
    };
    // The C and French rows expect the same text, since a system locale that names no language
    // falls back to French formats, while en_US keeps its own. The escapes are no-break spaces,
    // narrow in "1 000" and full width before the euro sign; an ordinary space would not compare
    // equal.
    const Case cases[] = {
        {"C", QLocale::c(), "1\u202f000", "22,00\u00a0€"},
        {"fr_FR", QLocale(QStringLiteral("fr_FR")), "1\u202f000", "22,00\u00a0€"},
        // The currency is the one chosen in the settings (euros by default), never the locale's.
        {"en_US", QLocale(QStringLiteral("en_US")), "1,000", "€22.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QLocale locale = interfaceLocale(c.system);
        EXPECT_EQ(locale.toString(1000), QString::fromUtf8(c.thousand));
        EXPECT_EQ(AppStrings::money(22, locale), QString::fromUtf8(c.money));
    }
}

TEST(AppLocale, DisplayIsNeededOnlyByTheDesktopPlatforms)
{
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> variables;
        bool expected;
    };
    // A named platform decides which variable counts: xcb with only WAYLAND_DISPLAY is refused,
    // and so is wayland-egl with only DISPLAY. With no platform named, either variable is enough.
    // A variable set to an empty string counts as not set.
    const Case cases[] = {
        {"nothing set", {}, false},
        {"X11", {{"DISPLAY", ":0"}}, true},
        {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {"xcb named without a display", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {"wayland named without a display", {{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", ":0"}}, false},
        {"offscreen needs none", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"empty display", {{"DISPLAY", ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty, so the display of the test run cannot leak into a row.
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.variables)
            environment.insert(QLatin1String(name), QLatin1String(value));
        EXPECT_EQ(hasDisplay(environment), c.expected);
    }
}

TEST(AppLocale, QtsOwnTextsAreFrench)
{
    test::ensureApplication();
    // Fatal, because without a translator translate() returns its source text and the next check
    // would merely report "Cancel".
    ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance()))
        << "Qt's French translations are missing (Debian package qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
}

TEST(LaunchFiles, BadArgumentsAreRefusedWithAReason)
{
    QTemporaryDir folder;
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(folder.filePath(QStringLiteral("part.gcode"))).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("prints"));
    const QString part = folder.filePath(QStringLiteral("part.gcode"));
    const QString missing = folder.filePath(QStringLiteral("gone.gcode"));
    const QString prints = folder.filePath(QStringLiteral("prints"));

    // Relative names are resolved against the folder given as second argument. Of the six
    // arguments, "part.gcode" and the absolute path both become `part` and are both kept, so
    // duplicates are not merged. The other four are refused in the order given: blanks count as
    // empty, and the missing file and the folder are reported by full path.
    const LaunchFiles files = checkedLaunchFiles({QStringLiteral("part.gcode"), QString(), QStringLiteral("  "),
                                                  QStringLiteral("gone.gcode"), QStringLiteral("prints"), part},
                                                 folder.path());
    EXPECT_EQ(files.accepted, (QStringList{part, part}));
    EXPECT_EQ(files.refusals,
              (QStringList{AppStrings::launchArgumentEmpty(), AppStrings::launchArgumentEmpty(),
                           AppStrings::launchArgumentMissing(missing), AppStrings::launchArgumentNotFile(prints)}));

    if (geteuid() != 0) { // the superuser reads every file
        const QString locked = folder.filePath(QStringLiteral("locked.gcode"));
        QFile(locked).open(QIODevice::WriteOnly);
        // The file exists and is a regular one, so only the lack of read permission is left as a
        // reason to refuse it.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        EXPECT_EQ(checkedLaunchFiles({locked}, folder.path()).refusals,
                  QStringList{AppStrings::launchArgumentUnreadable(locked)});
    }
}

TEST(Launch, HelpAndVersionNeedNoDisplay)
{
    test::ensureApplication();
    const ProcessRun help = runApplication({QStringLiteral("--help")}, withoutDisplay());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains(QStringLiteral("--open"))) << help.output.toStdString();
    EXPECT_TRUE(help.output.contains(AppStrings::launchOptionOpen())) << help.output.toStdString();

    const ProcessRun version = runApplication({QStringLiteral("--version")}, withoutDisplay());
    EXPECT_EQ(version.exitCode, 0);
    // Only the name and the space after it are fixed, so a new version number does not break the
    // test.
    EXPECT_TRUE(version.output.startsWith(QStringLiteral("Stratavue "))) << version.output.toStdString();
}

TEST(Launch, HelpIsWhollyFrench)
{
    test::ensureApplication();
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProcessRun help = runApplication({QString::fromLatin1(option)}, withoutDisplay());
        EXPECT_EQ(help.exitCode, 0);
        const QString text = help.output;
        // Qt's own lines and the argument's English name are gone…
        for (const char* english : {"Displays", "help on", "commandline", "Qt specific", "--help-all", "[FILE",
                                    " files", "version information"}) {
            // Not fatal, so one run lists each English text that is left. The search is
            // case-sensitive.
            EXPECT_FALSE(text.contains(QString::fromLatin1(english))) << english << " in\n" << text.toStdString();
        }
        // …and the French ones stand in their place.
        for (const QString& french :
             {AppStrings::launchOptionHelp(), AppStrings::launchOptionVersion(), AppStrings::launchOptionFiles(),
              AppStrings::launchFilesSyntax(), QStringLiteral("--version"), QStringLiteral("--help")}) {
            EXPECT_TRUE(text.contains(french)) << french.toStdString() << " missing from\n" << text.toStdString();
        }
    }
}

TEST(Launch, WithoutADisplayEndsWithOneFrenchLine)
{
    test::ensureApplication();
    const ProcessRun run = runApplication({}, withoutDisplay());
    EXPECT_EQ(run.exitCode, 1);
    // Compares the whole stream, so an extra warning from Qt or the program fails the test too.
    // Exit code 1 stands for the missing display, 2 for refused arguments.
    EXPECT_EQ(run.errors, AppStrings::launchNeedsDisplay() + QLatin1Char('\n'));
}

TEST(Launch, EmptyOrMissingArgumentIsRefusedAtOnce)
{
    test::ensureApplication();
    test::PrivateHome home;
    QProcessEnvironment environment = home.environment();
    // Offscreen counts as a display, so the run is not ended by the display check with code 1.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // A list holding one empty string passes one empty argument, unlike the empty list of the
    // previous test, which passes none.
    const ProcessRun empty = runApplication({QString()}, environment);
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.errors, AppStrings::launchArgumentEmpty() + QLatin1Char('\n'));
    // Refused before any instance was claimed: nothing was left listening.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("runtime/stratavue.socket"))));

    const QString missing = home.filePath(QStringLiteral("gone.gcode"));
    const ProcessRun gone = runApplication({missing}, environment);
    EXPECT_EQ(gone.exitCode, 2);
    EXPECT_EQ(gone.errors, AppStrings::launchArgumentMissing(missing) + QLatin1Char('\n'));
}

// The program itself, as a user starts it, on a KDE desktop whose animation speed was ever moved
// (the answer is read at once, within the application's construction) and with something at the
// settings file's name that is not a file (Qt would wait for good reading a FIFO): it starts and
// answers a later launch, and what stood at the settings file's name is left as it was. The user is
// told in French, in the window: standard error stays quiet, as for every note of the application's
// own unless QT_LOGGING_RULES asks for it.
TEST(Launch, StartsWhateverTheDesktopAndTheSettingsFile)
{
    test::ensureApplication();
    struct Case {
        const char* name;
        QByteArray kdeFactor; // empty: no kdeglobals
        std::function<bool(const QString& settingsPath)> laySettings;
        // Without a value, nothing is checked at that name after the run.
        std::optional<mode_t> settingsKind; // what stands at the settings file's name afterwards
    };
    const auto nothing = [](const QString&) { return true; };
    const Case cases[] = {
        {"KDE without animations", "0", nothing, std::nullopt},
        {"KDE with faster animations", "0.5", nothing, std::nullopt},
        {"KDE at the usual speed", "1", nothing, std::nullopt},
        {"a FIFO at the settings file's name", QByteArray(),
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }, S_IFIFO},
        {"a folder at the settings file's name", QByteArray(), [](const QString& path) { return QDir().mkdir(path); },
         S_IFDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PrivateHome home;
        QProcessEnvironment environment = home.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        const QString config = home.filePath(QStringLiteral("config"));
        // Neither mkfifo nor mkdir creates parent folders, so this one must exist before
        // laySettings runs.
        ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/orvalent")));
        if (!c.kdeFactor.isEmpty()) {
            // Its scope ends before the program starts, which closes the file and puts its content
            // on disk.
            QFile globals(config + QStringLiteral("/kdeglobals"));
            ASSERT_TRUE(globals.open(QIODevice::WriteOnly));
            globals.write("[KDE]\nAnimationDurationFactor=" + c.kdeFactor + "\n");
        }
        const QString settings = config + QStringLiteral("/orvalent/Stratavue.conf");
        ASSERT_TRUE(c.laySettings(settings));

        // Declared after `home`, so it is destroyed first: when an ASSERT leaves the test early,
        // the child is killed while its home still exists.
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(STRATAVUE_APP_BINARY), QStringList{});
        ASSERT_TRUE(process.waitForStarted(10000));
        // The same path whose absence EmptyOrMissingArgumentIsRefusedAtOnce checks. Keep the two
        // in step: an answer here proves the name right, while an absence check would pass with an
        // outdated one.
        const QString socket = home.filePath(QStringLiteral("runtime/stratavue.socket"));
        QDeadlineTimer deadline(60000);
        bool answered = false;
        // A started process is not yet a listening one, so the request is repeated, with a 50 ms
        // pause after each failure.
        while (!answered && !deadline.hasExpired() && process.state() == QProcess::Running) {
            answered = SingleInstance::forward(socket, InstanceRequest{}, 1000);
            if (!answered)
                QThread::msleep(50);
        }
        // Not fatal, so the program is still stopped and its standard error shown after a failure.
        EXPECT_TRUE(answered) << "exit status " << process.exitStatus() << ", code " << process.exitCode();
        // The program would run on by itself. It has to end before the checks below, so that
        // standard error is complete and anything written on the way out has reached the settings
        // path.
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
        EXPECT_EQ(process.readAllStandardError().toStdString(), std::string());
        if (c.settingsKind) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &status), 0);
            // The mask drops the permission bits: a FIFO made with 0600 has the mode S_IFIFO |
            // 0600, which leaves S_IFIFO. A regular file put in its place would give S_IFREG and
            // fail.
            EXPECT_EQ(status.st_mode & S_IFMT, *c.settingsKind);
        }
    }
}
