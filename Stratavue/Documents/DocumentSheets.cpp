/*
 * Turns flags into dialogs: when a flag on the view state or the layer-edit request turns on, the
 * matching handler builds a fresh sheet and passes it to one shared routine that shows it over the
 * window. That routine records the sheet as the open one, and while it is recorded the handlers
 * build no other. When the sheet finishes, the record is cleared and the flag is set back, so flag
 * and dialog stay in step. The player, view state, analysis and journal are held as guarded
 * pointers and checked when a flag fires, because they arrive after construction and may go away.
 */
#include "Stratavue/Documents/DocumentSheets.h"

#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Documents/GoToLayerSheet.h"
#include "Stratavue/Documents/LayerEditRequest.h"
#include "Stratavue/Export/ExportSheet.h"
#include "Stratavue/LayerEdit/LayerEditSheet.h"
#include "Stratavue/LayerEdit/LayerEditViewModel.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/PostMortem/PostMortemSheet.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

#include <algorithm>

namespace stratavue {

DocumentSheets::DocumentSheets(QWidget& window, LayerEditRequest& layerEdit, QObject* parent)
    : QObject(parent), window_(window), layerEdit_(layerEdit)
{
    // The request exists from the start, so it is connected once here; the other three flags live
    // on the view state, which arrives through setController.
    connect(&layerEdit_, &LayerEditRequest::isPresentedChanged, this, &DocumentSheets::layerEditFlagChanged);
}

void DocumentSheets::setController(PlayerController* controller, DocumentViewState* view)
{
    // Repeating the same pair must not connect the signals again, or one flag change would run its
    // handler twice.
    if (controller == controller_ && view == view_)
        return;
    // A replaced view state must no longer open sheets here, so its connections to this object are
    // cut before the new ones are made.
    if (view_)
        disconnect(view_, nullptr, this, nullptr);
    controller_ = controller;
    view_ = view;
    if (!view_)
        return;
    connect(view_, &DocumentViewState::isShowingGoToLayerChanged, this, &DocumentSheets::goToLayerFlagChanged);
    connect(view_, &DocumentViewState::isShowingExportChanged, this, &DocumentSheets::exportFlagChanged);
    connect(view_, &DocumentViewState::isShowingPostMortemChanged, this, &DocumentSheets::postMortemFlagChanged);
}

void DocumentSheets::setAnalysis(AnalysisViewModel* analysis) { analysis_ = analysis; }

void DocumentSheets::setJournal(PrintJournal* journal) { journal_ = journal; }

PauseCommand DocumentSheets::pauseCommand(const QString& printerID)
{
    // Prefixes are matched with case, and an unlisted printer falls through to Marlin:
    // "creality-k1-max" gives Klipper, while another "creality-" identifier gives Marlin.
    if (printerID.startsWith(QLatin1String("prusa")))
        return PauseCommand::prusa;
    if (printerID.startsWith(QLatin1String("bambu")))
        return PauseCommand::bambu;
    if (printerID.startsWith(QLatin1String("creality-k1")))
        return PauseCommand::klipper;
    return PauseCommand::marlin;
}

std::int64_t DocumentSheets::layerEditDraftLayer(std::int64_t layerCount, std::int64_t currentLayer)
{
    // The current layer is zero-based, hence the + 1. With 100 layers, index 41 gives 42, index 0
    // is raised to 2 and index 150 is held at 100; a one-layer job still gives 2.
    return std::min(std::max<std::int64_t>(layerCount, 2), std::max<std::int64_t>(currentLayer + 1, 2));
}

void DocumentSheets::present(QDialog* sheet, std::function<void()> onClose)
{
    if (beforePresent_)
        beforePresent_();
    // The dialog deletes itself on closing, which is why the handlers create it with new and keep
    // no owner.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The window under the sheet takes no keys while it shows: the application's quit stays at hand
    // in the sheet itself, whatever stage it is at. A document window carries it in its menu bar,
    // a window without one among its own actions.
    for (QAction* action : quitActions())
        sheet->addAction(action);
    open_ = sheet;
    // The finished signal comes for accepted and rejected sheets alike, so the flag is reset
    // whichever way the user leaves.
    connect(sheet, &QDialog::finished, this, [this, sheet, onClose = std::move(onClose)] {
        // The sheet is deleted later; it no longer counts as open.
        if (open_ == sheet)
            open_ = nullptr;
        // Runs after open_ is cleared, so a handler triggered by the flag change no longer sees
        // this sheet as open.
        onClose();
    });
    // Returns at once instead of blocking, so everything that follows the closing has to happen in
    // the finished handler above.
    sheet->open();
}

QList<QAction*> DocumentSheets::quitActions() const
{
    // One action can sit in several menus, so it is collected only once.
    QList<QAction*> found;
    auto take = [&found](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (action->menuRole() == QAction::QuitRole && !found.contains(action))
                found.append(action);
        }
    };
    take(window_.actions());
    for (const QMenu* menu : window_.findChildren<QMenu*>())
        take(menu->actions());
    return found;
}

