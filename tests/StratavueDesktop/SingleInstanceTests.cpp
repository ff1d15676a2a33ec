/*
 * Exercises how launches of the application find each other through a lock file and a local socket
 * in a shared folder. The first to claim the folder becomes primary and listens; a later one sends
 * its InstanceRequest and reports forwarded, or unreachable when the lock is held and nobody
 * answers. Most of the in-process tests put the later launch on a second thread, while the test's
 * own thread keeps turning the event loop that answers it. Other tests lay obstacles at the lock's
 * or socket's name first, start the real program twice, or check which folder is chosen when the
 * environment offers none.
 */
#include "Stratavue/Desktop/InstanceRequest.h"
#include "Stratavue/Desktop/SingleInstance.h"

#include "tests/support/PrivateHome.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace stratavue;

namespace {

// Builds a record by hand, so that a test can send values encoded() would not be asked to write.
// The stream version is pinned because Qt's format for strings and lists depends on it. For the
// one file "/a.gcode" the result has 29 bytes: 4 for the magic, 1 for the flag, 4 for the list's
// count, 4 for the string's length and 16 for its eight UTF-16 characters.
QByteArray rawRecord(quint32 magic, bool panel, const QStringList& files)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << magic << panel << files;
    return bytes;
}

} // namespace

// A round trip must give back an equal request, with a space in a path and the flag set. The table
// then breaks one rule per row and keeps the rest of the record valid where it can, so that a
// failure names the check that let it through.
TEST(InstanceRequest, WireForm)
{
    const InstanceRequest request{{QStringLiteral("/home/user/a.gcode"), QStringLiteral("/tmp/b c.stl")}, true};
    EXPECT_EQ(InstanceRequest::decode(request.encoded()), request);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The rows with 0x53564931 carry the accepted magic and fail for their paths or their length
    // alone. QString() is null, which QDataStream writes as a length marker without characters, so
    // it comes back as an empty path. The oversized row is one byte over maximumSize, the smallest
    // size past the limit.
    const Case rejected[] = {
        {"empty", QByteArray()},
        {"wrong magic", rawRecord(0x12345678, false, {QStringLiteral("/a.gcode")})},
        {"relative path", rawRecord(0x53564931, false, {QStringLiteral("a.gcode")})},
        {"empty path", rawRecord(0x53564931, false, {QString()})},
        {"trailing bytes", rawRecord(0x53564931, false, {QStringLiteral("/a.gcode")}) + "x"},
        {"truncated", request.encoded().left(request.encoded().size() - 3)},
        {"oversized", QByteArray(InstanceRequest::maximumSize + 1, 'a')},
    };
    for (const Case& c : rejected) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(InstanceRequest::decode(c.bytes));
    }
}

TEST(SingleInstance, LaterLaunchHandsItsFilesOver)
{
    test::ensureApplication();
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    // The folder is fresh, so this claim meets no lock and no socket. Everything after it relies
    // on this object being the primary, hence the ASSERT.
    ASSERT_EQ(first.claimOrForward({}), SingleInstance::Role::primary);
    ASSERT_TRUE(first.isListening());
    QFileInfo socket(first.socketPath());
    EXPECT_TRUE(socket.exists());

    QList<InstanceRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived,
                     [&received](const InstanceRequest& request) { received.append(request); });

    // The later launch blocks while it waits for the receipt: it runs on a thread of its
    // own so that the first instance's event loop can answer.
    const InstanceRequest request{{QStringLiteral("/prints/cube.gcode")}, false};
    // Starts at -1 as the mark for "not finished"; the later launch's thread overwrites it with
    // its role. It is atomic because this thread polls it while the other one writes.
    std::atomic<int> role{-1};
    std::thread later([&] {
        SingleInstance second(folder.path());
        role = static_cast<int>(second.claimOrForward(request));
    });
    // The wait has to come before join(): joining at once would block the thread whose event loop
    // must send the receipt, and the later launch would wait for it in vain.
    EXPECT_TRUE(test::waitUntil([&] { return role.load() != -1; }));
    later.join();
    EXPECT_EQ(role.load(), static_cast<int>(SingleInstance::Role::forwarded));
    // Exactly one delivery is required, so a request sent twice fails here too. The ASSERT also
    // protects first(), which must not be called on an empty list.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), request);
}

