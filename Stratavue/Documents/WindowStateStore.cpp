/*
 * Keeps window states by document path and forgets the documents saved longest ago once a capacity
 * is passed. Both stores number their saves with a rising sequence and evict the lowest numbers;
 * loading changes no number, so reading a state does not keep it from being forgotten. The
 * settings store moves the shared QSettings object into nested groups, and each beginGroup is
 * matched by an endGroup, so its other users find it at the group where it was.
 */
#include "Stratavue/Documents/WindowStateStore.h"

#include <QCryptographicHash>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace stratavue {

namespace {

const QString windowsGroup = QStringLiteral("windows");
const QString keySequence = QStringLiteral("sequence");
const QString keyPosition = QStringLiteral("playback.position");
const QString keyColorMode = QStringLiteral("playback.colorMode");
const QString keyGcodeVisible = QStringLiteral("gcode.visible");
const QString keyInspectorTab = QStringLiteral("inspector.tab");

// A stored value of the wrong type gives the default.
double readDouble(const QVariant& value, double fallback)
{
    // The finite check matters because text such as "nan" or "inf" can convert successfully and
    // would otherwise reach the playback position.
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

bool readBool(const QVariant& value, bool fallback)
{
    // Backends that store text, such as INI files, give a bool back as "true" or "false", so both
    // forms are read. Other text, "1" included, gives the fallback rather than QVariant's looser
    // conversion.
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    const QString text = value.toString();
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    return fallback;
}

QString readText(const QVariant& value, const QString& fallback)
{
    return value.isValid() && value.canConvert<QString>() ? value.toString() : fallback;
}

} // namespace

SettingsWindowStateStore::SettingsWindowStateStore(QSettings& settings, int capacity)
    : settings_(settings), capacity_(std::max(capacity, 1))
{}

QString SettingsWindowStateStore::groupName(const QString& canonicalPath)
{
    // The digest is 64 hexadecimal digits with no slash, which QSettings would take as a group
    // separator.
    return QString::fromLatin1(QCryptographicHash::hash(canonicalPath.toUtf8(), QCryptographicHash::Sha256).toHex());
}

WindowState SettingsWindowStateStore::load(const QString& canonicalPath) const
{
    const WindowState defaults;
    WindowState state;
    settings_.beginGroup(windowsGroup + QLatin1Char('/') + groupName(canonicalPath));
    state.playbackPosition = readDouble(settings_.value(keyPosition), defaults.playbackPosition);
    state.colorMode = readText(settings_.value(keyColorMode), defaults.colorMode);
    state.gcodeVisible = readBool(settings_.value(keyGcodeVisible), defaults.gcodeVisible);
    state.inspectorTab = readText(settings_.value(keyInspectorTab), defaults.inspectorTab);
    settings_.endGroup();
    return state;
}

void SettingsWindowStateStore::save(const QString& canonicalPath, const WindowState& state)
{
    settings_.beginGroup(windowsGroup);
    // The newest save gets the highest sequence number; the lowest are forgotten first.
    std::int64_t newest = 0;
    std::vector<std::pair<std::int64_t, QString>> saved;
    for (const QString& group : settings_.childGroups()) {
        // A group without a sequence reads as 0 and so is among the first to be forgotten.
        const std::int64_t sequence = settings_.value(group + QLatin1Char('/') + keySequence).toLongLong();
        newest = std::max(newest, sequence);
        saved.emplace_back(sequence, group);
    }
    const QString name = groupName(canonicalPath);
    settings_.beginGroup(name);
    settings_.setValue(keySequence, static_cast<qlonglong>(newest + 1));
    settings_.setValue(keyPosition, state.playbackPosition);
    settings_.setValue(keyColorMode, state.colorMode);
    settings_.setValue(keyGcodeVisible, state.gcodeVisible);
    settings_.setValue(keyInspectorTab, state.inspectorTab);
    settings_.endGroup();

    // The document just saved is taken out of the candidates, so it can't be evicted and its slot
    // is accounted for by capacity_ - 1. With a capacity of 100 and 100 other documents, excess is
    // 100 - 99 = 1 and the oldest one goes; with 40 others it is -59 and the loop does not run.
    std::erase_if(saved, [&](const auto& entry) { return entry.second == name; });
    std::sort(saved.begin(), saved.end());
    const auto excess = static_cast<std::ptrdiff_t>(saved.size()) - (capacity_ - 1);
    for (std::ptrdiff_t i = 0; i < excess; ++i) {
        settings_.remove(saved[static_cast<std::size_t>(i)].second);
    }
    settings_.endGroup();
    settings_.sync();
}

InMemoryWindowStateStore::InMemoryWindowStateStore(int capacity) : capacity_(std::max(capacity, 1)) {}

WindowState InMemoryWindowStateStore::load(const QString& canonicalPath) const
{
    const auto found = states_.find(canonicalPath);
    return found == states_.end() ? WindowState{} : found->state;
}

void InMemoryWindowStateStore::save(const QString& canonicalPath, const WindowState& state)
{
    // Saving again replaces the entry and gives it the highest number. As the capacity is at least
    // 1, the eviction below reaches older entries and not this one.
    states_.insert(canonicalPath, Entry{state, ++sequence_});
    while (states_.size() > capacity_) {
        const auto oldest = std::min_element(states_.begin(), states_.end(),
                                             [](const Entry& a, const Entry& b) { return a.sequence < b.sequence; });
        states_.erase(oldest);
    }
}

} // namespace stratavue
