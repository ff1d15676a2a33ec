/*
 * Creates one QApplication on first request and deletes it in the googletest teardown; each
 * TemporaryStore requests it before opening its INI file.
 */
#include "TestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stratavue::test {

namespace {

QApplication* application = nullptr;

// Ends the application after the last test, while everything it uses is still alive.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete application;
        application = nullptr;
    }
};

// googletest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void ensureApplication()
{
    if (QApplication::instance())
        return;
    // QApplication refers to argc and argv for its whole life, so they need static storage.
    static int argc = 1;
    static char name[] = "StratavueAppTests";
    static char* argv[] = {name, nullptr};
    // Must precede the constructor, which reads the variable; a platform chosen by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

TemporaryStore::TemporaryStore()
{
    ensureApplication();
    settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

QVariantMap TemporaryStore::snapshot() const
{
    // Also loads changes that other QSettings objects have written to the file.
    settings->sync();
    QVariantMap values;
    for (const QString& key : settings->allKeys())
        values.insert(key, settings->value(key));
    return values;
}

} // namespace stratavue::test
