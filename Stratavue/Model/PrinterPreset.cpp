/*
 * Works out which built-in printer profile fits a print file and which printer name to show for
 * it. A table of presets, built once, feeds a search list of model-name fragments. detect runs a
 * text through that list, and forFile tries the file's own printer names one by one, keeping a hit
 * only if its bed agrees with the declared one. nameFor goes the other way, from a preset to a
 * label. Both lists are function-local statics, built at first use and read-only afterwards, which
 * is what lets several threads share them.
 */
#include "Stratavue/Model/PrinterPreset.h"

#include "Stratavue/Model/AppStrings.h"

#include "GcodeCore/PrintJob.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace stratavue {

namespace {

// Row order carries meaning: the first row is the fallback, and it also settles ties between
// fragments of equal length. Fragments must be upper case, because detect upper-cases only the
// text it searches.
std::vector<PrinterPreset> makeTable()
{
    auto row = [](const char* id, const char* name, float x, float y, double acceleration,
                  std::initializer_list<const char*> fragments) {
        QStringList identifiers;
        for (const char* fragment : fragments) {
            identifiers.append(QString::fromUtf8(fragment));
        }
        return PrinterPreset{QString::fromUtf8(id), QString::fromUtf8(name), glm::vec2(x, y), acceleration,
                             identifiers};
    };
    std::vector<PrinterPreset> table{
        row("prusa-mk4", "Prusa MK4 / MK4S", 250, 210, 4000, {"MK4", "MK4S", "MK3"}),
        row("prusa-core-one", "Prusa Core One", 250, 220, 4000, {"CORE ONE", "COREONE"}),
        row("bambu-a1", "Bambu Lab A1", 256, 256, 6000, {"A1"}),
        row("bambu-a1-mini", "Bambu Lab A1 mini", 180, 180, 6000, {"A1 MINI", "A1MINI", "A1M"}),
        row("bambu-p1s", "Bambu Lab P1S / P1P", 256, 256, 6000, {"P1S", "P1P"}),
        row("bambu-x1c", "Bambu Lab X1C", 256, 256, 6000, {"X1C", "X1 CARBON"}),
        row("creality-ender3", "Creality Ender 3", 220, 220, 500, {"ENDER-3", "ENDER 3"}),
        row("creality-k1", "Creality K1", 220, 220, 8000, {"K1"}),
        row("creality-k1-max", "Creality K1 Max", 300, 300, 8000, {"K1 MAX", "K1MAX"}),
    };
    // The one name that is a word, not a product: from the text table.
    table.push_back(
        PrinterPreset{QStringLiteral("custom"), AppStrings::printerPresetCustom(), glm::vec2(250, 210), 2500, {}});
    return table;
}

// Every (fragment, row) pair, longest fragment first; ties keep table order.
std::vector<std::pair<QString, std::size_t>> makeSearchOrder(const std::vector<PrinterPreset>& table)
{
    std::vector<std::pair<QString, std::size_t>> pairs;
    for (std::size_t index = 0; index < table.size(); ++index) {
        for (const QString& fragment : table[index].identifiers) {
            pairs.emplace_back(fragment, index);
        }
    }
    // Length decides because short fragments sit inside longer ones: "Bambu Lab A1 mini" contains
    // both "A1 MINI" and "A1", and must meet the 7-character one first to get the mini's 180 mm
    // bed.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return pairs;
}

// The names a file gives its printer, its model first.
std::vector<QString> printerNames(const PrintJob& job)
{
    std::vector<QString> names;
    if (job.printerModel) {
        names.push_back(QString::fromStdString(*job.printerModel));
    }
    for (const std::string& alias : job.printerAliases) {
        names.push_back(QString::fromStdString(alias));
    }
    return names;
}

// A side agrees within 5 % or 10 mm: the MK4 declares 250 × 214 mm, counting its purge strip.
bool sideAgrees(float preset, double declared)
{
    // The 5 % share outgrows 10 mm once the declared side passes 200 mm: for 214 mm the limit is
    // 10.7, and the MK4's 210 is 4 away.
    return std::abs(double(preset) - declared) <= std::max(10.0, 0.05 * declared);
}

// A file that declares no bed agrees with every preset. Width and depth are compared as given,
// never swapped.
bool bedAgrees(const PrinterPreset& preset, const std::optional<BedArea>& bed)
{
    return !bed || (sideAgrees(preset.bed.x, bed->width()) && sideAgrees(preset.bed.y, bed->depth()));
}

} // namespace

