#pragma once

#include "Stratavue/Documents/PrintJobDocument.h"

#include <QMainWindow>

namespace stratavue {

class AnalysisViewModel;
class LayerEditRequest;
class PlayerController;

// The window of one open document (placeholder content until the viewer lands).
// GUI thread only.
class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DocumentWindow(PrintJobDocument document, QWidget* parent = nullptr);

    const PrintJobDocument& document() const { return document_; }

    // What the menus act on while this window is the active document; none yet.
    PlayerController* playerController() const { return nullptr; }
    AnalysisViewModel* analysis() const { return nullptr; }
    LayerEditRequest* layerEditRequest() const { return nullptr; }

    static constexpr QSize defaultSize{1280, 800};

signals:
    // The player, the analysis or the layer-edit request came or went.
    void focusedValuesChanged();

private:
    PrintJobDocument document_;
};

} // namespace stratavue