// Speaks the socket protocol directly, without a second SingleInstance, to deliver a record whose
// form is right but whose path is relative. The primary must neither answer it nor emit
// requestReceived.
TEST(SingleInstance, MalformedRequestIsRefused)
{
    test::ensureApplication();
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_EQ(first.claimOrForward({}), SingleInstance::Role::primary);
    int received = 0;
    QObject::connect(&first, &SingleInstance::requestReceived, [&received](const InstanceRequest&) { ++received; });

    std::atomic<int> accepted{-1};
    std::thread sender([&] {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        if (!socket.waitForConnected(2000)) {
            accepted = 0;
            return;
        }
        // The frame is a big-endian 32-bit length followed by that many bytes. "relative.gcode"
        // has 14 characters, so the payload is 4 + 1 + 4 + 4 + 28 = 41 bytes and the frame 45. The
        // length is truthful, which leaves the path as the reason for the refusal.
        const QByteArray payload = rawRecord(0x53564931, false, {QStringLiteral("relative.gcode")});
        QByteArray frame;
        QDataStream(&frame, QIODevice::WriteOnly) << quint32(payload.size());
        socket.write(frame + payload);
        socket.waitForBytesWritten(2000);
        // Any byte sent back counts as acceptance. A connection closed by the primary, or a second
        // of silence, gives 0.
        accepted = socket.waitForReadyRead(1000) ? 1 : 0;
    });
    EXPECT_TRUE(test::waitUntil([&] { return accepted.load() != -1; }));
    sender.join();
    EXPECT_EQ(accepted.load(), 0);
    EXPECT_EQ(received, 0);
}

// The lock is held by a living process, this one, but nothing listens on the socket. The later
// launch may therefore neither take the lock over nor hand its file on, and has to give up after
// the 300 ms it was allowed.
TEST(SingleInstance, UnansweringHolderIsReported)
{
    test::ensureApplication();
    QTemporaryDir folder;
    QLockFile holder(folder.filePath(QStringLiteral("stratavue.lock")));
    ASSERT_TRUE(holder.tryLock(0));
    SingleInstance later(folder.path());
    EXPECT_EQ(later.claimOrForward({{QStringLiteral("/a.gcode")}, false}, 300), SingleInstance::Role::unreachable);
    EXPECT_FALSE(later.isListening());
}

