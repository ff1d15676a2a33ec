#pragma once

#include "Stratavue/Model/PrinterPreset.h"

#include <QWidget>

class QComboBox;

namespace stratavue {

class BackdropSwatches;
class ColorWell;
class InspectorToggle;
class OverflowNotice;
class PlayerController;

// Dresses the document's scene: filament colour, printer, plate surface, backdrop and lighting.
// Every choice goes to this document's player, and through it to its scene; nothing is written
// to the settings. Follows the player when something else changes it. GUI thread.
class StudioTab final : public QWidget {
    Q_OBJECT

public:
    // `controller` must outlive the tab.
    explicit StudioTab(PlayerController& controller, QWidget* parent = nullptr);

    // A printer picked by the user: the scene gets its bed, and the print is re-timed only when
    // the acceleration differs. The preset in use changes nothing.
    void choosePrinter(const PrinterPreset& printer);

    ColorWell* filamentWell() const { return filamentWell_; }
    QComboBox* printerPicker() const { return printerPicker_; }
    OverflowNotice* overflowNotice() const { return overflowNotice_; }
    QComboBox* platePicker() const { return platePicker_; }
    ColorWell* backdropWell() const { return backdropWell_; }
    BackdropSwatches* swatches() const { return swatches_; }
    QComboBox* lightingPicker() const { return lightingPicker_; }
    InspectorToggle* shadowToggle() const { return shadowToggle_; }

private:
    void showStudio();
    void showPrinter();

    PlayerController& controller_;
    ColorWell* filamentWell_ = nullptr;
    QComboBox* printerPicker_ = nullptr;
    OverflowNotice* overflowNotice_ = nullptr;
    QComboBox* platePicker_ = nullptr;
    ColorWell* backdropWell_ = nullptr;
    BackdropSwatches* swatches_ = nullptr;
    QComboBox* lightingPicker_ = nullptr;
    InspectorToggle* shadowToggle_ = nullptr;
};

} // namespace stratavue
