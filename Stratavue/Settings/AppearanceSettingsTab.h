#pragma once

#include <QColor>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace stratavue {

class StudioSettings;

// The appearance page: filament colour, build plate and lighting of the studio look.
// Controls write only on the user's action. GUI thread only.
class AppearanceSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSettingsTab(StudioSettings& settings, QWidget* parent = nullptr);

    // Shows the values held by the settings; writes nothing.
    void refresh();
    // Stores a colour the user picked, made opaque; an invalid colour changes nothing.
    void applyChosenColor(const QColor& color);

    QPushButton* colorWell() const { return color_; }
    QComboBox* platePicker() const { return plate_; }
    QComboBox* lightingPicker() const { return lighting_; }

private:
    QColor currentColor() const;

    StudioSettings& settings_;
    QPushButton* color_ = nullptr;
    QComboBox* plate_ = nullptr;
    QComboBox* lighting_ = nullptr;
};

} // namespace stratavue
