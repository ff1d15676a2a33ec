#include "GcodeRender/GL/SceneRendererImpl.h"

namespace stratavue {

// Everything the picture of the settled items depends on: the target, the view, the lights and the
// shadow map they shade with, the materials, the placements, the level of detail, the meshes' data
// and every settled item in the order drawn. A frame of the same key draws the same pixels there.
std::uint64_t SceneRenderer::Impl::settledPictureKey() const
{
    Fingerprint key;
    key.add(frame_.target.size.width());
    key.add(frame_.target.size.height());
    key.add(frame_.samples);
    key.add(frame_.interactive);
    key.add(frame_.backdrop);
    key.add(frame_.viewProjection);
    key.add(frame_.eye);
    key.add(frame_.below);
    // Field by field: padding bytes hold anything.
    const SceneLights& lights = frame_.lights;
    key.add(lights.directions);
    key.add(lights.radiances);
    key.add(lights.count);
    key.add(lights.shadowLight);
    if (lights.shadowLight >= 0) {
        key.add(lights.shadowMatrix);
        key.add(lights.shadowBias);
        key.add(lights.shadowDistance);
        key.add(frame_.shadowFingerprint);
    }
    key.add(meshes_->contentGeneration());
    for (const Placement& placement : items_.placements()) {
        key.add(placement.model);
        key.add(placement.layerPitch); // the depth of the bands
    }
    for (const RenderMaterial& material : materials_) {
        key.add(material.baseColor);
        key.add(material.roughness);
        key.add(material.lit);
        key.add(material.transparent);
        key.add(material.opacity);
        key.add(material.twoSided);
    }
    for (const PreparedItem& item : items_.settledOpaque()) {
        key.add(item.transform);
        key.add(item.material);
        key.add(item.arena);
        key.add(item.count);
        key.add(item.byteOffset);
        key.add(item.baseVertex);
        key.add(item.sparseLevel);
    }
    return key.value() == 0 ? 1 : key.value();
}

// Starts the frame from the settled items' picture held, when it is the one this frame would draw.
bool SceneRenderer::Impl::restoreSettledPicture()
{
    HeldPicture& held = heldPicture();
    if (frame_.settledKey == 0 || !held.holds(frame_.settledKey, frame_.target.size, frame_.samples)) {
        return false;
    }
    held.restore(frame_.target.framebuffer);
    stats.keptItems = items_.settledOpaque().size();
    return true;
}

// Keeps the picture of the settled items drawn. Not under a shadow map this frame drew again: the map
// follows the casters shown, which the next step changes again, and the picture under it with them;
// the copy would cost the time and the memory of a frame's buffers for nothing.
void SceneRenderer::Impl::keepSettledPicture()
{
    if (frame_.settledKey == 0) {
        return;
    }
    if (stats.shadowMapRedrawn) {
        heldPicture().release();
        return;
    }
    heldPicture().keep(frame_.target.framebuffer, frame_.target.size, frame_.samples, frame_.settledKey);
    STRATAVUE_GL_CHECK(*gl_, "keeping the settled picture", stats.glErrors);
}

} // namespace stratavue
