/*
 * Shows the model's export settings in a form and writes the user's edits back. An edit changes a
 * copy of the whole settings and hands it to the model; settingsChanged then leads to
 * showSettings, which refreshes every row, including those that another choice has altered. Combo
 * box entries stand in the order of the shared choice arrays, so an index serves as the key in
 * both directions. Filling the form must not count as an edit, which decides the signals used and
 * the ones blocked.
 */
#include "Stratavue/Export/ExportOptionsForm.h"

#include "Stratavue/Export/ExportStrings.h"
#include "Stratavue/Export/ExportViewModel.h"
#include "Stratavue/Model/AppStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace stratavue {

namespace {

// The range and arrow step of the length field, in seconds.
constexpr int shortestSeconds = 3;
constexpr int longestSeconds = 120;
constexpr int secondsStep = 5;

// The switch has no default label, so compilers can warn when a preset is added without a title;
// the last case leaves the switch to share the final return.
QString presetTitle(ExportPreset preset)
{
    switch (preset) {
    case ExportPreset::portrait:
        return AppStrings::exportPresetPortrait();
    case ExportPreset::square:
        return AppStrings::exportPresetSquare();
    case ExportPreset::landscape:
        return AppStrings::exportPresetLandscape();
    case ExportPreset::custom:
        break;
    }
    return AppStrings::exportPresetCustom();
}

QString formatTitle(ExportFormat format)
{
    switch (format) {
    case ExportFormat::h264:
        return AppStrings::exportFormatH264();
    case ExportFormat::hevc:
        return AppStrings::exportFormatHEVC();
    case ExportFormat::gif:
        break;
    }
    return AppStrings::exportFormatGIF();
}

// The degrees lose any fraction in the title: 22.5 would read as 22.
QString motionTitle(CameraMotion motion)
{
    if (motion.kind() == CameraMotion::Kind::fixed)
        return AppStrings::cameraMotionFixed();
    return AppStrings::cameraMotionOrbit(static_cast<std::int64_t>(motion.degrees()));
}

// Whole seconds in the text form of the table ("15 s"); typing a number works as well.
class SecondsStepper : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override { return AppStrings::durationSeconds(value); }
    // Joins all digits and drops everything else, so "15 s" gives 15, but "1 m 20" gives 120 and a
    // minus sign is lost. Text without digits, or a number too large for an int, gives 0, which
    // the spin box raises to its minimum.
    int valueFromText(const QString& text) const override
    {
        QString digits;
        for (QChar c : text)
            if (c.isDigit())
                digits.append(c);
        return digits.toInt();
    }
    // One digit anywhere is enough, as the text normally carries a unit. The range is not checked
    // here: a typed 200 is accepted and then held to 120 by the spin box. Text without digits is
    // Intermediate rather than Invalid, so the field can be emptied while typing.
    QValidator::State validate(QString& text, int&) const override
    {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }) ? QValidator::Acceptable
                                                                                            : QValidator::Intermediate;
    }
};

// Takes the system's fixed-width family at the base font's size, so changing numbers keep their
// width.
QFont monospacedDigits(const QFont& base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF());
    return font;
}

} // namespace

// The order matters: build creates the widgets the other calls use, and the first showSettings
// runs before any edit is connected.
ExportOptionsForm::ExportOptionsForm(ExportViewModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("exportOptionsForm"));
    setMaximumHeight(maximumHeight);
    build();
    showSettings();
    connectEdits();
    connect(&model_, &ExportViewModel::settingsChanged, this, &ExportOptionsForm::showSettings);
}

void ExportOptionsForm::build()
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    preset_ = new QComboBox(this);
    // Filled straight from the array that connectEdits and showSettings index, as are the format
    // and motion boxes below.
    for (ExportPreset preset : allExportPresets)
        preset_->addItem(presetTitle(preset));
    form->addRow(AppStrings::exportPreset(), preset_);

    format_ = new QComboBox(this);
    for (ExportFormat format : allExportFormats)
        format_->addItem(formatTitle(format));
    form->addRow(AppStrings::exportFormat(), format_);

    resolution_ = new QLabel(this);
    resolution_->setTextFormat(Qt::PlainText);
    resolution_->setFont(monospacedDigits(font()));
    form->addRow(AppStrings::exportResolution(), resolution_);

    motion_ = new QComboBox(this);
    for (CameraMotion motion : cameraMotionChoices)
        motion_->addItem(motionTitle(motion));
    form->addRow(AppStrings::exportCameraMotion(), motion_);

    duration_ = new SecondsStepper(this);
    duration_->setRange(shortestSeconds, longestSeconds);
    duration_->setSingleStep(secondsStep);
    // Reports a typed number when editing ends instead of at each key. Otherwise typing 45 would
    // send the 4 first, and the refresh that follows would rewrite the field under the cursor.
    duration_->setKeyboardTracking(false);
    duration_->setFont(monospacedDigits(font()));
    form->addRow(AppStrings::exportDuration(), duration_);

    range_ = new QLabel(this);
    range_->setTextFormat(Qt::PlainText);
    range_->setFont(monospacedDigits(font()));
    form->addRow(AppStrings::exportRange(), range_);

    hideTravels_ = new QCheckBox(AppStrings::exportHideTravels(), this);
    burnOverlay_ = new QCheckBox(AppStrings::exportBurnOverlay(), this);
    form->addRow(hideTravels_);
    form->addRow(burnOverlay_);
}

