#pragma once

#include <optional>
#include <string_view>

// What the reader takes from a few kinds of slicer comment (the text after the ";"). Pure functions.
namespace stratavue::SlicerComments {

// "name = value": a line of a slicer's configuration block. Its value may quote the G-code the
// slicer inserts at a layer change ("; layer_change_gcode = ; CHANGE_LAYER …"): it marks nothing.
bool isConfigurationLine(std::string_view text);

// The number a "LAYER:n" or "LAYER n" marker names, read from the text after its prefix
// ("  1  path: 2/2" gives 1); none when it begins with no integer, or with one that is not a whole
// word: FlashPrint's "layer:0.20" gives the layer's thickness.
std::optional<long> markedLayerNumber(std::string_view text);

// KISSlicer's layer marker (upper-cased text), "BEGIN_LAYER_OBJECT Z=0.263 Z_THICKNESS=0.263":
// the layer's height and, when it says, its thickness; none for any other comment.
struct LayerObjectMarker {
    double z = 0.0;
    std::optional<double> thickness;
    bool operator==(const LayerObjectMarker&) const = default;
};
std::optional<LayerObjectMarker> layerObjectMarker(std::string_view upper);

// The nozzle diameter a header or configuration comment declares (upper-cased text), that of the
// first nozzle when it lists several: PrusaSlicer, Bambu Studio and Orca Slicer "nozzle_diameter = 0.4",
// Cura "EXTRUDER_TRAIN.0.NOZZLE.DIAMETER:0.4", Simplify3D "extruderDiameter,0.4". Only 0.05 to 3 mm.
std::optional<float> declaredNozzleDiameter(std::string_view upper);

// Kiri:Moto's layer marker, "; --- LAYER 3 (0.2 @ 0.8) ---" (upper-cased, trimmed text after the
// first ";"): the layer's number and its height z; none for any other comment.
struct KiriLayerMarker {
    long number = 0;
    std::optional<double> z;
};
std::optional<KiriLayerMarker> kiriLayerMarker(std::string_view upper);

// The marker a slicer writes where its block of the file ends, after the print: PrusaSlicer's and
// its kin's "prusaslicer_config = end", Bambu Studio's and Orca Slicer's "CONFIG_BLOCK_END" and
// "EXECUTABLE_BLOCK_END" (upper-cased, trimmed text).
bool endsSlicerBlock(std::string_view upper);

} // namespace stratavue::SlicerComments
