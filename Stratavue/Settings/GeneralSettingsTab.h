#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSettings;

namespace stratavue {

class StudioSettings;

// The general page: default printer, the companion app, the launch behaviour and the
// onboarding. Controls write only on the user's action. GUI thread only.
class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    using OpenWindow = std::function<void(const QString& identifier)>;

    // store: the user defaults holding "hasSeenOnboarding"; openWindow opens a window by id.
    GeneralSettingsTab(StudioSettings& settings, QSettings& store, OpenWindow openWindow, QWidget* parent = nullptr);

    // Shows the values held by the settings; writes nothing.
    void refresh();

    QComboBox* printerPicker() const { return printer_; }
    QCheckBox* spoolhavenSwitch() const { return spoolhaven_; }
    QComboBox* launchPicker() const { return launch_; }
    QPushButton* onboardingButton() const { return onboarding_; }

private:
    StudioSettings& settings_;
    QSettings& store_;
    OpenWindow openWindow_;
    QComboBox* printer_ = nullptr;
    QCheckBox* spoolhaven_ = nullptr;
    QComboBox* launch_ = nullptr;
    QPushButton* onboarding_ = nullptr;
};

} // namespace stratavue
