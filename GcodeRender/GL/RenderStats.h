#pragma once

#include <cstddef>

namespace stratavue {

// What the last frame cost: uploads, draw calls and culling.
struct RenderStats {
    std::size_t uploadedVertexBytes = 0;
    std::size_t uploadedIndexBytes = 0;
    std::size_t drawCalls = 0;    // every pass, the shadow pass included
    std::size_t drawnItems = 0;   // draw items of the main pass
    std::size_t culledItems = 0;  // draw items skipped because their mesh lies outside the view
    std::size_t sparseItems = 0;  // draw items left out of an interactive frame (layers finer than a pixel)
    std::size_t bufferArenas = 0; // big vertex and index buffer pairs holding the meshes
    std::size_t residentMeshes = 0;
    bool shadowMapUsed = false;    // a light cast shadows this frame
    bool shadowMapRedrawn = false; // the shadow map was drawn again (it is kept while casters and light stay)
    std::size_t glErrors = 0;      // OpenGL errors seen (counted in debug builds only)
    std::size_t meshesRead = 0;    // entries of mesh lists that syncs looked at: the bookkeeping of uploads
    std::size_t keptItems = 0;     // draw items not drawn again: the picture of the settled meshes was kept
    // Casters the shadow map did not draw again: it started from the map of the settled ones, kept.
    std::size_t keptShadowCasters = 0;

    // Adds the bytes `other` uploaded to these: a picture made of several passes or turns.
    void addUploads(const RenderStats& other)
    {
        uploadedVertexBytes += other.uploadedVertexBytes;
        uploadedIndexBytes += other.uploadedIndexBytes;
        meshesRead += other.meshesRead;
    }

    bool operator==(const RenderStats&) const = default;
};

} // namespace stratavue
