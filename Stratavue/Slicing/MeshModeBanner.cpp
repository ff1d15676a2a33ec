/*
 * Shows the slicing hand-off as one sentence and up to four buttons, and passes the user's choices
 * back to the bridge. Button handlers change the bridge or call the open callback and leave the
 * widgets alone; the bridge's change signals then lead to a refresh that works out the sentence
 * and the visible buttons afresh. The slicer menu is rebuilt only when the installed list is
 * announced as changed. Picking a file by hand goes straight to the callback, past the bridge.
 */
#include "Stratavue/Slicing/MeshModeBanner.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Desktop/FileDialogs.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Slicing/SlicerBridge.h"
#include "Stratavue/Slicing/SlicingStrings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

namespace stratavue {

namespace {

QString chooseWithDialog(QWidget* parent, const QString& startFolder)
{
    // G-code or a 3MF plate archive: a model cannot be the slicer's export.
    const QString filter = AppStrings::printFilesFilter(QStringLiteral("*.gcode *.gco *.g *.3mf"));
    QFileDialog dialog(parent);
    FileDialogs::prepare(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    // Without a start folder the dialog keeps the one it would open in by itself.
    if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) yields an empty string for an empty list, which callers read as cancelled.
    return dialog.selectedFiles().value(0);
}

// An action text shows "&" as itself, never as a mnemonic.
QString literalActionText(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

} // namespace

MeshModeBanner::MeshModeBanner(QString sourcePath, SlicerBridge& bridge, OpenGcode onOpenGcode, QWidget* parent)
    : BannerFrame(parent), sourcePath_(std::move(sourcePath)), bridge_(bridge), onOpenGcode_(std::move(onOpenGcode)),
      chooseFile_(chooseWithDialog)
{
    setObjectName(QStringLiteral("meshModeBanner"));
    symbol()->setPixmap(symbolIcon(u"cube").pixmap(20, 20));
    sentence()->setWordWrap(true);
    sentence()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // A push button with a menu keeps room for its arrow beside the text; a tool button's
    // instant popup draws the arrow over the text's end.
    sliceIn_ = new QPushButton(AppStrings::meshModeSliceIn(), this);
    sliceIn_->setObjectName(QStringLiteral("meshModeSliceIn"));
    sliceIn_->setMenu(new QMenu(sliceIn_));
    addButton(sliceIn_);

    openGcode_ = new QPushButton(AppStrings::meshModeOpenGcode(), this);
    openGcode_->setObjectName(QStringLiteral("meshModeOpenGcode"));
    connect(openGcode_, &QPushButton::clicked, this, &MeshModeBanner::chooseExportedGcode);
    addButton(openGcode_);

    dismiss_ = new QPushButton(AppStrings::sliceDismiss(), this);
    dismiss_->setObjectName(QStringLiteral("sliceDismiss"));
    // No refresh here: going idle makes the bridge emit phaseChanged, and that brings the
    // explanation and the slicing buttons back.
    connect(dismiss_, &QPushButton::clicked, this, [this] { bridge_.setPhase(SlicerBridge::Phase::idle()); });
    addButton(dismiss_);

    open_ = new QPushButton(AppStrings::sliceOpen(), this);
    open_->setObjectName(QStringLiteral("sliceOpen"));
    open_->setDefault(true);
    connect(open_, &QPushButton::clicked, this, [this] {
        // Copied first, because phase() returns a reference to the bridge's own phase and going
        // idle empties its file.
        const QString file = bridge_.phase().file;
        bridge_.setPhase(SlicerBridge::Phase::idle());
        if (onOpenGcode_)
            onOpenGcode_(file);
    });
    addButton(open_);

    // Must follow the creation of the four buttons: the rebuild ends in refresh(), which sets the
    // visibility of each.
    rebuildSlicerMenu();
    connect(&bridge_, &SlicerBridge::installedChanged, this, &MeshModeBanner::rebuildSlicerMenu);
    connect(&bridge_, &SlicerBridge::phaseChanged, this, &MeshModeBanner::refresh);
    connect(&bridge_, &SlicerBridge::watchFailedChanged, this, &MeshModeBanner::refresh);
    refresh();
}

void MeshModeBanner::rebuildSlicerMenu()
{
    QMenu* menu = sliceIn_->menu();
    menu->clear();
    for (const SlicerBridge::ExternalSlicer& slicer : bridge_.installed()) {
        QAction* action = menu->addAction(literalActionText(slicer.name));
        action->setData(slicer.bundleIdentifier);
        // The slicer is captured by value, so the action does not depend on the bridge's list
        // staying as it was when the menu was built.
        connect(action, &QAction::triggered, this, [this, slicer] { bridge_.open(sourcePath_, slicer); });
    }
    // The list may have become empty or stopped being so, which decides whether the slicing button
    // shows.
    refresh();
}

void MeshModeBanner::refresh()
{
    const SlicerBridge::Phase& phase = bridge_.phase();
    const bool found = phase.kind == SlicerBridge::Phase::Kind::found;
    const bool waiting = phase.kind == SlicerBridge::Phase::Kind::waiting;
    busyBar()->setVisible(waiting);
    // A running or finished hand-off outranks a failed watch. After a failure the bridge is idle,
    // so the third branch names the folder that could not be watched.
    if (waiting)
        sentence()->setText(AppStrings::sliceWaiting(phase.slicerName));
    else if (found)
        sentence()->setText(AppStrings::sliceReady(QFileInfo(phase.file).fileName()));
    else if (bridge_.watchFailed())
        sentence()->setText(AppStrings::sliceWatchFailed(bridge_.exportFolder()));
    else
        sentence()->setText(AppStrings::meshModeExplanation());
    // While waiting, both slicing buttons stay, so the user can start another hand-off or pick the
    // file by hand. Once a file is found, only opening or dismissing it is offered.
    sliceIn_->setVisible(!found && !bridge_.installed().isEmpty());
    openGcode_->setVisible(!found);
    dismiss_->setVisible(found);
    open_->setVisible(found);
}

void MeshModeBanner::chooseExportedGcode()
{
    // The chooser starts beside the model: "/home/me/part.stl" starts it in "/home/me".
    const QString file = chooseFile_(window(), QFileInfo(sourcePath_).absolutePath());
    if (!file.isEmpty() && onOpenGcode_)
        onOpenGcode_(file);
}

} // namespace stratavue