TEST(SingleInstance, ALockNoRunningInstanceAnswersForIsTakenOver)
{
    test::ensureApplication();
    // What a crash at the wrong moment, a full disk or another program leaves behind: with nothing
    // running, each would keep every launch out for good.
    struct Case {
        const char* name;
        // Lays the obstacle and returns whether that worked; the ASSERT on its result keeps a
        // failed setup from passing as a successful takeover. A row uses whichever of the two
        // paths it needs.
        std::function<bool(const QString& lock, const QString& socket)> lay;
    };
    // Made half a minute ago: no launch is still filling it in.
    const auto aged = [](const QString& path) {
        // utimes takes the access time first and the modification time second; both are set 30
        // seconds back.
        const timeval past{::time(nullptr) - 30, 0};
        const timeval times[2] = {past, past};
        return ::utimes(QFile::encodeName(path).constData(), times) == 0;
    };
    const Case cases[] = {
        {"an empty lock",
         [&](const QString& lock, const QString&) { return QFile(lock).open(QIODevice::WriteOnly) && aged(lock); }},
        {"a lock of garbage",
         [&](const QString& lock, const QString&) {
             QFile file(lock);
             return file.open(QIODevice::WriteOnly) && file.write("\xff\xfe not a lock") > 0 && aged(lock);
         }},
        {"a folder at the lock's name",
         [&](const QString& lock, const QString&) { return QDir().mkdir(lock) && aged(lock); }},
        {"a lock of a process that is gone",
         [](const QString& lock, const QString&) {
             // Three lines: process id, application name, host name. The id lies far above the
             // highest Linux hands out (4194304), so no such process exists, and the host must be
             // this machine's because a process id says nothing about another one. This lock is
             // not aged: its dead owner is reason enough to take it over, however new it is.
             QFile file(lock);
             return file.open(QIODevice::WriteOnly) &&
                    file.write("2147480000\nstratavue\n" + QSysInfo::machineHostName().toUtf8() + "\n") > 0;
         }},
        {"a folder at the socket's name", [](const QString&, const QString& socket) { return QDir().mkdir(socket); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString lock = folder.filePath(QStringLiteral("stratavue.lock"));
        const QString socket = folder.filePath(QStringLiteral("stratavue.socket"));
        ASSERT_TRUE(c.lay(lock, socket));
        SingleInstance first(folder.path());
        ASSERT_EQ(first.claimOrForward({}, 3000), SingleInstance::Role::primary);
        // Being primary is not enough. With a folder at the socket's name, listening shows that
        // the name was cleared as well.
        EXPECT_TRUE(first.isListening());

        // The launch that took over is the one later launches reach.
        std::atomic<int> role{-1};
        std::thread later([&] {
            SingleInstance second(folder.path());
            role = static_cast<int>(second.claimOrForward({{QStringLiteral("/a.gcode")}, false}));
        });
        EXPECT_TRUE(test::waitUntil([&] { return role.load() != -1; }));
        later.join();
        EXPECT_EQ(role.load(), static_cast<int>(SingleInstance::Role::forwarded));
    }
}

// What no launch makes at the lock's or the socket's name, and what a lock cannot be, holding what
// may be the user's: moved aside whole, however new, and the launch goes on. A FIFO would hold the
// launch reading it for good.
TEST(SingleInstance, WhatIsNotALockIsMovedAsideWhole)
{
    test::ensureApplication();
    struct Case {
        const char* name;
        const char* at; // the name it stands at
        std::function<bool(const QString& path)> lay;
        bool folder; // whether it is a folder, with a file of the user's kept in it
    };
    // The QFile only holds a path until it is opened, so it can be built before the folder exists.
    // The && order matters: mkdir comes first, and it fails if something already stands there.
    const auto folderWithAFile = [](const QString& path) {
        QFile kept(QDir(path).filePath(QStringLiteral("notes.txt")));
        return QDir().mkdir(path) && kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4;
    };
    const Case cases[] = {
        {"a folder with files at the lock's name", "stratavue.lock", folderWithAFile, true},
        {"a FIFO at the lock's name", "stratavue.lock",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }, false},
        {"a link to a folder at the lock's name", "stratavue.lock",
         [&](const QString& path) {
             // The folder stands beside the link under its own name, so the row checks that the
             // link itself gets out of the way. It is marked false because what moves is a link
             // and not the folder with the file.
             return folderWithAFile(path + QStringLiteral(".target")) &&
                    QFile::link(path + QStringLiteral(".target"), path);
         },
         false},
        {"a folder with files at the socket's name", "stratavue.socket", folderWithAFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QLatin1String(c.at));
        ASSERT_TRUE(c.lay(path));
        SingleInstance first(folder.path());
        ASSERT_EQ(first.claimOrForward({}, 3000), SingleInstance::Role::primary);
        EXPECT_TRUE(first.isListening());
        // Whatever stood at the name is expected beside it with ".aside" added, for instance
        // "stratavue.lock.aside".
        const QString aside = path + QStringLiteral(".aside");
        const QFileInfo kept(aside);
        // exists() follows a link and answers for its target, while isSymLink() looks at the link
        // itself; together they accept a moved link whether or not its target can be reached.
        EXPECT_TRUE(kept.exists() || kept.isSymLink()) << "moved aside, not deleted";
        if (c.folder) {
            QFile notes(QDir(aside).filePath(QStringLiteral("notes.txt")));
            ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
            EXPECT_EQ(notes.readAll(), QByteArray("kept"));
        }

        std::atomic<int> role{-1};
        std::thread later([&] {
            SingleInstance second(folder.path());
            role = static_cast<int>(second.claimOrForward({{QStringLiteral("/a.gcode")}, false}));
        });
        EXPECT_TRUE(test::waitUntil([&] { return role.load() != -1; }));
        later.join();
        EXPECT_EQ(role.load(), static_cast<int>(SingleInstance::Role::forwarded));
    }
}

// The counterpart of the aged empty lock above: the same empty file, but made a moment ago. Its
// maker may still be about to write to it, so the later launch reports unreachable after 300 ms
// and leaves the file where it is.
TEST(SingleInstance, ALockJustMadeIsLeftToTheLaunchFillingIt)
{
    test::ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(QFile(folder.filePath(QStringLiteral("stratavue.lock"))).open(QIODevice::WriteOnly));
    SingleInstance later(folder.path());
    EXPECT_EQ(later.claimOrForward({{QStringLiteral("/a.gcode")}, false}, 300), SingleInstance::Role::unreachable);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("stratavue.lock"))));
}

