#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// The application's own file dialogs (the desktop's are not used on every system): French
// names in their type column, sizes and dates written as the interface's locale writes them,
// columns as wide as their texts, filters named from the text table, and save dialogs that open
// in the document's folder. GUI thread only.
namespace stratavue::FileDialogs {

// Gives the dialog its type names and column widths; call before showing it.
void prepare(QFileDialog& dialog);
// Prepares a save dialog that opens in `folder` with `fileName` proposed; an empty or missing
// folder leaves the dialog's own.
void prepareSave(QFileDialog& dialog, const QString& folder, const QString& fileName);
// Existing files chosen with a prepared dialog; empty when cancelled.
QStringList chooseExistingFiles(QWidget* parent, const QString& nameFilter, bool severalFiles);

// The type column's text for a file: "Dossier" for a folder, else the name of its content type.
QString typeName(const QFileInfo& info);

// The filter of a dialog that lists the files of one kind: "Animation GIF (*.gif)".
QString nameFilter(const QString& suffix);

} // namespace stratavue::FileDialogs
