#pragma once

#include "Stratavue/Player/Viewpoint.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace stratavue {

// What a document window shows around its player: which panes are open, which sheet is asked
// for, the camera requests of its scene view and the file's name. The window state store keeps
// part of it for the next opening. Every setter notifies only on change. GUI thread only.
class DocumentViewState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsGcodePane READ showsGcodePane WRITE setShowsGcodePane NOTIFY showsGcodePaneChanged)
    Q_PROPERTY(bool hasGcodeSource READ hasGcodeSource WRITE setHasGcodeSource NOTIFY hasGcodeSourceChanged)
    Q_PROPERTY(stratavue::Viewpoint viewpoint READ viewpoint WRITE setViewpoint NOTIFY viewpointChanged)
    Q_PROPERTY(bool showsInspector READ showsInspector WRITE setShowsInspector NOTIFY showsInspectorChanged)
    Q_PROPERTY(
        bool isShowingGoToLayer READ isShowingGoToLayer WRITE setShowingGoToLayer NOTIFY isShowingGoToLayerChanged)
    Q_PROPERTY(bool isShowingExport READ isShowingExport WRITE setShowingExport NOTIFY isShowingExportChanged)
    Q_PROPERTY(
        bool isShowingPostMortem READ isShowingPostMortem WRITE setShowingPostMortem NOTIFY isShowingPostMortemChanged)
    Q_PROPERTY(qint64 recenterRequests READ recenterRequests WRITE setRecenterRequests NOTIFY recenterRequestsChanged)

public:
    // The zoom last asked of the scene view; a new serial zooms by `steps`.
    struct ZoomRequest {
        float steps = 0.0f;
        std::int64_t serial = 0;
        bool operator==(const ZoomRequest&) const = default;
    };

    explicit DocumentViewState(QObject* parent = nullptr);

    bool showsGcodePane() const { return showsGcodePane_; }
    void setShowsGcodePane(bool shown);
    bool hasGcodeSource() const { return hasGcodeSource_; }
    void setHasGcodeSource(bool has);
    Viewpoint viewpoint() const { return viewpoint_; }
    void setViewpoint(Viewpoint viewpoint);
    bool showsInspector() const { return showsInspector_; }
    void setShowsInspector(bool shown);

    bool isShowingGoToLayer() const { return isShowingGoToLayer_; }
    void setShowingGoToLayer(bool showing);
    bool isShowingExport() const { return isShowingExport_; }
    void setShowingExport(bool showing);
    bool isShowingPostMortem() const { return isShowingPostMortem_; }
    void setShowingPostMortem(bool showing);
    bool isShowingSheet() const { return isShowingGoToLayer_ || isShowingExport_ || isShowingPostMortem_; }

    const ZoomRequest& zoomRequest() const { return zoomRequest_; }
    void setZoomRequest(const ZoomRequest& request);
    // Asks the scene view to zoom by `steps` (twice that many notches); the serial always moves.
    void zoom(float steps);
    std::int64_t recenterRequests() const { return recenterRequests_; }
    void setRecenterRequests(std::int64_t requests);
    // Raises recenterRequests by one.
    void requestRecenter();

    // The name the document is shown under; none before the window names it.
    const std::optional<QString>& documentFileName() const { return documentFileName_; }
    void setDocumentFileName(std::optional<QString> name);

signals:
    void showsGcodePaneChanged();
    void hasGcodeSourceChanged();
    void viewpointChanged();
    void showsInspectorChanged();
    void isShowingGoToLayerChanged();
    void isShowingExportChanged();
    void isShowingPostMortemChanged();
    void zoomRequestChanged();
    void recenterRequestsChanged();

private:
    bool showsGcodePane_ = true;
    bool hasGcodeSource_ = false;
    Viewpoint viewpoint_ = Viewpoint::isometric;
    bool showsInspector_ = true;
    bool isShowingGoToLayer_ = false;
    bool isShowingExport_ = false;
    bool isShowingPostMortem_ = false;
    ZoomRequest zoomRequest_;
    std::int64_t recenterRequests_ = 0;
    std::optional<QString> documentFileName_;
};

} // namespace stratavue
