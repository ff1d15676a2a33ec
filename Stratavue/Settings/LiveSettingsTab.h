#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace stratavue {

class StudioSettings;

// The printers page (placeholder until printer editing lands): lists the configured
// printers by name. Writes nothing. GUI thread only.
class LiveSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit LiveSettingsTab(StudioSettings& settings, QWidget* parent = nullptr);

    // Shows the printers held by the settings.
    void refresh();

private:
    StudioSettings& settings_;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace stratavue
