#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

class QSettings;

namespace stratavue {

// What a document window remembers of itself between openings.
struct WindowState {
    double playbackPosition = -1.0; // 0 … 1 of the print; −1 when nothing was saved
    QString colorMode;              // a colour mode's raw value; empty when none
    bool gcodeVisible = true;
    QString inspectorTab = QStringLiteral("studio");

    bool operator==(const WindowState&) const = default;
};

// Per-window state keyed by the document's canonical path. GUI thread only.
class WindowStateStore {
public:
    virtual ~WindowStateStore() = default;
    // The state saved for the document, or the defaults.
    virtual WindowState load(const QString& canonicalPath) const = 0;
    // Remembers the state; the store forgets the documents saved longest ago beyond its capacity.
    virtual void save(const QString& canonicalPath, const WindowState& state) = 0;

protected:
    WindowStateStore() = default;
    WindowStateStore(const WindowStateStore&) = default;
    WindowStateStore& operator=(const WindowStateStore&) = default;
};

// The store of the application: one QSettings group per document under "windows/", named by a
// hash of the canonical path (the path itself is never stored).
class SettingsWindowStateStore final : public WindowStateStore {
public:
    static constexpr int defaultCapacity = 100;

    // `settings` must outlive the store.
    explicit SettingsWindowStateStore(QSettings& settings, int capacity = defaultCapacity);

    WindowState load(const QString& canonicalPath) const override;
    void save(const QString& canonicalPath, const WindowState& state) override;

    // The group name of a document: hexadecimal SHA-256 of its UTF-8 path.
    static QString groupName(const QString& canonicalPath);

private:
    QSettings& settings_;
    int capacity_;
};

// The store of tests: kept in memory, with the same capacity rule.
class InMemoryWindowStateStore final : public WindowStateStore {
public:
    explicit InMemoryWindowStateStore(int capacity = SettingsWindowStateStore::defaultCapacity);

    WindowState load(const QString& canonicalPath) const override;
    void save(const QString& canonicalPath, const WindowState& state) override;

    int count() const { return int(states_.size()); }

private:
    struct Entry {
        WindowState state;
        std::int64_t sequence = 0;
    };
    int capacity_;
    std::int64_t sequence_ = 0;
    QHash<QString, Entry> states_;
};

} // namespace stratavue
