#include "Stratavue/Scene/SceneViewWidget.h"

#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLObject.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/RenderTarget.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "GcodeRender/GL/ShaderProgram.h"
#include "GcodeRender/GL/SrgbColor.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>

#include <optional>
#include <string>
#include <utility>

namespace stratavue {

namespace {

// About 100,000 triangles: what a software renderer draws within a slice's budget.
constexpr std::size_t atOnceIndices = 300'000;

Q_LOGGING_CATEGORY(lcView, "com.orvalent.stratavue.gl")

// Copies the linear colours of an sRGB texture onto a plain frame buffer, encoding them as sRGB.
constexpr const char* presentVertexShader = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* presentFragmentShader = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_frame;
out vec4 fragColor;
vec3 encode(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() {
    ivec2 size = textureSize(u_frame, 0);
    vec4 linear = texelFetch(u_frame, clamp(ivec2(v_uv * vec2(size)), ivec2(0), size - 1), 0);
    fragColor = vec4(encode(clamp(linear.rgb, 0.0, 1.0)), 1.0);
}
)";

} // namespace

// Made and deleted with the widget's context current (initializeGL, releaseGL).
struct SceneViewWidget::GLState {
    QOpenGLFunctions_3_3_Core& gl;
    SceneRenderer renderer;
    std::optional<RenderTarget> target;
    GLProgram presentProgram;
    GLVertexArray emptyVertexArray;

    explicit GLState(QOpenGLFunctions_3_3_Core& functions)
        : gl(functions), presentProgram(buildShaderProgram(gl, presentVertexShader, presentFragmentShader, "present")),
          emptyVertexArray(GLVertexArray::create(gl))
    {}
};

SceneViewWidget::SceneViewWidget(QWidget* parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    camera_ = SceneCamera::threeQuarter(emptyScene_.cameraTarget, emptyScene_.framingDistance);
}

SceneViewWidget::~SceneViewWidget()
{
    if (context() != nullptr) {
        // The base class destroys the context after this object is gone: no callback into it then.
        disconnect(context(), nullptr, this, nullptr);
        if (gl_ != nullptr) {
            releaseGL();
        }
    }
}

void SceneViewWidget::setScene(std::shared_ptr<const RenderScene> scene)
{
    jobScene_.reset();
    scene_ = std::move(scene);
    frame(scene_ != nullptr ? *scene_ : emptyScene_);
    restart_ = true;
    update();
}

void SceneViewWidget::setPrintJobScene(std::shared_ptr<const PrintJobScene> scene)
{
    scene_.reset();
    jobScene_ = std::move(scene);
    frame(drawList_.update(jobScene_));
    restart_ = true;
    update();
}

void SceneViewWidget::setCamera(const SceneCamera& camera)
{
    cameraSet_ = true;
    if (camera != camera_) {
        camera_ = camera;
        update();
    }
}

void SceneViewWidget::setInteractive(bool interactive)
{
    if (interactive == interactive_) {
        return;
    }
    interactive_ = interactive;
    if (!interactive_) {
        restart_ = true;
        update(); // the full-quality frame of the view at rest
    }
}

void SceneViewWidget::frame(const RenderScene& scene)
{
    if (!cameraSet_) {
        camera_ = SceneCamera::threeQuarter(scene.cameraTarget, scene.framingDistance);
    }
}

void SceneViewWidget::initializeGL()
{
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &SceneViewWidget::releaseGL, Qt::UniqueConnection);
    QOpenGLFunctions_3_3_Core* functions = currentGL33();
    if (functions == nullptr) {
        qCWarning(lcView, "The scene view has no OpenGL 3.3 core context; it stays empty.");
        return;
    }
    try {
        gl_ = std::make_unique<GLState>(*functions);
    } catch (const GLRenderError& error) {
        qCWarning(lcView, "The scene view cannot draw: %s", error.what());
    }
}

void SceneViewWidget::releaseGL()
{
    makeCurrent();
    gl_.reset();
    doneCurrent();
}

void SceneViewWidget::paintGL()
{
    bool restart = std::exchange(restart_, false);
    if (jobScene_ != nullptr) {
        // The print may have moved (layers arriving, a focus): the fixed view follows it.
        frame(drawList_.update(jobScene_));
        restart = restart || drawList_.lastChanges() != SceneDrawList::Changes{};
    }
    const RenderScene& scene = jobScene_ != nullptr ? drawList_.renderScene()
                               : scene_ != nullptr  ? *scene_
                                                    : emptyScene_;
    if (gl_ == nullptr) {
        return;
    }
    const QSize pixels = size() * devicePixelRatio();
    if (pixels.width() <= 0 || pixels.height() <= 0) {
        return;
    }
    try {
        if (!gl_->target || gl_->target->size() != pixels) {
            gl_->renderer.cancelFrame(); // it drew into the old target
            gl_->target.reset();
            gl_->target.emplace(gl_->gl, pixels);
            hasPicture_ = false;
            restart = true;
        }
    } catch (const GLRenderError& error) {
        qCWarning(lcView, "The scene view cannot draw: %s", error.what());
        return;
    }
    try {
        drawPicture(scene, pixels, restart || camera_ != pictureCamera_);
    } catch (const GLRenderError& error) {
        gl_->renderer.cancelFrame();
        qCWarning(lcView, "The scene view cannot draw: %s", error.what());
    }
    present(pixels);
}

