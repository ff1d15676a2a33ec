#include "GcodePreview/QtMessageRouting.h"
#include "Stratavue/App/AppLocale.h"
#include "Stratavue/App/CommandLine.h"
#include "Stratavue/App/LaunchFiles.h"
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/Desktop/SingleInstance.h"
#include "Stratavue/Model/AppStrings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace stratavue;

namespace {

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("orvalent"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvalent.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Stratavue"));
    QCoreApplication::setApplicationVersion(*BundleInfo::main().shortVersion);
}

// Help and version are options of our own rather than Qt's, whose descriptions are English.
QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, AppStrings::launchOptionHelp());
}

QCommandLineOption versionOption()
{
    return QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")}, AppStrings::launchOptionVersion());
}

void declareOptions(QCommandLineParser& parser, const QCommandLineOption& openPanel)
{
    parser.setApplicationDescription(subcommandsHelp());
    parser.addOption(helpOption());
    parser.addOption(versionOption());
    parser.addOption(openPanel);
    parser.addPositionalArgument(AppStrings::launchFilesArgument(), AppStrings::launchOptionFiles(),
                                 AppStrings::launchFilesSyntax());
}

QCommandLineOption openPanelOption()
{
    return QCommandLineOption(QStringLiteral("open"), AppStrings::launchOptionOpen());
}

// Help and version need no display: they are answered before any window system is touched.
bool asksForHelpOrVersion(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// Qt's own "-platform NAME" argument chooses the window system explicitly.
bool namesPlatform(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            return true;
    }
    return false;
}

void printLine(const QString& line) { std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr); }

int answerHelpOrVersion(int argc, char* argv[])
{
    QCoreApplication core(argc, argv);
    nameApplication();
    installQtTranslations(core);
    QCommandLineParser parser;
    declareOptions(parser, openPanelOption());
    parser.process(core); // a bad argument is told and ends the run here
    const QString text = parser.isSet(helpOption()) ? parser.helpText()
                                                    : QCoreApplication::applicationName() + QLatin1Char(' ') +
                                                          QCoreApplication::applicationVersion() + QLatin1Char('\n');
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Past the user's file-size limit a write then fails with EFBIG, which every writer reports
    // and cleans up after, instead of the signal ending the program with its temporary file left.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt's and the libraries' own notes stay off the terminal unless asked for.
    routeLibraryMessages();
    // The subcommands run without a window: before any display check or single-instance claim.
    if (const auto status = runSubcommand(argc, argv))
        return *status;
    if (asksForHelpOrVersion(argc, argv))
        return answerHelpOrVersion(argc, argv);
    if (!namesPlatform(argc, argv) && !hasDisplay(QProcessEnvironment::systemEnvironment())) {
        printLine(AppStrings::launchNeedsDisplay());
        return 1;
    }

    QApplication application(argc, argv);
    nameApplication();
    QApplication::setDesktopFileName(QStringLiteral("com.orvalent.stratavue"));
    QLocale::setDefault(interfaceLocale());
    installQtTranslations(application);

    QCommandLineParser parser;
    const QCommandLineOption openPanel = openPanelOption();
    declareOptions(parser, openPanel);
    parser.process(application);

    // A bad argument is refused here, at once, rather than handed to a running instance.
    const LaunchFiles files = checkedLaunchFiles(parser.positionalArguments(), QDir::currentPath());
    for (const QString& refusal : files.refusals)
        printLine(refusal);
    if (files.accepted.isEmpty() && !files.refusals.isEmpty())
        return 2;

    InstanceRequest request;
    request.showOpenPanel = parser.isSet(openPanel);
    request.files = files.accepted;

    // One process owns the journal and the settings: a later launch hands over and leaves.
    SingleInstance instance;
    switch (instance.claimOrForward(request)) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::unreachable:
        printLine(AppStrings::launchInstanceUnreachable());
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
