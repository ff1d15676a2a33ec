/*
 * Gives tests an INI file in a temporary folder that is removed with its SettingsFile, and
 * QSettings objects opened on it.
 */
#include "tests/support/TemporarySettings.h"

#include "tests/support/TestApplication.h"

#include <QFile>

namespace stratavue::test {

// Needs folder_ built first, which its declaration before path_ ensures.
SettingsFile::SettingsFile() : path_(folder_.filePath(QStringLiteral("settings.ini"))) {}

void SettingsFile::writeRaw(const QByteArray& ini) const
{
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(ini);
}

void SettingsFile::write(const std::vector<std::pair<QString, QVariant>>& values) const
{
    QSettings settings(path_, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.sync();
}

std::unique_ptr<QSettings> SettingsFile::open() const
{
    return std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

TemporaryStore::TemporaryStore()
{
    ensureApplication();
    settings = file.open();
}

QVariantMap TemporaryStore::snapshot() const
{
    // Writes out pending changes and takes in those made to the file through other QSettings
    // objects, so the map reflects both.
    settings->sync();
    QVariantMap values;
    for (const QString& key : settings->allKeys())
        values.insert(key, settings->value(key));
    return values;
}

} // namespace stratavue::test