// Before a frame begins, the scene's meshes are uploaded a slice's budget at a time, one turn of the
// event loop after another, while the last picture stays shown.
// Moving frames and frames of a hardware GPU are drawn at once. At rest a software renderer builds the
// full picture in slices into the multisampled buffer while the resolved texture keeps showing the last
// picture; a view with no picture yet first gets a moving frame, at once.
void SceneViewWidget::drawPicture(const RenderScene& scene, QSize pixels, bool restart)
{
    SceneRenderer& renderer = gl_->renderer;
    RenderTarget& target = *gl_->target;
    renderer.setInteractive(interactive_);
    const bool atOnce = renderer.drawsInteractiveFrames() || !renderer.thinsLayersAtRest();
    restart = restart || std::exchange(uploadsPending_, false);
    const bool begins = atOnce || restart || (!pictureComplete_ && !renderer.frameInProgress());
    if (begins && !uploadScene(scene)) {
        return;
    }
    if (atOnce) {
        renderer.cancelFrame();
        ++framesDrawn_;
        const bool multisampled = !renderer.drawsInteractiveFrames();
        renderer.render(scene, camera_, pixels, target.drawFramebuffer(multisampled));
        stats_ = renderer.lastStats();
        stats_.addUploads(std::exchange(pendingUploads_, {}));
        target.resolve(stats_, multisampled);
        pictureCamera_ = camera_;
        hasPicture_ = true;
        pictureComplete_ = multisampled;
        return;
    }
    bool shownThisPaint = false; // a paint puts one picture on the screen at most
    if (restart || (!pictureComplete_ && !renderer.frameInProgress())) {
        pictureCamera_ = camera_;
        pictureComplete_ = false;
        // What the picture's uploads cost, those made before it began and the first frame's included.
        buildUploads_ = std::exchange(pendingUploads_, {});
        if (!hasPicture_) {
            ++framesDrawn_;
            shownThisPaint = true;
            renderer.setInteractive(true);
            renderer.render(scene, camera_, pixels, target.drawFramebuffer(false));
            renderer.setInteractive(false);
            buildUploads_.addUploads(renderer.lastStats());
            hasPicture_ = true;
        }
        renderer.beginFrame(scene, camera_, pixels, target.drawFramebuffer(true));
        pictureMultisampled_ = renderer.wantsMultisampling();
        if (!pictureMultisampled_) {
            buildUploads_.addUploads(renderer.lastStats());
            // A frame too big to multisample is built single-sampled, beside the picture shown.
            renderer.beginFrame(scene, camera_, pixels, target.stagingFramebuffer());
        }
        buildUploads_.addUploads(renderer.lastStats());
    }
    if (!renderer.frameInProgress()) {
        return;
    }
    ++slicesDrawn_;
    // A small frame costs less than a slice's budget: drawn whole, it shows at once.
    if (renderer.frameIndexCount() <= atOnceIndices) {
        renderer.finishFrame();
    }
    if (!renderer.frameInProgress() || renderer.continueFrame(sliceBudget)) {
        stats_ = renderer.lastStats();
        stats_.uploadedVertexBytes = buildUploads_.uploadedVertexBytes;
        stats_.uploadedIndexBytes = buildUploads_.uploadedIndexBytes;
        if (pictureMultisampled_) {
            target.resolve(stats_, true);
        } else {
            target.copyStaging(stats_);
        }
        if (!shownThisPaint)
            ++framesDrawn_;
        pictureComplete_ = true;
        return;
    }
    scheduleNextTurn();
}

// False while uploads remain: the frame then begins on a later turn. A view with no picture yet uploads
// all at once, so that its first picture shows the whole scene rather than an empty plate.
bool SceneViewWidget::uploadScene(const RenderScene& scene)
{
    SceneRenderer& renderer = gl_->renderer;
    const auto budget = hasPicture_ ? sliceBudget : std::chrono::milliseconds::max();
    if (renderer.upload(scene, budget, pendingUploads_)) {
        return true;
    }
    renderer.cancelFrame(); // it may draw meshes that moved
    ++slicesDrawn_;         // a turn of the picture's building, as its slices
    uploadsPending_ = true;
    pictureComplete_ = false;
    scheduleNextTurn();
    return false;
}

// The next slice on a later turn of the event loop, after the input and timers waiting now.
void SceneViewWidget::scheduleNextTurn()
{
    if (!sliceScheduled_) {
        sliceScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            sliceScheduled_ = false;
            update();
        });
    }
}

void SceneViewWidget::present(QSize pixels)
{
    QOpenGLFunctions_3_3_Core& gl = gl_->gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    gl.glViewport(0, 0, pixels.width(), pixels.height());
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    gl.glUseProgram(gl_->presentProgram.get());
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, gl_->target->resolvedTexture());
    gl.glUniform1i(gl.glGetUniformLocation(gl_->presentProgram.get(), "u_frame"), 0);
    gl.glBindVertexArray(gl_->emptyVertexArray.get());
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    gl.glBindVertexArray(0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glUseProgram(0);
    STRATAVUE_GL_CHECK(gl, "presenting the scene view", stats_.glErrors);
}

} // namespace stratavue
