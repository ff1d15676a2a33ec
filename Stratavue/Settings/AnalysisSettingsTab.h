#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;

namespace stratavue {

class ProfileField;
class StudioSettings;

// The analysis page: analyse on open, the fallback profile and the custom thresholds.
// Controls write only on the user's action. GUI thread only.
class AnalysisSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisSettingsTab(StudioSettings& settings, QWidget* parent = nullptr);

    // Shows the values held by the settings; writes nothing.
    void refresh();

    QCheckBox* analyzeOnOpenSwitch() const { return onOpen_; }
    QComboBox* fallbackPicker() const { return fallback_; }
    // The six threshold rows, in page order.
    const QList<ProfileField*>& profileFields() const { return fields_; }

protected:
    // A change of the user's locale reformats the values.
    void changeEvent(QEvent* event) override;

private:
    void fillFallbackPicker();

    StudioSettings& settings_;
    QCheckBox* onOpen_ = nullptr;
    QComboBox* fallback_ = nullptr;
    QList<ProfileField*> fields_;
};

} // namespace stratavue
