#include "GcodeRender/GL/SurfacelessContext.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

// Qt's public interface adopts an EGL context only on platforms that speak EGL themselves; the
// off-screen platform does not, so the context is handed over through Qt's own EGL context class.
#include <QtGui/private/qeglplatformcontext_p.h>
#include <QtGui/private/qopenglcontext_p.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace stratavue {

namespace {

bool hasExtension(const char* extensions, std::string_view name)
{
    if (extensions == nullptr)
        return false;
    std::string_view rest(extensions);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (rest.substr(0, end) == name)
            return true;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

class SurfacelessEglContext final : public QEGLPlatformContext {
public:
    SurfacelessEglContext(const QSurfaceFormat& format, EGLDisplay display, EGLConfig config)
        : QEGLPlatformContext(format, nullptr, display, &config)
    {}

protected:
    // The renderer draws into its own frame buffers: no EGL surface is ever bound.
    EGLSurface eglSurfaceForPlatformSurface(QPlatformSurface*) override { return EGL_NO_SURFACE; }
};

EGLDisplay surfacelessDisplay()
{
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
        return EGL_NO_DISPLAY;
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return EGL_NO_DISPLAY;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Never terminated: EGL keeps one display per platform for the whole process, and terminating
    // it would pull the contexts from under any other renderer still drawing with it.
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE)
        return EGL_NO_DISPLAY;
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        return EGL_NO_DISPLAY;
    return display;
}

} // namespace

bool adoptSurfacelessContext(QOpenGLContext& context, const QSurfaceFormat& format)
{
    if (format.renderableType() == QSurfaceFormat::OpenGLES)
        return false;
    EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    const std::array<EGLint, 13> attributes{EGL_SURFACE_TYPE,
                                            EGL_PBUFFER_BIT,
                                            EGL_RENDERABLE_TYPE,
                                            EGL_OPENGL_BIT,
                                            EGL_RED_SIZE,
                                            8,
                                            EGL_GREEN_SIZE,
                                            8,
                                            EGL_BLUE_SIZE,
                                            8,
                                            EGL_DEPTH_SIZE,
                                            std::max(format.depthBufferSize(), 0),
                                            EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display, attributes.data(), &config, 1, &count) != EGL_TRUE || count < 1)
        return false;
    auto platformContext = std::make_unique<SurfacelessEglContext>(format, display, config);
    if (!platformContext->isValid())
        return false;
    // The QOpenGLContext owns it from here and destroys it with itself.
    QOpenGLContextPrivate::get(&context)->adopt(platformContext.release());
    return context.isValid();
}

} // namespace stratavue
