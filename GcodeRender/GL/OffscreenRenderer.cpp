#include "GcodeRender/GL/OffscreenRenderer.h"

#include "GcodeRender/GL/CoreSurfaceFormat.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLObject.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/RenderTarget.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "GcodeRender/GL/SurfacelessContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

#include <cstring>
#include <optional>

namespace stratavue {

namespace {

// Makes a context current for the length of a scope and releases it after.
class CurrentContext {
public:
    CurrentContext(QOpenGLContext& context, QOffscreenSurface& surface) : context_(context)
    {
        if (!context_.makeCurrent(&surface)) {
            throw GLRenderError(GLRenderError::Code::openGLUnavailable, "the context cannot be made current");
        }
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
    ~CurrentContext() { context_.doneCurrent(); }

private:
    QOpenGLContext& context_;
};

} // namespace

class OffscreenRenderer::Impl {
public:
    Impl(QSize size, ContextSetUp setUp);
    ~Impl();
    void makeContext();
    void dropContext() noexcept;
    QImage& render(const RenderScene& scene, const SceneCamera& camera);
    // Qt makes a context current only on the thread it lives in; one that lives in none may be taken by any.
    void release()
    {
        if (context_)
            context_->moveToThread(nullptr);
    }
    void acquire()
    {
        if (context_)
            context_->moveToThread(QThread::currentThread());
    }

    QSize size;
    QImage image;
    RenderStats stats;
    SceneDrawList drawList;
    SceneRenderer& renderer() { return *renderer_; }

private:
    void readBack();
    QOpenGLContext& context();

    // The surface and the context first: the GL objects below go before them.
    QOffscreenSurface surface_;
    std::optional<QOpenGLContext> context_;
    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    std::optional<SceneRenderer> renderer_;
    std::optional<RenderTarget> target_;
    // One pixel buffer: render() maps the frame it has just read, since it returns the frame it drew.
    // A ring would only gain time by mapping an earlier frame's buffer, each image arriving frames late.
    GLBuffer pixelBuffer_;
};

OffscreenRenderer::Impl::Impl(QSize frameSize, ContextSetUp setUp)
    : size(frameSize), image(frameSize, QImage::Format_RGB32)
{
    surface_.setFormat(coreSurfaceFormat());
    surface_.create();
    if (!surface_.isValid())
        throw GLRenderError(GLRenderError::Code::openGLUnavailable, "no off-screen surface could be created");
    if (setUp == ContextSetUp::now)
        makeContext();
}

void OffscreenRenderer::Impl::makeContext()
{
    if (context_)
        return;
    const QSurfaceFormat format = coreSurfaceFormat();
    context_.emplace();
    context_->setFormat(format);
    // The window system's context when there is one; without a display, Mesa's surfaceless EGL.
    if (!(context_->create() || adoptSurfacelessContext(*context_, format))) {
        context_.reset();
        throw GLRenderError(GLRenderError::Code::openGLUnavailable, "no OpenGL context could be created");
    }
    try {
        CurrentContext current(*context_, surface_);
        gl_ = currentGL33();
        if (gl_ == nullptr) {
            throw GLRenderError(GLRenderError::Code::openGLUnavailable, "the context offers no OpenGL 3.3 core");
        }
        renderer_.emplace();
        target_.emplace(*gl_, size);
        const auto bytes = static_cast<GLsizeiptr>(size.width()) * size.height() * 4;
        pixelBuffer_ = GLBuffer::create(*gl_);
        gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffer_.get());
        gl_->glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        STRATAVUE_GL_CHECK(*gl_, "setting up the off-screen renderer", stats.glErrors);
    } catch (...) {
        // Release what was made while the context can still be made current.
        dropContext();
        throw;
    }
}

void OffscreenRenderer::Impl::dropContext() noexcept
{
    if (!context_)
        return;
    if (context_->makeCurrent(&surface_)) {
        pixelBuffer_.reset();
        target_.reset();
        renderer_.reset();
        context_->doneCurrent();
    }
    (void)pixelBuffer_.release(); // a context that cannot be made current takes its objects with it
    target_.reset();
    renderer_.reset();
    gl_ = nullptr;
    context_.reset();
}

OffscreenRenderer::Impl::~Impl() { dropContext(); }

QOpenGLContext& OffscreenRenderer::Impl::context()
{
    if (!context_)
        throw GLRenderError(GLRenderError::Code::openGLUnavailable, "the renderer has no context");
    return *context_;
}

QImage& OffscreenRenderer::Impl::render(const RenderScene& scene, const SceneCamera& camera)
{
    CurrentContext current(context(), surface_);
    bool multisampled = !renderer_->drawsInteractiveFrames();
    if (multisampled) {
        renderer_->beginFrame(scene, camera, size, target_->drawFramebuffer(true));
        RenderStats uploads; // made by the first beginFrame, when the frame is begun again
        if (!renderer_->wantsMultisampling()) {
            multisampled = false;
            uploads = renderer_->lastStats();
            renderer_->beginFrame(scene, camera, size, target_->drawFramebuffer(false));
        }
        renderer_->finishFrame();
        stats = renderer_->lastStats();
        stats.addUploads(uploads);
    } else {
        renderer_->render(scene, camera, size, target_->drawFramebuffer(false));
        stats = renderer_->lastStats();
    }
    target_->resolve(stats, multisampled);
    readBack();
    return image;
}

void OffscreenRenderer::Impl::readBack()
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->resolvedFramebuffer());
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffer_.get());
    // Blue, green, red, alpha in memory: the layout of QImage::Format_RGB32 and of video encoders' BGRA.
    gl.glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const auto rowBytes = static_cast<std::size_t>(size.width()) * 4;
    const auto* pixels = static_cast<const unsigned char*>(gl.glMapBufferRange(
        GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(rowBytes * static_cast<std::size_t>(size.height())),
        GL_MAP_READ_BIT));
    if (pixels != nullptr) {
        // OpenGL rows run bottom to top; images run top to bottom.
        for (int row = 0; row < size.height(); ++row) {
            std::memcpy(image.scanLine(size.height() - 1 - row), pixels + rowBytes * static_cast<std::size_t>(row),
                        rowBytes);
        }
        gl.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    STRATAVUE_GL_CHECK(gl, "reading the frame back", stats.glErrors);
}