TEST(SingleInstance, SecondProcessForwardsAndExits)
{
    test::ensureApplication();
    test::PrivateHome home;
    QProcessEnvironment environment = home.environment();
    // Lets both processes run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString app = QStringLiteral(STRATAVUE_APP_BINARY);
    const QString fixture = QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-cura-0.2mm.gcode");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(app, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString socket = home.filePath(QStringLiteral("runtime/stratavue.socket"));
    // The socket's appearance shows that the first process has claimed its place. Started earlier,
    // the second could win the claim itself and would then keep running instead of exiting.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(socket); }));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(app, {fixture});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The first process must outlive the handover; an exit code of 0 from the second says nothing
    // about that.
    EXPECT_EQ(first.state(), QProcess::Running);

    // The running instance opened the file: it heads its recent list.
    const QString settingsFile = home.filePath(QStringLiteral("config/orvalent/Stratavue.conf"));
    // Links and ".." are resolved, because the comparison below is of plain strings.
    const QString expected = QFileInfo(fixture).canonicalFilePath();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // The settings are opened anew at each poll, since another process writes them.
            // value(0) yields an empty string while the list is still empty, so the poll simply
            // goes on.
            QSettings stored(settingsFile, QSettings::IniFormat);
            return stored.value(QStringLiteral("documents.recent")).toStringList().value(0) == expected;
        },
        std::chrono::seconds(10)));

    // Asks the process to end first and kills it only after five seconds, then waits again so that
    // it is gone before its QProcess is destroyed.
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

namespace {

// The runtime folder unset and the temporary directory moved into a folder of the test's, where
// Qt's own fallback runtime folder is taken by a plain file: the instance falls back to its own
// folder there. The former environment comes back at the end.
class NoRuntimeFolder {
public:
    NoRuntimeFolder() : oldRuntime_(qgetenv("XDG_RUNTIME_DIR")), oldTemp_(qgetenv("TMPDIR"))
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp_.path()));
        // Qt names its fallback folder "runtime-" plus the user's name, inside the temporary
        // directory. An empty plain file under that name keeps Qt from making the folder.
        const passwd* user = ::getpwuid(::geteuid());
        QFile blocker(temp_.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user ? user->pw_name : "")));
        blocker.open(QIODevice::WriteOnly);
    }
    ~NoRuntimeFolder()
    {
        restore("XDG_RUNTIME_DIR", oldRuntime_);
        restore("TMPDIR", oldTemp_);
    }
    // A copy would restore the environment a second time, possibly after someone else had changed
    // it.
    NoRuntimeFolder(const NoRuntimeFolder&) = delete;
    NoRuntimeFolder& operator=(const NoRuntimeFolder&) = delete;

    // For user id 1000 this is "stratavue-1000" in the test's temporary directory.
    QString ownFolder() const { return temp_.filePath(QStringLiteral("stratavue-%1").arg(::geteuid())); }
    QString filePath(const QString& name) const { return temp_.filePath(name); }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so the two states are restored differently.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // Declared first and so built first, while TMPDIR still has its former value. It is removed
    // last, after the destructor's body has put the environment back.
    QTemporaryDir temp_;
    QByteArray oldRuntime_;
    QByteArray oldTemp_;
};

