#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QWidget;

namespace stratavue {

class DocumentController;

// What the windows need to pick a print file: the openable types, the open panel limited to
// them and the example prints installed with the application. GUI thread only.
namespace DocumentActions {

// The MIME types of the print files the application opens: G-code, STL, 3MF, in this order.
QStringList openableTypes();
// Their file-name patterns for the open panel, lower and upper case (some desktops' panels
// match patterns by case).
QStringList openablePatterns();
// The open panel's one name filter: "Fichiers d’impression (*.gcode …)".
QString openPanelFilter();

// Asks for one existing print file in the application's open panel (no folder, no several
// files); none when the panel is cancelled, or while it already shows (it is then fronted).
std::optional<QString> chooseFile(DocumentController& documents, QWidget* parent = nullptr);

// One example print installed with the application.
struct Example {
    QString id;                 // "Cube", "Tour", "Vase" or "Boitier": selects the title
    QString path;               // the installed file
    std::int64_t byteCount = 0; // 0 when its size cannot be read

    bool operator==(const Example&) const = default;

    // The example's French title ("exampleCube", "exampleTower", "exampleVase", else "exampleCase").
    QString title() const;
};

// The examples in display order: "Cube", "Tour", "Vase", "Boitier".
QStringList exampleNames();
// The name of an example's file ("Tour" → "temperature-tower.gcode"); empty for an unknown name.
QString exampleFileName(const QString& name);

// Where the examples are looked for, in order: the share folder beside the executable
// ("../share/stratavue"), the desktop's data folders ("stratavue" in each), then, for a build
// run in place, the source tree's resources.
QStringList defaultExampleRoots();

// The example of that name under the first root holding it, in the root's "examples" folder or
// at its top; none when no root holds it.
std::optional<Example> example(const QString& name, const QStringList& roots);
// Every example found, in display order; looked up afresh at each call.
QList<Example> examples(const QStringList& roots);

// The size text of the example menu ("1,2 Mo"), in the interface's locale.
QString byteCountText(std::int64_t bytes);

} // namespace DocumentActions

} // namespace stratavue