void DocumentSheets::goToLayerFlagChanged()
{
    // The signal also fires when the flag turns off, as it does when a sheet closes; the flag test
    // ends that call here.
    if (!controller_ || !view_ || !view_->isShowingGoToLayer() || open_)
        return;
    // The sheet's callbacks run later, when the player or view state may be gone, so they capture
    // guarded pointers and test them.
    QPointer<PlayerController> controller = controller_;
    QPointer<DocumentViewState> view = view_;
    auto* sheet = new GoToLayerSheet(
        static_cast<std::int64_t>(controller_->job().layers.size()),
        [controller](std::int64_t index) {
            if (!controller)
                return;
            controller->playback().seek(static_cast<int>(index));
            controller->applyPlayback();
        },
        &window_);
    present(sheet, [view] {
        if (view)
            view->setShowingGoToLayer(false);
    });
}

void DocumentSheets::exportFlagChanged()
{
    if (!controller_ || !view_ || !view_->isShowingExport() || open_)
        return;
    QPointer<DocumentViewState> view = view_;
    present(new ExportSheet(*controller_, nullptr, &window_), [view] {
        if (view)
            view->setShowingExport(false);
    });
}

void DocumentSheets::postMortemFlagChanged()
{
    if (!controller_ || !view_ || !view_->isShowingPostMortem() || open_)
        return;
    // Without the analysis or the journal there is nothing to diagnose or log: no sheet shows.
    if (!analysis_ || !journal_) {
        // No dialog will finish and reset the flag, so it is set back here.
        view_->setShowingPostMortem(false);
        return;
    }
    QPointer<DocumentViewState> view = view_;
    auto* sheet = new PostMortemSheet(*controller_, *analysis_, *journal_, selectRisk_, &window_);
    present(sheet, [view] {
        if (view)
            view->setShowingPostMortem(false);
    });
}

void DocumentSheets::layerEditFlagChanged()
{
    if (!layerEdit_.isPresented() || open_)
        return;
    QPointer<LayerEditRequest> request = &layerEdit_;
    // Without a job, its G-code text or its file there is nothing to edit: no sheet shows.
    if (!controller_ || !gcodeText_ || filePath_.isEmpty()) {
        layerEdit_.setPresented(false);
        return;
    }
    // A new model is built for each opening, so the sheet starts from the layer the replay shows
    // now and not from an earlier draft.
    const auto layerCount = static_cast<std::int64_t>(controller_->job().layers.size());
    auto* model = new LayerEditViewModel(controller_->sharedJob(), *gcodeText_,
                                         layerEditDraftLayer(layerCount, controller_->playback().currentLayer()),
                                         pauseCommand(controller_->printer().id));
    auto* sheet = new LayerEditSheet(model, filePath_, openDocument_, &window_);
    present(sheet, [request] {
        if (request)
            request->setPresented(false);
    });
}

} // namespace stratavue
