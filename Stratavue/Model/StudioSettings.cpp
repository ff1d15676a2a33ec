#include "Stratavue/Model/StudioSettings.h"

#include "Stratavue/Model/PrinterKeyStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QVariant>

#include <cmath>

namespace stratavue {

namespace {

const QString keyPrinter = QStringLiteral("studio.printer");
const QString keyPlate = QStringLiteral("studio.plate");
const QString keyLighting = QStringLiteral("studio.lighting");
const QString keyLaunch = QStringLiteral("studio.launch");
const QString keySpoolPrice = QStringLiteral("cost.spoolPrice");
const QString keySpoolWeight = QStringLiteral("cost.spoolWeight");
const QString keyEnergyPrice = QStringLiteral("cost.energyPrice");
const QString keyPrinterPower = QStringLiteral("cost.printerPower");
const QString keyFilamentColor = QStringLiteral("studio.filamentColor");
const QString keyOnOpen = QStringLiteral("analysis.onOpen");
const QString keySpoolhaven = QStringLiteral("integration.spoolhaven");
const QString keyPrinters = QStringLiteral("live.printers");
const QString keyStopAtRisks = QStringLiteral("analysis.stopAtRisks");
const QString keyFallbackProfile = QStringLiteral("analysis.fallbackProfile");
const QString keyCustomProfile = QStringLiteral("analysis.customProfile");

bool isNumberType(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A finite number, stored as a number or (in a text-only store) as its C-locale text.
std::optional<double> readNumber(const QVariant& value)
{
    double number = 0;
    if (isNumberType(value)) {
        number = value.toDouble();
    } else if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<QString> readText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

// A Boolean as stored: a bool, or the texts "true" and "false".
std::optional<bool> readBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

// The lenient Boolean reading: true for a true bool, a non-zero number, or the texts
// "true" and "yes" in any case; false for everything else.
bool readLenientBool(const QVariant& value)
{
    if (const auto flag = readBool(value)) {
        return *flag;
    }
    if (const auto number = readNumber(value)) {
        return *number != 0.0;
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

std::optional<QByteArray> readData(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        return value.toByteArray();
    }
    if (value.typeId() == QMetaType::QString) {
        return value.toString().toUtf8();
    }
    return std::nullopt;
}

// Exactly three numbers within 0...1.
std::optional<StudioSettings::Color> readColor(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    const QVariantList list = value.toList();
    if (list.size() != 3) {
        return std::nullopt;
    }
    std::array<float, 3> components{};
    for (qsizetype i = 0; i < 3; ++i) {
        const auto number = readNumber(list[i]);
        if (!number || *number < 0.0 || *number > 1.0) {
            return std::nullopt;
        }
        components[static_cast<std::size_t>(i)] = static_cast<float>(*number);
    }
    return StudioSettings::Color{components[0], components[1], components[2], 1.0f};
}

template <typename Enum, std::size_t N>
std::optional<Enum> enumFromString(const std::array<Enum, N>& cases, std::string_view text)
{
    for (const Enum value : cases) {
        if (toString(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
Enum readEnum(const std::array<Enum, N>& cases, const QVariant& value, Enum fallback)
{
    const auto text = readText(value);
    if (!text) {
        return fallback;
    }
    return enumFromString(cases, text->toStdString()).value_or(fallback);
}

QString rawText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string_view toString(StudioSettings::LaunchBehaviour behaviour)
{
    switch (behaviour) {
    case StudioSettings::LaunchBehaviour::welcomeWindow:
        return "welcomeWindow";
    case StudioSettings::LaunchBehaviour::lastDocument:
        return "lastDocument";
    }
    return "welcomeWindow";
}

std::string_view toString(StudioSettings::PlateStyle style)
{
    switch (style) {
    case StudioSettings::PlateStyle::texturedPEI:
        return "texturedPEI";
    case StudioSettings::PlateStyle::smoothPEI:
        return "smoothPEI";
    case StudioSettings::PlateStyle::glass:
        return "glass";
    }
    return "texturedPEI";
}

std::string_view toString(StudioSettings::LightingPreset lighting)
{
    switch (lighting) {
    case StudioSettings::LightingPreset::productStudio:
        return "productStudio";
    case StudioSettings::LightingPreset::soft:
        return "soft";
    case StudioSettings::LightingPreset::dramatic:
        return "dramatic";
    }
    return "productStudio";
}

std::optional<StudioSettings::LaunchBehaviour> launchBehaviourFromString(std::string_view text)
{
    return enumFromString(allLaunchBehaviours, text);
}

std::optional<StudioSettings::PlateStyle> plateStyleFromString(std::string_view text)
{
    return enumFromString(allPlateStyles, text);
}

std::optional<StudioSettings::LightingPreset> lightingPresetFromString(std::string_view text)
{
    return enumFromString(allLightingPresets, text);
}

StudioSettings::Color StudioSettings::Color::fromBytes(int red, int green, int blue)
{
    return {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f, static_cast<float>(blue) / 255.0f,
            1.0f};
}

const StudioSettings::MaterialProfile& StudioSettings::MaterialProfile::pla()
{
    static const MaterialProfile profile{QStringLiteral("pla"), 55, 30, 2, 5, 80, 15};
    return profile;
}

const StudioSettings::MaterialProfile& StudioSettings::MaterialProfile::petg()
{
    static const MaterialProfile profile{QStringLiteral("petg"), 50, 20, 2, 8, 50, 11};
    return profile;
}

const StudioSettings::MaterialProfile& StudioSettings::MaterialProfile::abs()
{
    static const MaterialProfile profile{QStringLiteral("abs"), 50, 25, 3, 10, 60, 12};
    return profile;
}

const std::vector<StudioSettings::MaterialProfile>& StudioSettings::MaterialProfile::builtIn()
{
    static const std::vector<MaterialProfile> profiles{pla(), petg(), abs()};
    return profiles;
}

std::optional<StudioSettings::MaterialProfile> StudioSettings::MaterialProfile::profile(FilamentInfo::Material material)
{
    switch (material) {
    case FilamentInfo::Material::pla:
        return pla();
    case FilamentInfo::Material::petg:
        return petg();
    case FilamentInfo::Material::abs:
    case FilamentInfo::Material::asa:
        return abs();
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> StudioSettings::MaterialProfile::toJson() const
{
    const std::array<double, 6> numbers{maximumOverhangAngle, maximumBridgeLength, minimumIslandArea,
                                        minimumLayerTime,     maximumOuterWallSpeed, maximumVolumetricFlow};
    for (const double number : numbers) {
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
    }
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("maximumOverhangAngle"), maximumOverhangAngle);
    object.insert(QStringLiteral("maximumBridgeLength"), maximumBridgeLength);
    object.insert(QStringLiteral("minimumIslandArea"), minimumIslandArea);
    object.insert(QStringLiteral("minimumLayerTime"), minimumLayerTime);
    object.insert(QStringLiteral("maximumOuterWallSpeed"), maximumOuterWallSpeed);
    object.insert(QStringLiteral("maximumVolumetricFlow"), maximumVolumetricFlow);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StudioSettings::MaterialProfile> StudioSettings::MaterialProfile::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString()) {
        return std::nullopt;
    }
    MaterialProfile profile;
    profile.id = id.toString();
    const std::array<std::pair<const char*, double*>, 5> required{{
        {"maximumOverhangAngle", &profile.maximumOverhangAngle},
        {"maximumBridgeLength", &profile.maximumBridgeLength},
        {"minimumIslandArea", &profile.minimumIslandArea},
        {"minimumLayerTime", &profile.minimumLayerTime},
        {"maximumOuterWallSpeed", &profile.maximumOuterWallSpeed},
    }};
    for (const auto& [key, field] : required) {
        const QJsonValue value = object.value(QString::fromLatin1(key));
        if (!value.isDouble()) {
            return std::nullopt;
        }
        *field = value.toDouble();
    }
    const QJsonValue flow = object.value(QStringLiteral("maximumVolumetricFlow"));
    if (flow.isUndefined()) {
        profile.maximumVolumetricFlow = pla().maximumVolumetricFlow;
    } else if (flow.isDouble()) {
        profile.maximumVolumetricFlow = flow.toDouble();
    } else {
        return std::nullopt;
    }
    return profile;
}

const StudioSettings::MaterialProfile& StudioSettings::defaultCustomProfile()
{
    static const MaterialProfile profile = [] {
        MaterialProfile custom = MaterialProfile::pla();
        custom.id = QStringLiteral("custom");
        return custom;
    }();
    return profile;
}

StudioSettings::Color StudioSettings::defaultFilamentColorValue()
{
    return Color::fromBytes(232, 131, 58);
}

StudioSettings::StudioSettings(QSettings& store, PrinterKeyStore& keys, QObject* parent)
    : QObject(parent), store_(store), keys_(keys)
{
    defaultPrinterID_ = readText(store_.value(keyPrinter)).value_or(QStringLiteral("prusa-mk4"));
    plateStyle_ = readEnum(allPlateStyles, store_.value(keyPlate), PlateStyle::texturedPEI);
    lighting_ = readEnum(allLightingPresets, store_.value(keyLighting), LightingPreset::productStudio);
    launchBehaviour_ = readEnum(allLaunchBehaviours, store_.value(keyLaunch), LaunchBehaviour::welcomeWindow);
    const CostRates defaults;
    costRates_.spoolPrice = readNumber(store_.value(keySpoolPrice)).value_or(defaults.spoolPrice);
    costRates_.spoolWeight = readNumber(store_.value(keySpoolWeight)).value_or(defaults.spoolWeight);
    costRates_.energyPrice = readNumber(store_.value(keyEnergyPrice)).value_or(defaults.energyPrice);
    costRates_.printerPower = readNumber(store_.value(keyPrinterPower)).value_or(defaults.printerPower);
    defaultFilamentColor_ = readColor(store_.value(keyFilamentColor)).value_or(defaultFilamentColorValue());
    analyzesOnOpen_ = readBool(store_.value(keyOnOpen)).value_or(true);
    spoolhavenEnabled_ = readBool(store_.value(keySpoolhaven)).value_or(false);
    readLivePrinters();
    stopsAtCriticalRisks_ = readLenientBool(store_.value(keyStopAtRisks));
    fallbackProfileID_ = readText(store_.value(keyFallbackProfile)).value_or(QStringLiteral("pla"));
    customProfile_ = defaultCustomProfile();
    if (const auto data = readData(store_.value(keyCustomProfile))) {
        customProfile_ = MaterialProfile::fromJson(*data).value_or(defaultCustomProfile());
    }
}

StudioSettings::~StudioSettings() = default;

void StudioSettings::readLivePrinters()
{
    const auto data = readData(store_.value(keyPrinters));
    if (!data) {
        return;
    }
    const auto records = decodePrinterConnections(*data);
    if (!records) {
        return;
    }
    bool carriedKeys = false;
    for (const auto& record : *records) {
        livePrinters_.push_back(record.connection);
        carriedKeys = carriedKeys || record.hadAPIKeyMember;
        if (record.legacyAPIKey && !record.legacyAPIKey->isEmpty()) {
            // The clear copy may only go once the credential store holds the key.
            if (!keys_.setAPIKey(*record.legacyAPIKey, record.connection.id)) {
                unmovedLegacyKeys_.insert(record.connection.id, *record.legacyAPIKey);
            }
        }
    }
    if (carriedKeys) {
        writeLivePrinters();
    }
}

void StudioSettings::writeLivePrinters()
{
    QJsonArray array;
    for (const auto& connection : livePrinters_) {
        QJsonObject object = connection.toJson();
        if (const auto unmoved = unmovedLegacyKeys_.constFind(connection.id); unmoved != unmovedLegacyKeys_.cend()) {
            object.insert(QStringLiteral("apiKey"), *unmoved);
        }
        array.append(object);
    }
    write(keyPrinters, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void StudioSettings::write(const QString& key, const QVariant& value)
{
    store_.setValue(key, value);
    store_.sync();
}

void StudioSettings::setDefaultPrinterID(const QString& id)
{
    const bool changed = id != defaultPrinterID_;
    defaultPrinterID_ = id;
    write(keyPrinter, id);
    if (changed) {
        emit defaultPrinterIDChanged();
    }
}

void StudioSettings::setPlateStyle(PlateStyle style)
{
    const bool changed = style != plateStyle_;
    plateStyle_ = style;
    write(keyPlate, rawText(toString(style)));
    if (changed) {
        emit plateStyleChanged();
    }
}

void StudioSettings::setLighting(LightingPreset lighting)
{
    const bool changed = lighting != lighting_;
    lighting_ = lighting;
    write(keyLighting, rawText(toString(lighting)));
    if (changed) {
        emit lightingChanged();
    }
}

void StudioSettings::setLaunchBehaviour(LaunchBehaviour behaviour)
{
    const bool changed = behaviour != launchBehaviour_;
    launchBehaviour_ = behaviour;
    write(keyLaunch, rawText(toString(behaviour)));
    if (changed) {
        emit launchBehaviourChanged();
    }
}

void StudioSettings::setDefaultFilamentColor(const Color& color)
{
    const bool changed = color != defaultFilamentColor_;
    defaultFilamentColor_ = color;
    if (std::isfinite(color.red) && std::isfinite(color.green) && std::isfinite(color.blue)) {
        write(keyFilamentColor, QVariantList{static_cast<double>(color.red), static_cast<double>(color.green),
                                             static_cast<double>(color.blue)});
    }
    if (changed) {
        emit defaultFilamentColorChanged();
    }
}

void StudioSettings::setCostRates(const CostRates& rates)
{
    const bool changed = rates != costRates_;
    costRates_ = rates;
    store_.setValue(keySpoolPrice, rates.spoolPrice);
    store_.setValue(keySpoolWeight, rates.spoolWeight);
    store_.setValue(keyEnergyPrice, rates.energyPrice);
    store_.setValue(keyPrinterPower, rates.printerPower);
    store_.sync();
    if (changed) {
        emit costRatesChanged();
    }
}

void StudioSettings::setAnalyzesOnOpen(bool on)
{
    const bool changed = on != analyzesOnOpen_;
    analyzesOnOpen_ = on;
    write(keyOnOpen, on);
    if (changed) {
        emit analyzesOnOpenChanged();
    }
}

void StudioSettings::setSpoolhavenEnabled(bool on)
{
    const bool changed = on != spoolhavenEnabled_;
    spoolhavenEnabled_ = on;
    write(keySpoolhaven, on);
    if (changed) {
        emit spoolhavenEnabledChanged();
    }
}

void StudioSettings::setLivePrinters(std::vector<PrinterConnection> printers)
{
    QSet<QUuid> kept;
    for (const auto& connection : printers) {
        kept.insert(connection.id);
    }
    for (const auto& connection : livePrinters_) {
        if (!kept.contains(connection.id)) {
            keys_.removeAPIKey(connection.id);
            unmovedLegacyKeys_.remove(connection.id);
        }
    }
    const bool changed = printers != livePrinters_;
    livePrinters_ = std::move(printers);
    writeLivePrinters();
    if (changed) {
        emit livePrintersChanged();
    }
}

void StudioSettings::setStopsAtCriticalRisks(bool on)
{
    const bool changed = on != stopsAtCriticalRisks_;
    stopsAtCriticalRisks_ = on;
    write(keyStopAtRisks, on);
    if (changed) {
        emit stopsAtCriticalRisksChanged();
    }
}

void StudioSettings::setFallbackProfileID(const QString& id)
{
    const bool changed = id != fallbackProfileID_;
    fallbackProfileID_ = id;
    write(keyFallbackProfile, id);
    if (changed) {
        emit fallbackProfileIDChanged();
    }
}

void StudioSettings::setCustomProfile(const MaterialProfile& profile)
{
    const bool changed = profile != customProfile_;
    customProfile_ = profile;
    if (const auto json = profile.toJson()) {
        write(keyCustomProfile, *json);
    }
    if (changed) {
        emit customProfileChanged();
    }
}

StudioSettings::MaterialProfile StudioSettings::profile(FilamentInfo::Material material) const
{
    if (auto builtIn = MaterialProfile::profile(material)) {
        return *std::move(builtIn);
    }
    for (const auto& candidate : MaterialProfile::builtIn()) {
        if (candidate.id == fallbackProfileID_) {
            return candidate;
        }
    }
    if (customProfile_.id == fallbackProfileID_) {
        return customProfile_;
    }
    return MaterialProfile::pla();
}

} // namespace stratavue
