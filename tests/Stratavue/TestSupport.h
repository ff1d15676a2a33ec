#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace stratavue::test {

// A settings file of its own in a temporary folder; never the user's configuration.
class SettingsFile {
public:
    SettingsFile() : path_(dir_.filePath(QStringLiteral("settings.ini"))) {}

    const QString& path() const { return path_; }

    // Replaces the file with this INI text.
    void writeRaw(const QByteArray& ini) const
    {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(ini);
        }
    }

    // Stores the values through QSettings and writes them to disk.
    void write(const std::vector<std::pair<QString, QVariant>>& values) const
    {
        QSettings settings(path_, QSettings::IniFormat);
        for (const auto& [key, value] : values) {
            settings.setValue(key, value);
        }
        settings.sync();
    }

    // A fresh view of the file, as a new process would see it.
    std::unique_ptr<QSettings> open() const { return std::make_unique<QSettings>(path_, QSettings::IniFormat); }

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace stratavue::test
