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

#include <optional>
#include <string>

namespace stratavue {

namespace {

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
    update();
}

void SceneViewWidget::setPrintJobScene(std::shared_ptr<const PrintJobScene> scene)
{
    scene_.reset();
    jobScene_ = std::move(scene);
    frame(drawList_.update(jobScene_));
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
    if (jobScene_ != nullptr) {
        // The print may have moved (layers arriving, a focus): the fixed view follows it.
        frame(drawList_.update(jobScene_));
    }
    const RenderScene& scene = jobScene_ != nullptr ? drawList_.renderScene()
                               : scene_ != nullptr  ? *scene_
                                                    : emptyScene_;
    if (gl_ == nullptr) {
        return;
    }
    QOpenGLFunctions_3_3_Core& gl = gl_->gl;
    const QSize pixels = size() * devicePixelRatio();
    if (pixels.width() <= 0 || pixels.height() <= 0) {
        return;
    }
    try {
        if (!gl_->target || gl_->target->size() != pixels) {
            gl_->target.reset();
            gl_->target.emplace(gl, pixels);
        }
    } catch (const GLRenderError& error) {
        qCWarning(lcView, "The scene view cannot draw: %s", error.what());
        return;
    }
    ++framesDrawn_;
    gl_->renderer.setInteractive(interactive_);
    const bool multisampled = !gl_->renderer.drawsInteractiveFrames();
    gl_->renderer.render(scene, camera_, pixels, gl_->target->drawFramebuffer(multisampled));
    stats_ = gl_->renderer.lastStats();
    gl_->target->resolve(stats_, multisampled);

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
