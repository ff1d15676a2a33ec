/*
 * Holds the view settings of a document window and announces changes to them. The setters compare
 * and store through assignIfChanged and emit only when it reports a change, so writing a value
 * back from a binding does not loop. Zoom and recenter are requests rather than states, and carry
 * a counter so that a repeat still counts as a change.
 */
#include "Stratavue/Player/DocumentViewState.h"

#include "Stratavue/Model/ChangedValue.h"

#include <utility>

namespace stratavue {

DocumentViewState::DocumentViewState(QObject* parent) : QObject(parent) {}

void DocumentViewState::setShowsGcodePane(bool shown)
{
    if (assignIfChanged(showsGcodePane_, shown)) {
        emit showsGcodePaneChanged();
    }
}

void DocumentViewState::setHasGcodeSource(bool has)
{
    if (assignIfChanged(hasGcodeSource_, has)) {
        emit hasGcodeSourceChanged();
    }
}

void DocumentViewState::setViewpoint(Viewpoint viewpoint)
{
    if (assignIfChanged(viewpoint_, viewpoint)) {
        emit viewpointChanged();
    }
}

void DocumentViewState::setShowsInspector(bool shown)
{
    if (assignIfChanged(showsInspector_, shown)) {
        emit showsInspectorChanged();
    }
}

void DocumentViewState::setShowingGoToLayer(bool showing)
{
    if (assignIfChanged(isShowingGoToLayer_, showing)) {
        emit isShowingGoToLayerChanged();
    }
}

void DocumentViewState::setShowingExport(bool showing)
{
    if (assignIfChanged(isShowingExport_, showing)) {
        emit isShowingExportChanged();
    }
}

// The three sheet flags are independent: raising one does not lower the others.
void DocumentViewState::setShowingPostMortem(bool showing)
{
    if (assignIfChanged(isShowingPostMortem_, showing)) {
        emit isShowingPostMortemChanged();
    }
}

void DocumentViewState::setZoomRequest(const ZoomRequest& request)
{
    if (assignIfChanged(zoomRequest_, request)) {
        emit zoomRequestChanged();
    }
}

// The new serial makes two equal zooms differ. With serial 4, zoom(1.5) stores steps 3.0 and
// serial 5.
void DocumentViewState::zoom(float steps) { setZoomRequest(ZoomRequest{steps * 2.0f, zoomRequest_.serial + 1}); }

void DocumentViewState::setRecenterRequests(std::int64_t requests)
{
    if (assignIfChanged(recenterRequests_, requests)) {
        emit recenterRequestsChanged();
    }
}

void DocumentViewState::requestRecenter() { setRecenterRequests(recenterRequests_ + 1); }

// Emits no signal, so a reader has to ask for the name again.
void DocumentViewState::setDocumentFileName(std::optional<QString> name) { documentFileName_ = std::move(name); }

} // namespace stratavue
