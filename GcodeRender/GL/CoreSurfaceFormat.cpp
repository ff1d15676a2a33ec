/*
 * Builds the surface format from fixed values, so surfaces and contexts created from it ask for
 * matching settings.
 */
#include "GcodeRender/GL/CoreSurfaceFormat.h"

namespace stratavue {

QSurfaceFormat coreSurfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    return format;
}

} // namespace stratavue
