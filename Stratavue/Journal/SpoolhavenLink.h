#pragma once

#include "GcodeCore/FilamentInfo.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace stratavue {

class BackgroundWork;
class StudioSettings;

// Offers to deduct a print's filament from a spool in the companion app: a full-width link
// "Déduire 13 g d'une bobine dans Spoolhaven →" that opens the companion's consume URL. It shows
// only while the hand-off is switched on, the companion was found installed and the mass rounds
// to at least 1 gram; otherwise it takes no space. Whether the companion is installed is asked
// each time the link is put on screen. GUI thread.
class SpoolhavenLink final : public QWidget {
    Q_OBJECT

public:
    // `settings` must outlive the link.
    SpoolhavenLink(double filamentMass, FilamentInfo::Material material, StudioSettings& settings,
                   QWidget* parent = nullptr);
    ~SpoolhavenLink() override;

    // The URL the link opens while it shows; none otherwise.
    std::optional<QUrl> url() const;
    // The companion's presence, as last checked.
    bool isInstalled() const { return isInstalled_; }
    QAbstractButton* button() const { return button_; }
    QString text() const;

signals:
    // The installed check answered.
    void checked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void adoptCheck(bool installed);

    std::optional<std::int64_t> grams_;
    FilamentInfo::Material material_;
    StudioSettings& settings_;
    bool isInstalled_ = false;
    QAbstractButton* button_ = nullptr;
    QLabel* label_ = nullptr;
    std::unique_ptr<BackgroundWork> checking_; // the installed check of the last show
};

} // namespace stratavue
