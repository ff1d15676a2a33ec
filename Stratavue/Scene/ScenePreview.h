#pragma once

#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Player/Viewpoint.h"
#include "Stratavue/Scene/ColorLegend.h"
#include "Stratavue/Scene/SceneHoverBubble.h"
#include "Stratavue/Scene/SceneNavigator.h"
#include "Stratavue/Scene/SceneViewWidget.h"

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace stratavue {

class ColorLegendCard;
class PlaybackViewModel;
class PrintJobScene;
class SceneEmptyNote;
class SceneGestures;
class SceneNavigationHint;
class SectionCutControls;

// The 3D view of one print job's scene with its orbit camera: three viewpoints, mouse, wheel and
// pinch navigation, zoom and recentre requests, and over the view the colour legend, a navigation
// hint and a bubble naming the layer under the pointer. The overlays are widgets of their own, so
// that a hover never draws the print again; only a camera change or update() draws a frame.
// GUI thread only.
class ScenePreview : public SceneViewWidget {
    Q_OBJECT

public:
    // Space between the overlays and the view's edges.
    static constexpr int overlayMargin = 12;
    // How long the view stays still before it draws its full frame.
    static constexpr int restDelay = 250; // ms

    explicit ScenePreview(QWidget* parent = nullptr);
    ~ScenePreview() override;

    // The scene view draws through OpenGL, which needs a windowing platform: under the
    // offscreen platform the scene area stays empty.
    static bool canDrawScene();

    // Shows a scene (none: only the default backdrop) and frames it on the current viewpoint. Call
    // showSceneChanges() whenever the scene may have changed.
    void setScene(std::shared_ptr<const PrintJobScene> scene);
    // Asks for a frame when the scene's content changed since the last frame asked for here: a
    // call that changed nothing drawn keeps the picture. The followed player's changes come here
    // by themselves.
    void showSceneChanges();
    const std::shared_ptr<const PrintJobScene>& scene() const { return scene_; }
    // Any change of the token frames the current viewpoint again.
    void setRecenterToken(std::int64_t token);
    // Any change frames the new viewpoint.
    void setViewpoint(Viewpoint viewpoint);
    Viewpoint viewpoint() const { return viewpoint_; }
    // Any change (of steps or serial) zooms once by the request's steps.
    void setZoomRequest(const DocumentViewState::ZoomRequest& request);
    // Follows a document's player and its window's view state, both or neither (none: isometric,
    // no zoom request, no legend, no hover, no cut bar): the view's viewpoint, zoom and recentre
    // requests, the legend of the player's colours, the hover of its playback and, while its cut
    // is on, the cut bar at the top. Redraws whenever the player changes the scene. While the view has
    // the focus, plain ← and → step the player's layers.
    void setPlayer(PlayerController* controller, DocumentViewState* view);
    PlayerController* player() const { return player_; }
    // The kinds present in the print, which the movement legend lists.
    void setPresentKinds(std::vector<SegmentKind> kinds);
    // The document session's recentre token, to which the player's recentre requests are added.
    void setSessionRecenterToken(std::int64_t token);
    // The cut bar while a player is followed.
    SectionCutControls* cutControls() const { return cutControls_; }

    // The legend in the bottom trailing corner; none hides it.
    void setLegend(const std::optional<ColorLegend>& legend);
    // Why the view shows no print (a file that deposits nothing), centred over it; empty hides it.
    void setEmptyReason(const QString& reason);
    const SceneEmptyNote& emptyNote() const { return *emptyNote_; }
    // Where layer heights and hover texts come from; none shows no hover bubble.
    void setHoverPlayback(PlaybackViewModel* playback);

    // The camera actions the gestures call; each places the camera again.
    void applyViewpoint();
    void orbit(glm::vec2 delta);
    void pan(glm::vec2 delta);
    void zoom(float steps);
    // Shows the bubble for a pointer (top-left origin) or hides it; an equal result changes nothing.
    void updateHover(std::optional<QPointF> point, QSizeF size);
    // What the bubble would show for a pointer: the layer where its line of sight enters the print's
    // bounds cut at the current layer.
    std::optional<SceneHoverBubble::Content> hoverContent(QPointF point, QSizeF size) const;

    const SceneNavigator& navigator() const { return navigator_; }
    const SceneHoverBubble& hoverBubble() const { return *bubble_; }
    const ColorLegendCard& legendCard() const { return *legend_; }
    const SceneNavigationHint& navigationHint() const { return *hint_; }
    // True from a press on the view until its release: a renderer may draw more cheaply meanwhile.
    bool isInteracting() const { return interacting_; }

signals:
    // A double click framed the view again; the workspace also clears the risk focus on it.
    void doubleClicked();
    void interactingChanged(bool interacting);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyCamera();
    float framingDistance() const;
    void setInteracting(bool interacting);
    // The view draws its quick frames while it moves (a gesture, a camera change, a layer step, a
    // new size or scene, playback) and its full frame once it rests: restDelay after the last
    // move, once a quick frame of it has reached the screen.
    void noteMovement();
    void restIfQuickFrameShown();
    // The frames drawn by the window's repaints, which reach the screen (not those of resizes).
    std::uint64_t framesShown() const;
    // Asks for a frame once the window has repainted what else changed with a layer step.
    void updateAfterWindowRepaint();
    void hopToUpdate();
    void refreshInteractive();

    void layOutOverlays();
    void followPlayer();
    void refreshLegend();

    std::shared_ptr<const PrintJobScene> scene_;
    SceneNavigator navigator_;
    Viewpoint viewpoint_ = Viewpoint::isometric;
    std::int64_t recenterToken_ = 0;
    DocumentViewState::ZoomRequest zoomRequest_;
    QPointer<PlaybackViewModel> hoverPlayback_;
    bool interacting_ = false;
    bool framed_ = false; // the camera stands where applyViewpoint() put it
    QTimer* restTimer_ = nullptr;
    std::uint64_t framesAtMovement_ = 0;
    std::uint64_t framesDrawnInResizes_ = 0;
    bool stepPending_ = false;  // a layer step whose scene change comes next
    int updateHopsPending_ = 0; // see updateAfterWindowRepaint()
    int quietChecks_ = 0;
    static constexpr int maxRestChecks = 20;
    std::optional<std::uint64_t> requestedVersion_; // the scene version of the last frame asked for
    QPointer<PlayerController> player_;
    QPointer<DocumentViewState> view_;
    QObject* playerBinding_ = nullptr; // the context of the player's connections
    std::vector<SegmentKind> presentKinds_;
    std::int64_t sessionRecenterToken_ = 0;
    SectionCutControls* cutControls_ = nullptr;

    SceneGestures* gestures_;
    SceneHoverBubble* bubble_;
    ColorLegendCard* legend_;
    SceneNavigationHint* hint_;
    SceneEmptyNote* emptyNote_;
};

} // namespace stratavue
