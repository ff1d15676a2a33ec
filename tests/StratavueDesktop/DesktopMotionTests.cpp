/*
 * Tests how DesktopMotion learns whether the desktop wants reduced motion. The static parsers are
 * fed literal KDE, gsettings and portal answers; then whole objects run against temporary files
 * and small shell scripts that stand in for the real sources. start() returns at once and the
 * result comes later through the event loop, as a single answered signal. An answer of true means
 * that motion is reduced, and a desktop that gives no usable answer ends up as false.
 */
#include "Stratavue/Desktop/DesktopMotion.h"

#include "tests/support/TestApplication.h"

#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace stratavue;
using namespace std::chrono_literals;

namespace {

// Returns the path so that it can be passed on as a source. The file is closed before it is made
// executable, because Linux refuses to run a file that is still open for writing.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& contents, bool executable = false)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(DesktopMotion, ReadsEachSourcesAnswer)
{
    struct Case {
        const char* name;
        // True means reduce, false means keep motion, and nullopt means that the source said
        // nothing usable. The last two must stay distinct, because false is an answer and nullopt
        // is not.
        std::optional<bool> result;
        std::optional<bool> expected;
    };
    const auto kde = [](const char* text) { return DesktopMotion::fromKdeGlobals(QByteArrayView(text)); };
    const auto gsettings = [](const char* text) { return DesktopMotion::fromGsettingsOutput(QByteArrayView(text)); };
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    const QString reduced = QStringLiteral("reduced-motion");
    const QString gnome = QStringLiteral("org.gnome.desktop.interface");
    const QString animations = QStringLiteral("enable-animations");
    // GNOME's setting has the opposite sense: it says whether animations are enabled, so false
    // there becomes true here. For KDE only a factor of 0 counts as reduced, so 0.5 and 2 both
    // give false, and the key counts only inside the group named exactly [KDE]. A portal value may
    // come bare or wrapped in one or two D-Bus variants, and has to be unwrapped to the same
    // answer.
    const Case cases[] = {
        {"KDE without animations", kde("[General]\nfoo=1\n[KDE]\nAnimationDurationFactor=0\n"), true},
        {"KDE with slower animations", kde("[KDE]\nAnimationDurationFactor=2\n"), false},
        {"KDE with faster animations", kde("[KDE]\nAnimationDurationFactor = 0.5\n"), false},
        {"the factor of another group", kde("[KDE Action Restrictions]\nAnimationDurationFactor=0\n"), std::nullopt},
        {"KDE says nothing", kde("[KDE]\nSingleClick=false\n"), std::nullopt},
        {"an unreadable factor", kde("[KDE]\nAnimationDurationFactor=none\n"), std::nullopt},
        {"GNOME without animations", gsettings("false\n"), true},
        {"GNOME with animations", gsettings("true\n"), false},
        {"gsettings without the key", gsettings("No such key\n"), std::nullopt},
        {"portal: reduced", DesktopMotion::fromPortal(appearance, reduced, QVariant::fromValue(1u)), true},
        {"portal: no preference", DesktopMotion::fromPortal(appearance, reduced, QVariant::fromValue(0u)), false},
        {"portal: Read's double variant",
         DesktopMotion::fromPortal(appearance, reduced,
                                   QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))),
         true},
        {"portal: an unknown preference", DesktopMotion::fromPortal(appearance, reduced, QVariant::fromValue(7u)),
         std::nullopt},
        {"portal: GNOME without animations",
         DesktopMotion::fromPortal(gnome, animations, QVariant::fromValue(QDBusVariant(false))), true},
        {"portal: GNOME with animations", DesktopMotion::fromPortal(gnome, animations, QVariant(true)), false},
        {"portal: not a boolean", DesktopMotion::fromPortal(gnome, animations, QVariant(QStringLiteral("x"))),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

// The desktop is asked without holding the GUI thread: a gsettings that never answers is given up
// after the time limit, and until then, as when nothing answers, motion is on. The hanging one's
// limit is longer than start()'s bound, so a start() that waited for it would fail.
TEST(DesktopMotion, AsksWithoutBlockingAndUnknownMeansMotion)
{
    test::ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString kdeOff = writeFile(folder, QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
    const QString kdeOn = writeFile(folder, QStringLiteral("kdeglobals-on"), "[KDE]\nAnimationDurationFactor=1\n");
    const QString answersFalse = writeFile(folder, QStringLiteral("gsettings-false"), "#!/bin/sh\necho false\n", true);
    const QString answersTrue = writeFile(folder, QStringLiteral("gsettings-true"), "#!/bin/sh\necho true\n", true);
    // exec replaces the shell with sleep, so ending the process ends the sleep as well and leaves
    // no child behind.
    const QString hangs = writeFile(folder, QStringLiteral("gsettings-hangs"), "#!/bin/sh\nexec sleep 10\n", true);
    struct Case {
        const char* name;
        QStringList desktops;
        std::vector<QString> kdeGlobals;
        QString gsettings;
        bool reduces;
        // Long enough for a script that only echoes; the hanging case sets its own.
        std::chrono::milliseconds timeout = 300ms;
    };
    // The times have to stay in this order: start() within 1 s, the hanging program's limit at 3
    // s, the wait for an answer at 5 s and the script's sleep of 10 s. The hanging case can then
    // be answered only by the time limit.
    constexpr auto startBound = 1s;
    // Sources are consulted according to the desktop names: kdeOff reads as reduced, yet counts
    // for nothing under GNOME or openbox. Among KDE files the first that answers wins, so kdeOn
    // before kdeOff gives false. A list such as ubuntu, GNOME matches on any of its names.
    const Case cases[] = {
        {"KDE without animations", {QStringLiteral("KDE")}, {kdeOff}, QString(), true},
        {"KDE's user file wins", {QStringLiteral("KDE")}, {kdeOn, kdeOff}, QString(), false},
        {"a KDE file on another desktop", {QStringLiteral("GNOME")}, {kdeOff}, QString(), false},
        {"GNOME without animations", {QStringLiteral("ubuntu"), QStringLiteral("GNOME")}, {}, answersFalse, true},
        {"GNOME with animations", {QStringLiteral("GNOME")}, {}, answersTrue, false},
        {"gsettings hangs", {QStringLiteral("GNOME")}, {}, hangs, false, 3 * startBound},
        {"gsettings is missing", {QStringLiteral("GNOME")}, {}, folder.filePath(QStringLiteral("none")), false},
        {"a desktop that says nothing", {QStringLiteral("openbox")}, {kdeOff}, answersFalse, false},
        {"no desktop at all", {}, {}, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopMotion::Sources sources; // an unconnected bus: no portal
        sources.desktops = c.desktops;
        sources.kdeGlobals = c.kdeGlobals;
        sources.gsettings = c.gsettings;
        sources.timeout = c.timeout;
        DesktopMotion motion(sources);
        // Attached before start(), since a source that needs no program may answer during that
        // call.
        QSignalSpy answered(&motion, &DesktopMotion::answered);
        QElapsedTimer clock;
        clock.start();
        motion.start();
        EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(startBound).count())
            << "start() does not wait for a program";
        // Holds in both situations: either the answer is already in, or the object must still
        // report motion.
        EXPECT_TRUE(motion.isAnswered() || !motion.reducesMotion()) << "motion until the answer comes";
        ASSERT_TRUE(test::waitUntil([&] { return motion.isAnswered(); }, 5s));
        EXPECT_EQ(motion.reducesMotion(), c.reduces);
        // Exactly one signal in every case, including a program that is missing or runs out of
        // time.
        ASSERT_EQ(answered.count(), 1);
        EXPECT_EQ(answered.at(0).at(0).toBool(), c.reduces);
    }
}