QSize OffscreenRenderer::frameSize(QSize wanted)
{
    const auto even = [](int side) { return side <= 2 ? 2 : side - side % 2; };
    return {even(wanted.width()), even(wanted.height())};
}

OffscreenRenderer::OffscreenRenderer(QSize wanted, ContextSetUp setUp)
    : impl_(std::make_unique<Impl>(frameSize(wanted), setUp))
{}

OffscreenRenderer::~OffscreenRenderer() = default;

QSize OffscreenRenderer::size() const { return impl_->size; }

QImage& OffscreenRenderer::render(const RenderScene& scene, const SceneCamera& camera)
{
    return impl_->render(scene, camera);
}

QImage& OffscreenRenderer::render(const std::shared_ptr<const PrintJobScene>& scene, const SceneCamera& camera)
{
    return impl_->render(impl_->drawList.update(scene), camera);
}

void OffscreenRenderer::setInteractive(bool interactive) { impl_->renderer().setInteractive(interactive); }

bool OffscreenRenderer::isInteractive() const { return impl_->renderer().isInteractive(); }

void OffscreenRenderer::setLevelOfDetail(bool enabled) { impl_->renderer().setLevelOfDetail(enabled); }

bool OffscreenRenderer::thinsLayersAtRest() const { return impl_->renderer().thinsLayersAtRest(); }

const SceneDrawList& OffscreenRenderer::drawList() const { return impl_->drawList; }

const RenderStats& OffscreenRenderer::lastStats() const { return impl_->stats; }

void OffscreenRenderer::makeContext() { impl_->makeContext(); }

void OffscreenRenderer::dropContext() noexcept { impl_->dropContext(); }

void OffscreenRenderer::release() { impl_->release(); }

void OffscreenRenderer::acquire() { impl_->acquire(); }

} // namespace stratavue