void ExportOptionsForm::connectEdits()
{
    // Starts from the model's current settings each time, so an edit to one field keeps the
    // others. The copy also means the model sees one complete change through setSettings.
    const auto edit = [this](auto change) {
        ExportSettings settings = model_.settings();
        change(settings);
        model_.setSettings(settings);
    };
    connect(preset_, &QComboBox::activated, this, [edit](int index) {
        edit([index](ExportSettings& s) { s.apply(allExportPresets.at(static_cast<std::size_t>(index))); });
    });
    // The format is set before clampForGIF runs so that it sees the new choice, and whatever it
    // changes reaches the model in the same update.
    connect(format_, &QComboBox::activated, this, [edit](int index) {
        edit([index](ExportSettings& s) {
            s.format = allExportFormats.at(static_cast<std::size_t>(index));
            s.clampForGIF();
        });
    });
    connect(motion_, &QComboBox::activated, this, [edit](int index) {
        edit([index](ExportSettings& s) { s.cameraMotion = cameraMotionChoices.at(static_cast<std::size_t>(index)); });
    });
    // The "Format" row names the frame's shape, which a length leaves as it is: a portrait video
    // of 20 s is still a portrait, so the preset stays (choosing it again restores its length).
    connect(duration_, &QSpinBox::valueChanged, this, [edit](int seconds) {
        edit([seconds](ExportSettings& s) { s.duration = std::chrono::seconds(seconds); });
    });
    // Unlike activated, toggled also fires when code sets the box, hence the blockers in
    // showSettings.
    connect(hideTravels_, &QCheckBox::toggled, this,
            [edit](bool on) { edit([on](ExportSettings& s) { s.hidesTravels = on; }); });
    connect(burnOverlay_, &QCheckBox::toggled, this,
            [edit](bool on) { edit([on](ExportSettings& s) { s.burnsInOverlay = on; }); });
}

void ExportOptionsForm::showSettings()
{
    const ExportSettings& settings = model_.settings();
    // valueChanged and toggled fire for changes made by code too. Without these blockers, showing
    // the settings would send the displayed values back to the model as edits. The combo boxes
    // need none, since they are connected through activated.
    const QSignalBlocker blockDuration(duration_);
    const QSignalBlocker blockTravels(hideTravels_);
    const QSignalBlocker blockOverlay(burnOverlay_);
    // Gives the size of the array when the value is not in it, which the motion row below turns
    // into -1.
    const auto indexOf = [](const auto& all, const auto& value) {
        return static_cast<int>(std::find(all.begin(), all.end(), value) - all.begin());
    };
    preset_->setCurrentIndex(indexOf(allExportPresets, settings.preset));
    format_->setCurrentIndex(indexOf(allExportFormats, settings.format));
    // A motion outside the choices (none of the sheet's) shows no entry.
    const int motion = indexOf(cameraMotionChoices, settings.cameraMotion);
    motion_->setCurrentIndex(motion < static_cast<int>(cameraMotionChoices.size()) ? motion : -1);
    resolution_->setText(AppStrings::exportResolutionValue(settings.resolution.width, settings.resolution.height));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings.duration).count();
    // Fractions of a second are cut off, and the spin box holds the number within its range. A
    // length of 200 s shows as 120 while the model, with the signal blocked, keeps 200.
    duration_->setValue(static_cast<int>(std::max<std::int64_t>(1, seconds)));
    // Layers are counted from 0 in the settings and from 1 on screen: 0 to 99 shows as 1 to 100.
    range_->setText(AppStrings::exportRangeValue(settings.layerRange.lower + 1, settings.layerRange.upper + 1));
    hideTravels_->setChecked(settings.hidesTravels);
    burnOverlay_->setChecked(settings.burnsInOverlay);
}

} // namespace stratavue
