/*
 * Supplies the file types, name patterns and panel filter for opening a print, and finds the
 * installed example files on disk. The table of examples drives the lookup: exampleNames gives its
 * order, exampleFileName maps a name to a file, and example searches the given roots for that
 * file. examples runs this for each name and leaves out those not found, so its result can be
 * shorter than the table. Nothing is cached between calls.
 */
#include "Stratavue/Welcome/DocumentActions.h"

#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace stratavue::DocumentActions {

namespace {

struct ExampleFile {
    QStringView name;
    QStringView fileName;
};

// The shipped files keep the names they were sliced under.
constexpr ExampleFile exampleFiles[]{
    {u"Cube", u"cube.gcode"},
    {u"Tour", u"temperature-tower.gcode"},
    {u"Vase", u"vase.gcode"},
    {u"Boitier", u"case.gcode"},
};

} // namespace

QStringList openableTypes()
{
    return {QStringLiteral("text/x.gcode"), QStringLiteral("model/stl"), QStringLiteral("model/3mf")};
}

QStringList openablePatterns()
{
    QStringList patterns;
    for (const char* extension : {"gcode", "gco", "g", "stl", "3mf"})
        patterns.append(QStringLiteral("*.") + QLatin1String(extension));
    for (const char* extension : {"gcode", "gco", "g", "stl", "3mf"})
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(extension).toUpper());
    return patterns;
}

// Spaces separate the patterns inside one Qt name filter.
QString openPanelFilter() { return AppStrings::printFilesFilter(openablePatterns().join(QLatin1Char(' '))); }

std::optional<QString> chooseFile(DocumentController& documents, QWidget* parent)
{
    return documents.chooseFile(parent, openPanelFilter());
}

QString Example::title() const
{
    if (id == QLatin1String("Cube"))
        return AppStrings::exampleCube();
    if (id == QLatin1String("Tour"))
        return AppStrings::exampleTower();
    if (id == QLatin1String("Vase"))
        return AppStrings::exampleVase();
    // "Boitier" ends here, and so does an id that matches none of the names above.
    return AppStrings::exampleCase();
}

QStringList exampleNames()
{
    QStringList names;
    for (const ExampleFile& file : exampleFiles)
        names.append(file.name.toString());
    return names;
}

QString exampleFileName(const QString& name)
{
    for (const ExampleFile& file : exampleFiles) {
        if (file.name == name)
            return file.fileName.toString();
    }
    return {};
}

QStringList defaultExampleRoots()
{
    QStringList roots;
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    // cleanPath resolves the ".." in the text: "/opt/app/bin" gives "/opt/app/share/stratavue".
    roots.append(QDir::cleanPath(applicationFolder + QStringLiteral("/../share/stratavue")));
    const QStringList dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& folder : dataFolders)
        roots.append(QDir(folder).filePath(QStringLiteral("stratavue")));
#if defined(STRATAVUE_SOURCE_RESOURCES_DIR) && defined(STRATAVUE_BUILD_DIR)
    // Only a program of this very build tree reads the sources' examples.
    const QString buildFolder = QDir::cleanPath(QStringLiteral(STRATAVUE_BUILD_DIR));
    // The added slash makes the match stop at a folder boundary: with a build folder
    // "/work/build", a program in "/work/build2/bin" does not match.
    if (QDir::cleanPath(applicationFolder).startsWith(buildFolder + QLatin1Char('/')))
        roots.append(QStringLiteral(STRATAVUE_SOURCE_RESOURCES_DIR));
#endif
    // The first occurrence of a repeated folder stays, so the search order is kept.
    roots.removeDuplicates();
    return roots;
}

std::optional<Example> example(const QString& name, const QStringList& roots)
{
    const QString fileName = exampleFileName(name);
    // An unknown name ends here, before an empty file name could turn the candidates into bare
    // folder paths.
    if (fileName.isEmpty())
        return std::nullopt;
    // Root order outranks folder layout: a file at the top of the first root wins over one in the
    // "examples" folder of the second.
    for (const QString& root : roots) {
        for (const QString& candidate :
             {QDir(root).filePath(QStringLiteral("examples/") + fileName), QDir(root).filePath(fileName)}) {
            const QFileInfo info(candidate);
            if (info.isFile())
                return Example{name, info.absoluteFilePath(), std::max<std::int64_t>(info.size(), 0)};
        }
    }
    return std::nullopt;
}

QList<Example> examples(const QStringList& roots)
{
    QList<Example> found;
    for (const QString& name : exampleNames()) {
        if (auto entry = example(name, roots))
            found.append(*entry);
    }
    return found;
}

// SI units count in thousands, with one decimal: 1234567 bytes read "1.2 MB" in an English locale.
QString byteCountText(std::int64_t bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

} // namespace stratavue::DocumentActions