std::optional<PrinterPreset> PrinterPreset::forFile(const PrintJob& job)
{
    for (const QString& written : printerNames(job)) {
        // A name whose bed disagrees is passed over, not final, so a later alias may still fit. An
        // "MK4" with a 300 × 300 bed fails (50 mm off, 15 allowed) and, with no other match, ends
        // as custom 300 × 300.
        if (const auto preset = detect(written); preset && bedAgrees(*preset, job.declaredBed)) {
            return preset;
        }
    }
    if (job.declaredBed) {
        return custom(glm::vec2(float(job.declaredBed->width()), float(job.declaredBed->depth())));
    }
    return std::nullopt;
}

PrinterPreset PrinterPreset::forFile(const PrintJob& job, const PrinterPreset& usual)
{
    const bool namesPrinter = !printerNames(job).empty();
    // Checked before the other overload, which would turn a nameless file with a bed into a custom
    // preset even when the user's own printer has that bed.
    if (!namesPrinter && bedAgrees(usual, job.declaredBed)) {
        return usual;
    }
    return forFile(job).value_or(usual);
}

PrinterPreset PrinterPreset::custom(glm::vec2 bed)
{
    // Works on a copy, so the shared table keeps its own bed. The id stays "custom", and the
    // acceleration stays 2500.
    PrinterPreset preset = PrinterPreset::preset(QStringLiteral("custom"));
    preset.bed = bed;
    return preset;
}

QString PrinterPreset::nameFor(const PrintJob& job) const
{
    const std::vector<QString> names = printerNames(job);
    for (const QString& written : names) {
        // Compares ids only, so a preset whose bed was changed still counts as the same printer.
        if (const auto preset = detect(written); preset && preset->id == id) {
            return nameFor(std::optional<QString>(written));
        }
    }
    return nameFor(names.empty() ? std::optional<QString>() : std::optional<QString>(names.front()));
}

const std::vector<PrinterPreset>& PrinterPreset::all()
{
    static const std::vector<PrinterPreset> table = makeTable();
    return table;
}

const PrinterPreset& PrinterPreset::fallback() { return all().front(); }

const PrinterPreset& PrinterPreset::preset(const QString& id)
{
    const auto& table = all();
    const auto found = std::find_if(table.begin(), table.end(), [&](const PrinterPreset& p) { return p.id == id; });
    return found == table.end() ? fallback() : *found;
}

std::optional<PrinterPreset> PrinterPreset::detect(const std::optional<QString>& printerModel)
{
    if (!printerModel) {
        return std::nullopt;
    }
    // Holds row indexes into all(), valid because that table never changes once built.
    static const auto searchOrder = makeSearchOrder(all());
    const QString upper = printerModel->toUpper();
    for (const auto& [fragment, index] : searchOrder) {
        if (upper.contains(fragment)) {
            return all()[index];
        }
    }
    return std::nullopt;
}

QString PrinterPreset::nameFor(const std::optional<QString>& printerModel) const
{
    const QString model = printerModel ? printerModel->trimmed().toUpper() : QString();
    if (model.isEmpty() || name.contains(model, Qt::CaseInsensitive)) {
        return name;
    }
    // Named through a fragment that both the model and this preset's name carry: "Original Prusa
    // MK4S" is a "Prusa MK4 / MK4S", while an "MK3S", recognised through "MK3", is not.
    const QString upperName = name.toUpper();
    // Both sides must carry the same fragment: the model alone would let an "MK3S" take the MK4's
    // name.
    for (const QString& fragment : identifiers) {
        if (model.contains(fragment) && upperName.contains(fragment)) {
            return name;
        }
    }
    // The optional holds a value here, since an absent model gave an empty text and returned
    // above. The file's own letter case is kept.
    return printerModel->trimmed();
}

} // namespace stratavue

// Mixes in the same fields that the defaulted equality compares, so equal presets hash alike;
// fragments count in order, as they do in list equality.
std::size_t std::hash<stratavue::PrinterPreset>::operator()(const stratavue::PrinterPreset& preset) const noexcept
{
    std::size_t seed = qHash(preset.id);
    seed = qHashMulti(seed, preset.name, preset.bed.x, preset.bed.y, preset.acceleration);
    for (const QString& fragment : preset.identifiers) {
        seed = qHashMulti(seed, fragment);
    }
    return seed;
}
