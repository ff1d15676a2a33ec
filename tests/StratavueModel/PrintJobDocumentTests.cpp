/*
 * Exercises the ways a path becomes a PrintJobDocument: read, which loads the bytes, open, which
 * names the document and leaves its data empty, and canonicalPath, which resolves a path or gives
 * nothing. Most tests build their files in a temporary folder, call these on them, and compare the
 * result or the code of the DocumentError thrown. Where a path is refused, all three are run on
 * it, because they have to agree on what counts as a document. The FIFO, socket, device and
 * permission cases need a POSIX system.
 */
#include "DocumentTestSupport.h"

#include "GcodeCore/Cancelled.h"
#include "Stratavue/Model/PrintJobDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace stratavue {
namespace {

// The bytes reach the disk when `file` closes at the end of this helper. ASSERT_TRUE returns from
// the helper alone, so after a failed open the calling test still goes on, with the failure
// recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PrintJobDocument, ReadsRegularFilesWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cube.gcode"));
    writeFile(path, QByteArrayLiteral("G28\nG1 X1\n"));
    const QString link = folder.filePath(QStringLiteral("shortcut.gcode"));
    ASSERT_TRUE(QFile::link(path, link));
    const QString empty = folder.filePath(QStringLiteral("empty.gcode"));
    writeFile(empty, {});

    struct Case {
        const char* name;
        QString path;
        QString expectedPath;
        std::string bytes;
    };
    // Expected paths are canonical because the temporary folder may itself lie behind a symlink;
    // the path as it was built here could then differ from the one the document reports.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const std::vector<Case> cases = {
        {"a file", path, canonical, "G28\nG1 X1\n"},
        {"a symlink to a file is the file", link, canonical, "G28\nG1 X1\n"},
        {"an empty file is a document", empty, QFileInfo(empty).canonicalFilePath(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJobDocument document = PrintJobDocument::read(c.path);
        EXPECT_EQ(document.path, c.expectedPath);
        // The name follows the resolved path: opened through shortcut.gcode, the document is still
        // called cube.gcode.
        EXPECT_EQ(document.displayName, QFileInfo(c.expectedPath).fileName());
        EXPECT_EQ(test::textOf(document.data), c.bytes);
        EXPECT_EQ(PrintJobDocument::canonicalPath(c.path), c.expectedPath);
    }
    const PrintJobDocument large =
        PrintJobDocument::read(QString::fromStdString(test::fixturePath("cube-prusaslicer-0.2mm.gcode").string()));
    EXPECT_EQ(large.data, test::fileBytes(test::fixturePath("cube-prusaslicer-0.2mm.gcode")));
}

TEST(PrintJobDocument, OpeningNamesTheDocumentWithoutReadingIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("part.gcode"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("G1 X1 Y1 E1\n");
    // `file` lives to the end of the test, so without this close the line could still sit in Qt's
    // write buffer when read looks at the disk.
    file.close();
    const PrintJobDocument opened = PrintJobDocument::open(path);
    const PrintJobDocument read = PrintJobDocument::read(path);
    EXPECT_FALSE(opened.isRead);
    EXPECT_TRUE(opened.data.empty());
    EXPECT_TRUE(read.isRead);
    EXPECT_EQ(read.data.size(), 12u);
    EXPECT_EQ(opened.path, read.path);
    EXPECT_EQ(opened.displayName, read.displayName);

    // A stop request ends a read.
    std::stop_source stop;
    // Stopping before the read begins makes the outcome independent of timing, even for a file
    // this short.
    stop.request_stop();
    EXPECT_THROW((void)PrintJobDocument::read(path, stop.get_token()), Cancelled);
}

TEST(PrintJobDocument, OnlyRegularFilesAreDocuments)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("pipe.gcode"));
    // Opening a FIFO for reading normally waits for a writer, and none comes here. A reader that
    // opened the path before looking at its type would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoLink = folder.filePath(QStringLiteral("pipe-link.gcode"));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    const QString subfolder = folder.filePath(QStringLiteral("prints.gcode"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("prints.gcode")));
    const QString socketPath = folder.filePath(QStringLiteral("s.gcode"));
    const int socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // Strictly less, so that at least one of the zeros from `address{}` is left after the copied
    // path to end it.
    ASSERT_LT(std::size_t(encoded.size()), sizeof(address.sun_path));
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder; without it there would be nothing
    // at `socketPath` and the case would report a missing file.
    ASSERT_EQ(::bind(socketHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

    using Code = DocumentError::Code;
    struct Case {
        const char* name;
        QString path;
        Code code;
    };
    const std::vector<Case> cases = {
        {"a folder", subfolder, Code::fileReadCorruptFile},
        {"a FIFO, at once", fifo, Code::fileReadCorruptFile},
        {"a FIFO behind a symlink", fifoLink, Code::fileReadCorruptFile},
        {"a device", QStringLiteral("/dev/null"), Code::fileReadCorruptFile},
        {"a socket", socketPath, Code::fileReadCorruptFile},
        {"nothing there", folder.filePath(QStringLiteral("missing.gcode")), Code::fileReadNoSuchFile},
        {"no path", QString(), Code::fileReadNoSuchFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ADD_FAILURE is reached only when nothing was thrown. An exception of another type passes
        // the handler and fails the test as well.
        try {
            (void)PrintJobDocument::read(c.path);
            ADD_FAILURE() << "read";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        // Opening without reading refuses the same files for the same reason.
        try {
            (void)PrintJobDocument::open(c.path);
            ADD_FAILURE() << "open";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        // canonicalPath reports a refusal through an empty result rather than by throwing, so it
        // stays outside the try blocks.
        EXPECT_FALSE(PrintJobDocument::canonicalPath(c.path));
    }
    ::close(socketHandle);
}

TEST(PrintJobDocument, UnreadableFilesFailWithoutPermission)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("secret.gcode"));
    writeFile(path, QByteArrayLiteral("G28\n"));
    // Mode 0 takes the read bit from the owner too. The temporary folder can still be cleaned up,
    // since deleting a file depends on the permissions of its folder.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    try {
        PrintJobDocument::read(path);
        ADD_FAILURE() << "read";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.code(), DocumentError::Code::fileReadNoPermission);
    }
}

TEST(PrintJobDocument, ContentTypes)
{
    // The lists are compared in order, so moving a type fails this as much as dropping one.
    EXPECT_EQ(PrintJobDocument::readableContentTypes(),
              (QStringList{QStringLiteral("text/x.gcode"), QStringLiteral("model/stl"), QStringLiteral("model/3mf"),
                           QStringLiteral("text/plain")}));
    EXPECT_TRUE(PrintJobDocument::writableContentTypes().isEmpty());
}

} // namespace
} // namespace stratavue
