#pragma once

#include "Stratavue/Components/BannerFrame.h"

#include <functional>

class QPushButton;

namespace stratavue {

class SlicerBridge;

// The strip across the top of a model's window: explains the model is previewed as simple
// layers, offers to slice it in an installed slicer, follows that hand-off and offers to open
// the exported G-code; G-code can also be picked by hand. Shows what the bridge says and keeps
// no state of its own. GUI thread only.
class MeshModeBanner : public BannerFrame {
    Q_OBJECT
public:
    using OpenGcode = std::function<void(const QString& path)>;
    // Asks for an exported print file, starting in a folder; empty when cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;

    MeshModeBanner(QString sourcePath, SlicerBridge& bridge, OpenGcode onOpenGcode, QWidget* parent = nullptr);

    // Replaces the open panel (tests).
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Asks for an exported G-code or 3MF file in the model's folder and opens it; the
    // hand-off in progress, if any, goes on.
    void chooseExportedGcode();

private:
    void refresh();
    void rebuildSlicerMenu();

    QString sourcePath_;
    SlicerBridge& bridge_;
    OpenGcode onOpenGcode_;
    FileChooser chooseFile_;

    QPushButton* sliceIn_ = nullptr;
    QPushButton* openGcode_ = nullptr;
    QPushButton* dismiss_ = nullptr;
    QPushButton* open_ = nullptr;
};

} // namespace stratavue
