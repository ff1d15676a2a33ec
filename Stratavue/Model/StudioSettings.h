#pragma once

#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeCore/FilamentInfo.h"
#include "GcodeCore/PrintCost.h"
#include "GcodeLive/PrinterConnection.h"
#include "GcodeRender/LightingPreset.h"
#include "GcodeRender/PlateStyle.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/StudioStyle.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

class QSettings;

namespace stratavue {

class PrinterKeyStore;

// The application's settings, one QSettings key per property (the cost rates use four).
// Every key is read once at construction; every change is written and synced at once.
// Absent or unreadable values take their defaults silently. Main thread only.
class StudioSettings final : public QObject {
    Q_OBJECT

public:
    enum class LaunchBehaviour { welcomeWindow, lastDocument };

    // The custom profile a fresh installation starts with: pla's thresholds, id "custom".
    static const MaterialProfile& defaultCustomProfile();
    // The user-defaults key of the onboarding flag, shared with the settings page.
    static constexpr auto hasSeenOnboardingKey = "hasSeenOnboarding";
    // A profile as compact JSON of its coding keys; none when a number is not finite.
    static std::optional<QByteArray> profileToJson(const MaterialProfile& profile);
    // Needs "id" and the first five numbers; a missing flow takes pla's. None when a
    // member is of the wrong type or the text is not a JSON object.
    static std::optional<MaterialProfile> profileFromJson(const QByteArray& json);

    // Reads every key of `store`. Both objects must outlive this one. API keys found in
    // older stored printer records are moved into `keys`; keys are otherwise never read here.
    StudioSettings(QSettings& store, PrinterKeyStore& keys, QObject* parent = nullptr);
    ~StudioSettings() override;

    const QString& defaultPrinterID() const { return defaultPrinterID_; }
    PlateStyle plateStyle() const { return plateStyle_; }
    LightingPreset lighting() const { return lighting_; }
    LaunchBehaviour launchBehaviour() const { return launchBehaviour_; }
    const RenderColor& defaultFilamentColor() const { return defaultFilamentColor_; }
    const PrintCost::Rates& costRates() const { return costRates_; }
    // The currency the prices are in and every amount is shown in, "cost.currency": an ISO 4217
    // code among AppStrings::offeredCurrencies() (default its first, "EUR"), whatever the locale.
    const QString& currency() const { return currency_; }
    bool analyzesOnOpen() const { return analyzesOnOpen_; }
    bool spoolhavenEnabled() const { return spoolhavenEnabled_; }
    const std::vector<PrinterConnection>& livePrinters() const { return livePrinters_; }
    bool stopsAtCriticalRisks() const { return stopsAtCriticalRisks_; }
    const QString& fallbackProfileID() const { return fallbackProfileID_; }
    const MaterialProfile& customProfile() const { return customProfile_; }
    // Whether the onboarding was finished or skipped; an absent key reads as false.
    bool hasSeenOnboarding() const { return hasSeenOnboarding_; }
    // Font size in points of the G-code pane's rows, "gcode.textSize" (default 10); every
    // pane follows it.
    double gcodeTextSize() const { return gcodeTextSize_; }
    // The starting look of a new document's stage: the filament colour (the default
    // style's when it has no sRGB form), plate and lighting settings, the default
    // backdrop, shadows on.
    StudioStyle studioStyle() const;

    // Each setter writes its key(s) at once, even for an equal value, and emits its
    // change signal only when the value changed.
    void setDefaultPrinterID(const QString& id);
    void setPlateStyle(PlateStyle style);
    void setLighting(LightingPreset lighting);
    void setLaunchBehaviour(LaunchBehaviour behaviour);
    void setDefaultFilamentColor(const RenderColor& color);
    // Writes all four cost keys.
    void setCostRates(const PrintCost::Rates& rates);
    // Ignores a code that is not offered; a change also emits costRatesChanged, since every
    // amount shown changes with it.
    void setCurrency(const QString& currency);
    void setAnalyzesOnOpen(bool on);
    void setSpoolhavenEnabled(bool on);
    // Removes the stored API key of every printer that leaves the list.
    void setLivePrinters(std::vector<PrinterConnection> printers);
    void setStopsAtCriticalRisks(bool on);
    void setFallbackProfileID(const QString& id);
    // Ignores a size that is not a positive number.
    void setGcodeTextSize(double size);
    void setCustomProfile(const MaterialProfile& profile);
    void setHasSeenOnboarding(bool seen);

    // The analysis profile for a filament: its built-in profile, else the fallback
    // setting among the built-in and custom profiles, else pla.
    MaterialProfile profile(FilamentInfo::Material material) const;

signals:
    void defaultPrinterIDChanged();
    void plateStyleChanged();
    void lightingChanged();
    void launchBehaviourChanged();
    void defaultFilamentColorChanged();
    void costRatesChanged();
    void analyzesOnOpenChanged();
    void spoolhavenEnabledChanged();
    void livePrintersChanged();
    void fallbackProfileIDChanged();
    void customProfileChanged();
    void hasSeenOnboardingChanged();
    void gcodeTextSizeChanged();

private:
    void readLivePrinters();
    void writeLivePrinters();
    // The credential store took a key that the settings still held in the clear: drop that copy.
    void legacyKeyMoved(const QUuid& id, const QString& key);
    void write(const QString& key, const QVariant& value);

    QSettings& store_;
    PrinterKeyStore& keys_;
    QString defaultPrinterID_;
    PlateStyle plateStyle_ = PlateStyle::texturedPEI;
    LightingPreset lighting_ = LightingPreset::productStudio;
    LaunchBehaviour launchBehaviour_ = LaunchBehaviour::welcomeWindow;
    RenderColor defaultFilamentColor_;
    PrintCost::Rates costRates_;
    QString currency_;
    bool analyzesOnOpen_ = true;
    bool spoolhavenEnabled_ = false;
    std::vector<PrinterConnection> livePrinters_;
    bool stopsAtCriticalRisks_ = false;
    QString fallbackProfileID_;
    MaterialProfile customProfile_;
    bool hasSeenOnboarding_ = false;
    double gcodeTextSize_ = 10;
    // Keys of older records that the key store has not taken (yet, or at all); they stay in their
    // stored record until the store answers that it holds them, so that no key is lost.
    QHash<QUuid, QString> unmovedLegacyKeys_;
};

inline constexpr std::array<StudioSettings::LaunchBehaviour, 2> allLaunchBehaviours{
    StudioSettings::LaunchBehaviour::welcomeWindow, StudioSettings::LaunchBehaviour::lastDocument};

std::string_view toString(StudioSettings::LaunchBehaviour behaviour);
// An exact, case-sensitive match of the raw text.
std::optional<StudioSettings::LaunchBehaviour> launchBehaviourFromString(std::string_view text);

} // namespace stratavue
