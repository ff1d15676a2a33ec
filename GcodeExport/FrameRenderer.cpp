#include "GcodeExport/FrameRenderer.h"

#include "GcodeExport/ExportError.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/PrintJobScene.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

// Runs a step of the renderer's set-up with its errors told as the export's.
template <typename Step>
auto settingUp(Step step)
{
    try {
        return step();
    } catch (const GLRenderError& error) {
        switch (error.code()) {
        case GLRenderError::Code::openGLUnavailable:
            throw ExportError(ExportError::Code::metalUnavailable);
        case GLRenderError::Code::framebufferIncomplete:
            throw ExportError(ExportError::Code::textureCreationFailed);
        case GLRenderError::Code::shaderFailed:
            break;
        }
        throw;
    }
}

QFont overlayFont(double fontSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are in pixels of the frame, whatever its dots per inch.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    return font;
}

} // namespace

FrameRenderer::FrameRenderer(PixelSize wanted, ContextSetUp setUp)
{
    const QSize frame =
        OffscreenRenderer::frameSize(QSize(static_cast<int>(wanted.width), static_cast<int>(wanted.height)));
    size_ = {frame.width(), frame.height()};
    renderer_ = settingUp([&] { return std::make_unique<OffscreenRenderer>(frame, setUp); });
}

FrameRenderer::~FrameRenderer() = default;

bool FrameRenderer::mergesLayersAtRest() const { return renderer_->thinsLayersAtRest(); }

void FrameRenderer::setScene(std::shared_ptr<const PrintJobScene> scene) { scene_ = std::move(scene); }

void FrameRenderer::setCamera(const SceneCamera& camera) { camera_ = camera; }

QImage FrameRenderer::render()
{
    readScene();
    return renderRead();
}

void FrameRenderer::readScene()
{
    // Without a scene, the list gives an empty stage in the default backdrop.
    drawList_.update(scene_);
    readCamera_ = camera_;
}

QImage FrameRenderer::renderRead()
{
    // The renderer writes its next frame into the same image; a copy the caller keeps detaches then,
    // so a frame handed out is never overwritten.
    return renderer_->render(drawList_.renderScene(), readCamera_);
}

void FrameRenderer::makeContext()
{
    settingUp([this] { renderer_->makeContext(); });
}

void FrameRenderer::dropContext() noexcept
{
    scene_.reset();
    drawList_ = SceneDrawList();
    renderer_->dropContext();
}

void FrameRenderer::release() { renderer_->release(); }

void FrameRenderer::acquire() { renderer_->acquire(); }

void FrameRenderer::drawOverlay(QImage& frame, const QString& text, double origin, double fontSize)
{
    if (frame.isNull())
        return;
    QPainter painter(&frame);
    if (!painter.isActive())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = overlayFont(fontSize);
    painter.setFont(font);

    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.ascent() + metrics.descent();
    // Measured from the bottom edge: the box from origin − 12 up to the text's height + 12 above origin.
    const double baseline = frame.height() - origin;
    const QRectF box(origin - 12.0, baseline - height - 12.0, width + 24.0, height + 24.0);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 10.0, 10.0);
    painter.fillPath(rounded, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.42f));

    painter.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.92f));
    painter.drawText(QPointF(origin, baseline), text);
}

} // namespace stratavue
