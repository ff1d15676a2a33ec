#include "TestApplication.h"

#include <QApplication>

namespace stratavue::test {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "StratavueAppTests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    static QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

TemporaryStore::TemporaryStore()
{
    ensureApplication();
    settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

QVariantMap TemporaryStore::snapshot() const
{
    settings->sync();
    QVariantMap values;
    for (const QString& key : settings->allKeys())
        values.insert(key, settings->value(key));
    return values;
}

} // namespace stratavue::test
