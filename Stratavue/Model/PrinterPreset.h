#pragma once

#include <QString>
#include <QStringList>

#include <glm/vec2.hpp>

#include <optional>
#include <vector>

namespace stratavue {

struct PrintJob;

// One built-in printer profile: bed size and acceleration, with the model-name fragments
// that recognise it in a slicer's header.
struct PrinterPreset {
    QString id;              // stable identifier, what the settings store
    QString name;            // display name, not translated
    glm::vec2 bed{0.0f};     // usable bed width (x) and depth (y), mm
    double acceleration = 0; // mm/s²
    QStringList identifiers; // upper-case model-name fragments, possibly none

    bool operator==(const PrinterPreset&) const = default;

    // The ten presets in picker order; the first is the fallback. Safe from any thread.
    static const std::vector<PrinterPreset>& all();
    // The first preset of the table.
    static const PrinterPreset& fallback();
    // The preset whose id equals `id` exactly, else the fallback.
    static const PrinterPreset& preset(const QString& id);
    // The preset named in a printer-model text (longest fragment first), or none.
    static std::optional<PrinterPreset> detect(const std::optional<QString>& printerModel);

    // The printer to name for a file that declares `printerModel`: this preset's name when it names
    // that model (contains it, or a fragment of the preset found in it), else the model as written:
    // the preset then only lends its bed and acceleration, and an "MK3S" file replayed as an MK4 was
    // still made for an MK3S.
    QString nameFor(const std::optional<QString>& printerModel) const;

    // The printer a print file was made for: the first preset recognised in the names it gives its
    // printer (its model, then its other names) whose bed agrees with the bed it declares; where
    // none fits, the custom preset with that bed, never another printer's. None when the file names
    // no known printer and declares no bed.
    static std::optional<PrinterPreset> forFile(const PrintJob& job);
    // The printer a print file is replayed on: forFile's, else `usual` (the one the user prints
    // on); `usual` too for a file that names no printer and declares a bed that `usual` has.
    static PrinterPreset forFile(const PrintJob& job, const PrinterPreset& usual);
    // The custom preset with another bed.
    static PrinterPreset custom(glm::vec2 bed);
    // The printer to name for a print file: this preset's name when it is recognised in one of the
    // file's names for its printer (through that name), else as nameFor gives it for the model.
    QString nameFor(const PrintJob& job) const;
};

} // namespace stratavue

template <>
struct std::hash<stratavue::PrinterPreset> {
    std::size_t operator()(const stratavue::PrinterPreset& preset) const noexcept;
};