// Uses lstat, so a link is reported as itself and not as its target. The mask drops the file type
// and keeps the permission bits: 040700 for a folder becomes 0700. If lstat fails, the zeroed
// structure gives 0, which matches none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

} // namespace

TEST(SingleInstance, TheLockFolderIsTheUsersAloneOrNone)
{
    test::ensureApplication();
    enum class Setup { absent, ours0755, ours0777, linkToOurs, someoneElses };
    struct Case {
        const char* name;
        Setup setup;
        // Whether defaultDirectory() must settle on the folder; if not, it has to return an empty
        // string.
        bool used;
    };
    const Case cases[] = {
        {"made afresh", Setup::absent, true},
        {"ours, readable by others: closed", Setup::ours0755, true},
        {"ours, writable by others: refused", Setup::ours0777, false},
        {"a link to a folder of ours: refused", Setup::linkToOurs, false},
        {"someone else's folder: refused", Setup::someoneElses, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NoRuntimeFolder environment;
        const QString own = environment.ownFolder();
        const QByteArray native = QFile::encodeName(own);
        const QString target = environment.filePath(QStringLiteral("elsewhere"));
        switch (c.setup) {
        case Setup::absent:
            break;
        case Setup::ours0755:
        case Setup::ours0777:
            ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
            // chmod sets the mode exactly, whereas mkdir's is cut by the umask: under 022, a
            // requested 0777 would become 0755 and the refused case would turn into the accepted
            // one.
            ASSERT_EQ(::chmod(native.constData(), c.setup == Setup::ours0755 ? 0755 : 0777), 0);
            break;
        case Setup::linkToOurs:
            ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0755), 0);
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
            break;
        case Setup::someoneElses:
            // GTEST_SKIP returns from the whole test, not just from this turn of the loop. The
            // case stands last in the table so that the others have run by then.
            if (::geteuid() != 0)
                GTEST_SKIP() << "only root can give a folder to another user";
            ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
            ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
            break;
        }
        const QString chosen = SingleInstance::defaultDirectory();
        if (c.used) {
            EXPECT_EQ(chosen, own);
            // Holds for the folder that began as 0755 too: it is tightened to 0700, not merely
            // accepted.
            EXPECT_EQ(modeOf(own), 0700u);
            EXPECT_TRUE(SingleInstance::isPrivateFolder(chosen));
        } else {
            EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
        }
        // chmod follows links, so closing the folder through the link would have changed the
        // target's mode.
        if (c.setup == Setup::linkToOurs) {
            EXPECT_EQ(modeOf(target), 0755u) << "the link's target is left alone";
        }
    }
}

TEST(SingleInstance, WithoutAPrivateFolderEveryLaunchRunsOnItsOwn)
{
    test::ensureApplication();
    // Braces are needed: with parentheses this line would declare a function. An empty path stands
    // for having no folder, as defaultDirectory() returns it; the launch is primary but opens no
    // socket, so others cannot reach it.
    SingleInstance instance{QString()};
    EXPECT_EQ(instance.claimOrForward({}), SingleInstance::Role::primary);
    EXPECT_FALSE(instance.isListening());
}
