#pragma once

#include "GcodeCore/FilamentInfo.h"
#include "Stratavue/Model/PrinterConnection.h"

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

    // Build-plate surface of the studio look (same cases and raw texts as the scene's).
    enum class PlateStyle { texturedPEI, smoothPEI, glass };

    // Lighting rig of the studio look (same cases and raw texts as the scene's).
    enum class LightingPreset { productStudio, soft, dramatic };

    // The rates of a cost estimate, with the cost module's defaults.
    struct CostRates {
        double spoolPrice = 22.0;   // per spool, in the user's currency
        double spoolWeight = 1000.0; // grams
        double energyPrice = 0.25;  // per kWh
        double printerPower = 120.0; // watts

        bool operator==(const CostRates&) const = default;
    };

    // An sRGB colour, components 0 to 1.
    struct Color {
        float red = 0.0f;
        float green = 0.0f;
        float blue = 0.0f;
        float alpha = 1.0f;

        bool operator==(const Color&) const = default;
        static Color fromBytes(int red, int green, int blue);
    };

    // The thresholds of a material, coded as the analysis module codes them.
    struct MaterialProfile {
        QString id;
        double maximumOverhangAngle = 0; // degrees from the vertical
        double maximumBridgeLength = 0;  // mm
        double minimumIslandArea = 0;    // mm²
        double minimumLayerTime = 0;     // s
        double maximumOuterWallSpeed = 0; // mm/s
        double maximumVolumetricFlow = 0; // mm³/s

        bool operator==(const MaterialProfile&) const = default;

        static const MaterialProfile& pla();
        static const MaterialProfile& petg();
        static const MaterialProfile& abs();
        // pla, petg, abs in this order.
        static const std::vector<MaterialProfile>& builtIn();
        // The built-in profile of a material (asa takes abs's), or none.
        static std::optional<MaterialProfile> profile(FilamentInfo::Material material);

        // Compact JSON of all seven fields; none when a number is not finite.
        std::optional<QByteArray> toJson() const;
        // Needs "id" and the first five numbers; the flow defaults to pla's.
        static std::optional<MaterialProfile> fromJson(const QByteArray& json);
    };

    // The custom profile a fresh installation starts with: pla's thresholds, id "custom".
    static const MaterialProfile& defaultCustomProfile();
    // The filament colour a fresh installation starts with.
    static Color defaultFilamentColorValue();

    // Reads every key of `store`. Both objects must outlive this one. API keys found in
    // older stored printer records are moved into `keys`; keys are otherwise never read here.
    StudioSettings(QSettings& store, PrinterKeyStore& keys, QObject* parent = nullptr);
    ~StudioSettings() override;

    const QString& defaultPrinterID() const { return defaultPrinterID_; }
    PlateStyle plateStyle() const { return plateStyle_; }
    LightingPreset lighting() const { return lighting_; }
    LaunchBehaviour launchBehaviour() const { return launchBehaviour_; }
    const Color& defaultFilamentColor() const { return defaultFilamentColor_; }
    const CostRates& costRates() const { return costRates_; }
    bool analyzesOnOpen() const { return analyzesOnOpen_; }
    bool spoolhavenEnabled() const { return spoolhavenEnabled_; }
    const std::vector<PrinterConnection>& livePrinters() const { return livePrinters_; }
    bool stopsAtCriticalRisks() const { return stopsAtCriticalRisks_; }
    const QString& fallbackProfileID() const { return fallbackProfileID_; }
    const MaterialProfile& customProfile() const { return customProfile_; }

    // Each setter writes its key(s) at once, even for an equal value, and emits its
    // change signal only when the value changed.
    void setDefaultPrinterID(const QString& id);
    void setPlateStyle(PlateStyle style);
    void setLighting(LightingPreset lighting);
    void setLaunchBehaviour(LaunchBehaviour behaviour);
    void setDefaultFilamentColor(const Color& color);
    // Writes all four cost keys.
    void setCostRates(const CostRates& rates);
    void setAnalyzesOnOpen(bool on);
    void setSpoolhavenEnabled(bool on);
    // Removes the stored API key of every printer that leaves the list.
    void setLivePrinters(std::vector<PrinterConnection> printers);
    void setStopsAtCriticalRisks(bool on);
    void setFallbackProfileID(const QString& id);
    void setCustomProfile(const MaterialProfile& profile);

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
    void stopsAtCriticalRisksChanged();
    void fallbackProfileIDChanged();
    void customProfileChanged();

private:
    void readLivePrinters();
    void writeLivePrinters();
    void write(const QString& key, const QVariant& value);

    QSettings& store_;
    PrinterKeyStore& keys_;
    QString defaultPrinterID_;
    PlateStyle plateStyle_ = PlateStyle::texturedPEI;
    LightingPreset lighting_ = LightingPreset::productStudio;
    LaunchBehaviour launchBehaviour_ = LaunchBehaviour::welcomeWindow;
    Color defaultFilamentColor_;
    CostRates costRates_;
    bool analyzesOnOpen_ = true;
    bool spoolhavenEnabled_ = false;
    std::vector<PrinterConnection> livePrinters_;
    bool stopsAtCriticalRisks_ = false;
    QString fallbackProfileID_;
    MaterialProfile customProfile_;
    // Keys of older records that the key store refused; they stay in their stored record
    // until a later start moves them, so that no key is lost.
    QHash<QUuid, QString> unmovedLegacyKeys_;
};

inline constexpr std::array<StudioSettings::LaunchBehaviour, 2> allLaunchBehaviours{
    StudioSettings::LaunchBehaviour::welcomeWindow, StudioSettings::LaunchBehaviour::lastDocument};
inline constexpr std::array<StudioSettings::PlateStyle, 3> allPlateStyles{
    StudioSettings::PlateStyle::texturedPEI, StudioSettings::PlateStyle::smoothPEI, StudioSettings::PlateStyle::glass};
inline constexpr std::array<StudioSettings::LightingPreset, 3> allLightingPresets{
    StudioSettings::LightingPreset::productStudio, StudioSettings::LightingPreset::soft,
    StudioSettings::LightingPreset::dramatic};

std::string_view toString(StudioSettings::LaunchBehaviour behaviour);
std::string_view toString(StudioSettings::PlateStyle style);
std::string_view toString(StudioSettings::LightingPreset lighting);
// Exact, case-sensitive matches of the raw texts.
std::optional<StudioSettings::LaunchBehaviour> launchBehaviourFromString(std::string_view text);
std::optional<StudioSettings::PlateStyle> plateStyleFromString(std::string_view text);
std::optional<StudioSettings::LightingPreset> lightingPresetFromString(std::string_view text);

} // namespace stratavue
