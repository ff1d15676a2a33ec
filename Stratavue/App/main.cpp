#include "Stratavue/App/SingleInstance.h"
#include "Stratavue/App/StratavueApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace stratavue;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("orvalent"));
    QApplication::setOrganizationDomain(QStringLiteral("orvalent.com"));
    QApplication::setApplicationName(QStringLiteral("Stratavue"));
    QApplication::setApplicationVersion(*BundleInfo::main().shortVersion);
    QApplication::setDesktopFileName(QStringLiteral("com.orvalent.stratavue"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption openPanel(QStringLiteral("open"), QStringLiteral("Show the open panel."));
    parser.addOption(openPanel);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Print files to open."),
                                 QStringLiteral("[FILE...]"));
    parser.process(application);

    InstanceRequest request;
    request.showOpenPanel = parser.isSet(openPanel);
    for (const QString& file : parser.positionalArguments())
        request.files.append(QFileInfo(file).absoluteFilePath());

    // One process owns the journal and the settings: a later launch hands over and leaves.
    SingleInstance instance;
    switch (instance.claimOrForward(request)) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::unreachable:
        std::fputs("stratavue: another instance is running but does not answer\n", stderr);
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    StratavueApp app;
    QObject::connect(&instance, &SingleInstance::requestReceived, &app, &StratavueApp::handle);
    app.launch(request.files);
    if (request.showOpenPanel)
        app.handle(InstanceRequest{{}, true});
    return application.exec();
}
