#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeCore/PauseCommand.h"
#include "GcodeText/SharedBytes.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace stratavue {

class AnalysisViewModel;
class DocumentViewState;
class LayerEditRequest;
class PlayerController;
class PrintJournal;

// The four sheets of a document window: go to layer, export, layer edits and post-mortem.
// Each opens, window-modal and with fresh starting values, when its flag turns on, and sets
// its flag back when it closes. GUI thread only.
class DocumentSheets : public QObject {
    Q_OBJECT
public:
    // Sheets open over `window`; `layerEdit` is the window's request and outlives this.
    DocumentSheets(QWidget& window, LayerEditRequest& layerEdit, QObject* parent = nullptr);

    // The player and the window's view state (whose flags open the sheets) once the job is ready,
    // the analysis once it is made; the layer-edit sheet opens only with the G-code text and the
    // file's path.
    void setController(PlayerController* controller, DocumentViewState* view);
    void setAnalysis(AnalysisViewModel* analysis);
    void setGcodeText(std::optional<SharedBytes> text) { gcodeText_ = std::move(text); }
    void setFileName(const QString& name) { fileName_ = name; }
    void setFilePath(const QString& path) { filePath_ = path; }
    // The journal that receives logged failures; the post-mortem sheet opens only with it, the
    // player and the analysis.
    void setJournal(PrintJournal* journal);
    // The document's risk selection, which a post-mortem candidate hands its risk to.
    void setSelectRisk(std::function<void(const Risk&)> select) { selectRisk_ = std::move(select); }
    // Opens a saved layer-edited copy as a document of its own.
    void setOpenDocument(std::function<void(const QString& path)> open) { openDocument_ = std::move(open); }
    // Called before a sheet opens (the window makes a scene view it is still waiting for).
    void setBeforePresent(std::function<void()> prepare) { beforePresent_ = std::move(prepare); }

    // The sheet open now, if any.
    QDialog* openSheet() const { return open_; }

    // The pause command of a printer preset, by its identifier's prefix.
    static PauseCommand pauseCommand(const QString& printerID);
    // The one-based layer the layer-edit sheet starts on: the current layer, at least 2 and
    // at most the layer count (never below 2).
    static std::int64_t layerEditDraftLayer(std::int64_t layerCount, std::int64_t currentLayer);

private:
    void goToLayerFlagChanged();
    void exportFlagChanged();
    void postMortemFlagChanged();
    void layerEditFlagChanged();
    // Shows a sheet; `onClose` sets its flag back.
    void present(QDialog* sheet, std::function<void()> onClose);
    // The application's quit actions the window carries, in its menus or among its own actions.
    QList<QAction*> quitActions() const;

    QWidget& window_;
    LayerEditRequest& layerEdit_;
    QPointer<PlayerController> controller_;
    QPointer<DocumentViewState> view_;
    QPointer<AnalysisViewModel> analysis_;
    QPointer<PrintJournal> journal_;
    std::function<void(const Risk&)> selectRisk_;
    std::optional<SharedBytes> gcodeText_;
    QString fileName_;
    QString filePath_;
    std::function<void(const QString& path)> openDocument_;
    std::function<void()> beforePresent_;
    QPointer<QDialog> open_;
};

} // namespace stratavue
