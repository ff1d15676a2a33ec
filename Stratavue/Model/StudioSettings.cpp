/*
 * Turns the values of a QSettings store into typed members during construction, with a default
 * wherever a stored value is absent or unusable. From then on getters answer from the members,
 * while setters update the member, the store and, on a change, the listeners. Printer records take
 * a longer path: API keys found inside older ones are handed to the key store, and
 * unmovedLegacyKeys_ holds them until that store reports success. Until then writeLivePrinters()
 * keeps putting them back into the stored JSON. studioStyle() and profile() combine the current
 * members into ready-made values for callers.
 */
#include "Stratavue/Model/StudioSettings.h"

#include "GcodeLive/PrinterKeyStore.h"
#include "Stratavue/Model/AppStrings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QVariant>

#include <array>
#include <cmath>
#include <span>
#include <string>

namespace stratavue {

namespace {

// These strings are the stored format: with a changed key, a value saved under the old one is no
// longer found and the setting starts from its default.
const QString keyPrinter = QStringLiteral("studio.printer");
const QString keyPlate = QStringLiteral("studio.plate");
const QString keyLighting = QStringLiteral("studio.lighting");
const QString keyLaunch = QStringLiteral("studio.launch");
const QString keySpoolPrice = QStringLiteral("cost.spoolPrice");
const QString keySpoolWeight = QStringLiteral("cost.spoolWeight");
const QString keyEnergyPrice = QStringLiteral("cost.energyPrice");
const QString keyPrinterPower = QStringLiteral("cost.printerPower");
const QString keyCurrency = QStringLiteral("cost.currency");
const QString keyFilamentColor = QStringLiteral("studio.filamentColor");
const QString keyOnOpen = QStringLiteral("analysis.onOpen");
const QString keySpoolhaven = QStringLiteral("integration.spoolhaven");
const QString keyPrinters = QStringLiteral("live.printers");
const QString keyStopAtRisks = QStringLiteral("analysis.stopAtRisks");
const QString keyGcodeTextSize = QStringLiteral("gcode.textSize");
const QString keyFallbackProfile = QStringLiteral("analysis.fallbackProfile");
const QString keyCustomProfile = QStringLiteral("analysis.customProfile");

// Bool is left out on purpose of the check: QVariant would convert true to 1, but readNumber()
// must not take a stored flag for a number.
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
        // The C locale makes the reading independent of the user's language: " 24.5 " is trimmed
        // and gives 24.5 everywhere, while an empty text fails and gives nothing.
        number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Text such as "nan" or "inf" parses without error, so finiteness is checked after both
    // branches.
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// Checks the type first because QVariant::toString() would also turn numbers and flags into text.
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
    // The order runs from strict to loose: "true" is settled here, "1" by readNumber() as
    // non-zero, and "YES" only by the text comparison below.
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

// Accepts bytes as this class writes them, and also plain text, which is taken as UTF-8, so JSON
// stored as a string can be read too.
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
std::optional<RenderColor> readColor(const QVariant& value)
{
    // A text-only store can return the list as strings, so both list types pass; readNumber() then
    // handles either kind of element.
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
        // One bad component rejects the whole colour: 0.2, 0.5, 1.0 is accepted, but 0.2, 0.5, 1.2
        // gives nothing and the caller's default is used.
        if (!number || *number < 0.0 || *number > 1.0) {
            return std::nullopt;
        }
        components[static_cast<std::size_t>(i)] = static_cast<float>(*number);
    }
    // Alpha is not stored, so a colour read back is opaque.
    return RenderColor{components[0], components[1], components[2], 1.0f};
}

// A colour that converts to stored sRGB components.
bool hasSrgbForm(const RenderColor& color)
{
    return std::isfinite(color.red) && std::isfinite(color.green) && std::isfinite(color.blue);
}

// An enumeration stored as its raw text; `fromString` matches exactly.
template <typename Enum>
Enum readEnum(std::optional<Enum> (*fromString)(std::string_view), const QVariant& value, Enum fallback)
{
    const auto text = readText(value);
    if (!text) {
        return fallback;
    }
    // The temporary std::string lives until the end of this statement, which keeps the view given
    // to fromString valid during the call. Unknown text falls back just like a missing value.
    return fromString(text->toStdString()).value_or(fallback);
}

QString rawText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

std::string_view toString(StudioSettings::LaunchBehaviour behaviour)
{
    switch (behaviour) {
    case StudioSettings::LaunchBehaviour::welcomeWindow:
        return "welcomeWindow";
    case StudioSettings::LaunchBehaviour::lastDocument:
        return "lastDocument";
    }
    // Reached only by a value outside the enumerators; it gets the text of the default.
    return "welcomeWindow";
}

std::optional<StudioSettings::LaunchBehaviour> launchBehaviourFromString(std::string_view text)
{
    // Matching against toString() keeps both directions in step. A new enumerator needs its case
    // there and its entry in allLaunchBehaviours, or its stored text will not be recognised.
    for (const auto behaviour : allLaunchBehaviours) {
        if (toString(behaviour) == text) {
            return behaviour;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> StudioSettings::profileToJson(const MaterialProfile& profile)
{
    // codingKeys[0] names the id and codingKeys[1] to codingKeys[6] the six numbers, in the order
    // of codedNumbers(); hence the i + 1 below. profileFromJson() relies on the same order.
    const std::array<double, 6> numbers = profile.codedNumbers();
    QJsonObject object;
    object.insert(rawText(MaterialProfile::codingKeys[0]), QString::fromStdString(profile.id));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // JSON has no form for NaN or infinity, so one such number refuses the whole profile
        // rather than storing a damaged one.
        if (!std::isfinite(numbers[i])) {
            return std::nullopt;
        }
        object.insert(rawText(MaterialProfile::codingKeys[i + 1]), numbers[i]);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<MaterialProfile> StudioSettings::profileFromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A member that is there must have its type; one that is missing is left to the profile.
    std::optional<std::string> id;
    const QJsonValue idValue = object.value(rawText(MaterialProfile::codingKeys[0]));
    if (idValue.isString()) {
        id = idValue.toString().toStdString();
    } else if (!idValue.isUndefined()) {
        return std::nullopt;
    }
    std::array<std::optional<double>, 6> numbers;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const QJsonValue value = object.value(rawText(MaterialProfile::codingKeys[i + 1]));
        if (value.isDouble()) {
            numbers[i] = value.toDouble();
        } else if (!value.isUndefined()) {
            return std::nullopt;
        }
    }
    // Which members may be missing is decided by fromCodedValues(), so its result can still be
    // none after every type check has passed.
    return MaterialProfile::fromCodedValues(id, std::span<const std::optional<double>, 6>(numbers));
}

const MaterialProfile& StudioSettings::defaultCustomProfile()
{
    // Built on first use and kept for the rest of the program, so the returned reference stays
    // valid.
    static const MaterialProfile profile = [] {
        MaterialProfile custom = MaterialProfile::pla();
        custom.id = "custom";
        return custom;
    }();
    return profile;
}

StudioSettings::StudioSettings(QSettings& store, PrinterKeyStore& keys, QObject* parent)
    : QObject(parent), store_(store), keys_(keys)
{
    // A key the keyring took late: the clear copy of an older settings file can go now.
    connect(&keys_, &PrinterKeyStore::apiKeyStored, this, [this](const QUuid& id) {
        if (const auto unmoved = unmovedLegacyKeys_.constFind(id); unmoved != unmovedLegacyKeys_.cend()) {
            legacyKeyMoved(id, *unmoved);
        }
    });
    defaultPrinterID_ = readText(store_.value(keyPrinter)).value_or(QStringLiteral("prusa-mk4"));
    plateStyle_ = readEnum(&plateStyleFromString, store_.value(keyPlate), PlateStyle::texturedPEI);
    lighting_ = readEnum(&lightingPresetFromString, store_.value(keyLighting), LightingPreset::productStudio);
    launchBehaviour_ = readEnum(&launchBehaviourFromString, store_.value(keyLaunch), LaunchBehaviour::welcomeWindow);
    const PrintCost::Rates defaults = PrintCost::Rates::defaultRates();
    costRates_.spoolPrice = readNumber(store_.value(keySpoolPrice)).value_or(defaults.spoolPrice);
    costRates_.spoolWeight = readNumber(store_.value(keySpoolWeight)).value_or(defaults.spoolWeight);
    costRates_.energyPrice = readNumber(store_.value(keyEnergyPrice)).value_or(defaults.energyPrice);
    costRates_.printerPower = readNumber(store_.value(keyPrinterPower)).value_or(defaults.printerPower);
    // The first offered currency stands until a stored code proves to be on the list, so
    // offeredCurrencies() must not be empty. A code no longer offered is passed over, not
    // converted.
    currency_ = AppStrings::offeredCurrencies().front();
    if (const auto stored = readText(store_.value(keyCurrency));
        stored && AppStrings::offeredCurrencies().contains(*stored))
        currency_ = *stored;
    // Set for the default as well, so that AppStrings and currency_ agree from the start.
    AppStrings::setMoneyCurrency(currency_);
    defaultFilamentColor_ =
        readColor(store_.value(keyFilamentColor)).value_or(StudioStyle::defaultStyle().filamentColor);
    // This reading is strict: a stored "no" is neither true nor false here and leaves the default,
    // true.
    analyzesOnOpen_ = readBool(store_.value(keyOnOpen)).value_or(true);
    spoolhavenEnabled_ = readBool(store_.value(keySpoolhaven)).value_or(false);
    readLivePrinters();
    // Lenient, unlike the two flags above: "yes" or 1 also counts as true, and anything unreadable
    // as false.
    stopsAtCriticalRisks_ = readLenientBool(store_.value(keyStopAtRisks));
    fallbackProfileID_ = readText(store_.value(keyFallbackProfile)).value_or(QStringLiteral("pla"));
    if (const auto size = readNumber(store_.value(keyGcodeTextSize)); size && std::isfinite(*size) && *size > 0)
        gcodeTextSize_ = *size;
    customProfile_ = defaultCustomProfile();
    if (const auto data = readData(store_.value(keyCustomProfile))) {
        // The outer test only tells whether there is data; JSON that does not form a profile still
        // ends at the default custom profile.
        customProfile_ = profileFromJson(*data).value_or(defaultCustomProfile());
    }
    hasSeenOnboarding_ = readLenientBool(store_.value(QLatin1String(hasSeenOnboardingKey)));
}

StudioSettings::~StudioSettings() = default;

// Fills livePrinters_ from the stored JSON and starts moving old keys. When the data is missing or
// cannot be decoded the list stays empty and nothing is written, so the stored value remains as it
// was.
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
        // Counts the member even when its key is empty, as such a record still needs rewriting in
        // the current form.
        carriedKeys = carriedKeys || record.hadAPIKeyMember;
        if (record.legacyAPIKey && !record.legacyAPIKey->isEmpty()) {
            // The clear copy may only go once the credential store holds the key.
            unmovedLegacyKeys_.insert(record.connection.id, *record.legacyAPIKey);
            keys_.setAPIKey(*record.legacyAPIKey, record.connection.id,
                            [self = QPointer<StudioSettings>(this), id = record.connection.id,
                             key = *record.legacyAPIKey](bool stored) {
                                if (self && stored) {
                                    self->legacyKeyMoved(id, key);
                                }
                            });
        }
    }
    // Runs after the loop, when livePrinters_ is complete: a write from a callback inside the loop
    // could hold only the records read so far.
    if (carriedKeys) {
        writeLivePrinters();
    }
}

// Reached from the setAPIKey() callback and from the apiKeyStored signal. Whichever comes first
// removes the entry and rewrites the list; the other finds nothing and returns.
void StudioSettings::legacyKeyMoved(const QUuid& id, const QString& key)
{
    const auto unmoved = unmovedLegacyKeys_.constFind(id);
    // The key is compared because two records may share an id: with K1 and then K2 the hash holds
    // K2, and the answer for K1 must not drop K2.
    if (unmoved == unmovedLegacyKeys_.cend() || *unmoved != key) {
        return;
    }
    // The key argument may refer to this very entry, as it does when called from the constructor's
    // handler, so it must not be used after the erase.
    unmovedLegacyKeys_.erase(unmoved);
    writeLivePrinters();
}

// Rewrites the whole list under one key. Call it after changing either livePrinters_ or
// unmovedLegacyKeys_, since the JSON is built from both.
void StudioSettings::writeLivePrinters()
{
    QJsonArray array;
    for (const auto& connection : livePrinters_) {
        QJsonObject object = connection.toJson();
        // Without this, any rewrite, such as one after a printer was renamed, would lose a key
        // that the key store has not yet taken.
        if (const auto unmoved = unmovedLegacyKeys_.constFind(connection.id); unmoved != unmovedLegacyKeys_.cend()) {
            object.insert(QStringLiteral("apiKey"), *unmoved);
        }
        array.append(object);
    }
    write(keyPrinters, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void StudioSettings::write(const QString& key, const QVariant& value)
{
    // setValue() alone may leave the change in memory for a while; sync() asks for it to be
    // written now.
    store_.setValue(key, value);
    store_.sync();
}

void StudioSettings::setDefaultPrinterID(const QString& id)
{
    // The setters share this order: compare before assigning, since the old value is gone
    // afterwards, and emit last, so that a slot finds the member and the store already updated.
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
    // Stored as the text that readEnum() matches at the next start, so reordering the enumerators
    // does not alter saved settings.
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

void StudioSettings::setDefaultFilamentColor(const RenderColor& color)
{
    const bool changed = color != defaultFilamentColor_;
    defaultFilamentColor_ = color;
    // A colour with a NaN or infinite component is kept for this session only; the stored one
    // stays as it was. studioStyle() makes the same test before using it.
    if (hasSrgbForm(color)) {
        write(keyFilamentColor, QVariantList{static_cast<double>(color.red), static_cast<double>(color.green),
                                             static_cast<double>(color.blue)});
    }
    if (changed) {
        emit defaultFilamentColorChanged();
    }
}

void StudioSettings::setCostRates(const PrintCost::Rates& rates)
{
    const bool changed = rates != costRates_;
    costRates_ = rates;
    // Goes to the store directly rather than through write(), so that the four values share a
    // single sync().
    store_.setValue(keySpoolPrice, rates.spoolPrice);
    store_.setValue(keySpoolWeight, rates.spoolWeight);
    store_.setValue(keyEnergyPrice, rates.energyPrice);
    store_.setValue(keyPrinterPower, rates.printerPower);
    store_.sync();
    if (changed) {
        emit costRatesChanged();
    }
}

void StudioSettings::setCurrency(const QString& currency)
{
    if (!AppStrings::offeredCurrencies().contains(currency))
        return;
    const bool changed = currency != currency_;
    currency_ = currency;
    // Must come before the signal, so that slots which format amounts again already get the new
    // currency.
    AppStrings::setMoneyCurrency(currency);
    write(keyCurrency, currency);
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
    // Printers are matched by id, not by content: going from A, B to an edited B and C removes the
    // key of A only, and B keeps its own.
    QSet<QUuid> kept;
    for (const auto& connection : printers) {
        kept.insert(connection.id);
    }
    for (const auto& connection : livePrinters_) {
        if (!kept.contains(connection.id)) {
            keys_.removeAPIKey(connection.id);
            // Also forgets a key still waiting to move, so a late answer for a removed printer
            // finds no entry and does not rewrite the list.
            unmovedLegacyKeys_.remove(connection.id);
        }
    }
    // Has to be worked out before the move below, which leaves the argument without its contents.
    const bool changed = printers != livePrinters_;
    livePrinters_ = std::move(printers);
    writeLivePrinters();
    if (changed) {
        emit livePrintersChanged();
    }
}

// This setting has no change signal; a reader sees the new value when it next asks
// stopsAtCriticalRisks().
void StudioSettings::setStopsAtCriticalRisks(bool on)
{
    stopsAtCriticalRisks_ = on;
    write(keyStopAtRisks, on);
}

void StudioSettings::setGcodeTextSize(double size)
{
    // The same limit as when reading in the constructor, so 0, a negative size or NaN reaches
    // neither the panes nor the store.
    if (!std::isfinite(size) || size <= 0)
        return;
    const bool changed = size != gcodeTextSize_;
    gcodeTextSize_ = size;
    write(keyGcodeTextSize, size);
    if (changed) {
        emit gcodeTextSizeChanged();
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
    // A profile with a number that is not finite has no JSON form: it applies for this session,
    // while the stored profile stays unchanged.
    if (const auto json = profileToJson(profile)) {
        write(keyCustomProfile, *json);
    }
    if (changed) {
        emit customProfileChanged();
    }
}

void StudioSettings::setHasSeenOnboarding(bool seen)
{
    const bool changed = seen != hasSeenOnboarding_;
    hasSeenOnboarding_ = seen;
    write(QLatin1String(hasSeenOnboardingKey), seen);
    if (changed) {
        emit hasSeenOnboardingChanged();
    }
}

StudioStyle StudioSettings::studioStyle() const
{
    // Starting from the default style supplies the fields not set below, such as the backdrop. The
    // result is a copy, so later changes to the settings do not reach it.
    StudioStyle style = StudioStyle::defaultStyle();
    if (hasSrgbForm(defaultFilamentColor_)) {
        style.filamentColor = defaultFilamentColor_;
    }
    style.plate = plateStyle_;
    style.lighting = lighting_;
    style.castsShadow = true;
    return style;
}

MaterialProfile StudioSettings::profile(FilamentInfo::Material material) const
{
    if (auto builtIn = MaterialProfile::profile(material)) {
        return *std::move(builtIn);
    }
    const std::string fallback = fallbackProfileID_.toStdString();
    // Built-in profiles are searched first, so a custom profile whose id equals a built-in one is
    // not chosen. With the fallback "custom" and the default custom profile, the search goes on to
    // customProfile_.
    for (const auto& candidate : MaterialProfile::builtIn()) {
        if (candidate.id == fallback) {
            return candidate;
        }
    }
    if (customProfile_.id == fallback) {
        return customProfile_;
    }
    // Reached when the fallback id names no profile, for example after the custom profile took
    // another id.
    return MaterialProfile::pla();
}

} // namespace stratavue
