#include "Stratavue/App/CommandLine.h"

#include "GcodeCore/AddressSpace.h"
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ChildProcess.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/PrintDuration.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/SameFile.h"
#include "GcodeCore/StandardErrorSilence.h"
#include "GcodeCore/WholeFileWriter.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/PrintCardExporter.h"
#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/App/AppLocale.h"
#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/Export/PrintCardContent.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentError.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/PrintJobDocument.h"
#include "Stratavue/Model/PrintSummaryTexts.h"
#include "Stratavue/Model/PrinterPreset.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <span>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace stratavue {

namespace {

constexpr int done = 0;
constexpr int failed = 1;
constexpr int refused = 2;

// The time the card's reading and scene may take: with the picture and the file after them, a card
// of any file ends within a minute, made or refused.
constexpr std::chrono::seconds cardWorkLimit{40};
// The whole card, drawing and file included. Past it the drawing child is ended: a driver short of
// memory can wait forever for a thread it could not make, and a script must get its answer.
constexpr std::chrono::seconds cardLimit{90};

// A stop requested once a time has passed, unless the deadline is dropped first. Owns one thread,
// joined when the deadline is dropped.
class Deadline {
public:
    explicit Deadline(std::chrono::seconds limit)
        : waiter_([this, limit](std::stop_token dropped) {
              std::mutex mutex;
              std::condition_variable_any wakeUp;
              std::unique_lock lock(mutex);
              wakeUp.wait_for(lock, dropped, limit, [] { return false; });
              if (!dropped.stop_requested())
                  passed_.request_stop();
          })
    {}

    std::stop_token token() const { return passed_.get_token(); }

private:
    std::stop_source passed_;
    std::jthread waiter_; // last, so that it ends before the stop source goes
};

enum class Subcommand { summarize, card };

std::optional<Subcommand> subcommandNamed(const char* word)
{
    if (std::strcmp(word, "summarize") == 0)
        return Subcommand::summarize;
    if (std::strcmp(word, "card") == 0)
        return Subcommand::card;
    return std::nullopt;
}

QString nameOf(Subcommand subcommand)
{
    return subcommand == Subcommand::summarize ? QStringLiteral("summarize") : QStringLiteral("card");
}

void printText(std::FILE* stream, const QString& text) { std::fputs(text.toLocal8Bit().constData(), stream); }

// One line, whatever it quotes: a control character (a line break in a file name) becomes '?'.
void printLine(std::FILE* stream, QString line)
{
    for (QChar& character : line) {
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char('?');
    }
    printText(stream, line + QLatin1Char('\n'));
}

std::filesystem::path localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString shownPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The subcommand's own arguments, after the program's name.
QStringList subcommandArguments(int argc, char* argv[])
{
    QStringList arguments{QString::fromLocal8Bit(argv[0])};
    for (int i = 2; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QCommandLineOption helpOption()
{
    return {{QStringLiteral("h"), QStringLiteral("help")}, AppStrings::commandHelpOption()};
}

// Reads the arguments; answers --help and refuses what makes no request. Returns the status to
// end with when the run stops here.
std::optional<int> parse(QCommandLineParser& parser, const QStringList& arguments, Subcommand subcommand,
                         std::FILE* errors)
{
    const QCommandLineOption help = helpOption();
    parser.addOption(help);
    parser.addPositionalArgument(QStringLiteral("FICHIER"), AppStrings::commandFileArgument());
    if (!parser.parse(arguments)) {
        printLine(errors, AppStrings::commandBadArguments(nameOf(subcommand), parser.errorText()));
        return refused;
    }
    if (parser.isSet(help)) {
        printText(stdout, parser.helpText());
        return done;
    }
    if (parser.positionalArguments().size() != 1) {
        printLine(errors, AppStrings::commandOneFile(nameOf(subcommand)));
        return refused;
    }
    return std::nullopt;
}

QString refusal(const DocumentError& error, const QString& file)
{
    switch (error.code()) {
    case DocumentError::Code::fileReadNoSuchFile:
        return AppStrings::commandFileMissing(file);
    case DocumentError::Code::fileReadCorruptFile:
        return AppStrings::commandFileNotRegular(file);
    case DocumentError::Code::fileReadNoPermission:
        return AppStrings::commandFileUnreadable(file);
    case DocumentError::Code::fileReadUnknown:
        break;
    }
    return AppStrings::commandReadFailed(file, QString::fromLocal8Bit(error.what()));
}

// Reads the file with a document window's reader settings, until a stop is requested. A folder,
// FIFO or device is refused before it is opened, so nothing blocks. On failure, prints why and gives
// the exit status.
std::variant<PrintJob, int> readPrint(const QString& file, std::FILE* errors, std::stop_token stop = {})
{
    const QString path = QFileInfo(file).absoluteFilePath();
    try {
        const PrintJobDocument document = PrintJobDocument::read(path);
        return PrintJobLoader::job(document.data.span(), localPath(path),
                                   GcodeParser(DocumentViewModel::gcodeConfiguration()),
                                   STLSlicer(DocumentViewModel::stlConfiguration()), std::move(stop));
    } catch (const DocumentError& error) {
        printLine(errors, refusal(error, file));
        return failed;
    } catch (const ParseError& error) {
        printLine(errors, AppStrings::message(error));
        return refused;
    } catch (const Cancelled&) {
        printLine(errors, AppStrings::commandReadFailed(file, AppStrings::commandModelTooComplex()));
        return failed;
    } catch (const std::bad_alloc&) {
        printLine(errors, AppStrings::commandReadFailed(file, AppStrings::commandOutOfMemory()));
        return failed;
    } catch (const std::exception& error) {
        printLine(errors, AppStrings::commandReadFailed(file, QString::fromLocal8Bit(error.what())));
        return failed;
    }
}

// The printer a subcommand assumes: the one the file names, else the fallback preset.
PrinterPreset commandPrinter(const PrintJob& job) { return PrinterPreset::forFile(job, PrinterPreset::fallback()); }

// The duration a subcommand shows: with no window to keep responsive, the re-timing runs here
// and now. Throws Cancelled once stop is requested.
PrintDuration commandDuration(const PrintJob& job, const PrinterPreset& printer, std::stop_token stop = {})
{
    return PrintDuration::computedNow(job, MotionKinematics::Limits(printer.acceleration), std::move(stop));
}

int summarize(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(AppStrings::commandSummarizeTitle());
    if (const auto status = parse(parser, arguments, Subcommand::summarize, stderr))
        return *status;
    const auto job = readPrint(parser.positionalArguments().constFirst(), stderr);
    if (const int* status = std::get_if<int>(&job))
        return *status;
    const PrintJob& print = std::get<PrintJob>(job);
    PrintDuration duration;
    try {
        duration = commandDuration(print, commandPrinter(print));
    } catch (const std::bad_alloc&) {
        duration = PrintDuration::unavailable(print);
    }
    printLine(stdout, printSummaryLine(print, duration));
    return done;
}

// <base name>.png in the system's temporary folder: part.gcode gives part.png.
std::filesystem::path temporaryCardPath(const QString& file)
{
    std::filesystem::path name = localPath(file).filename().stem();
    name += ".png";
    return localPath(QDir::tempPath()) / name;
}

// The temporary folder is shared: a name there may be another user's file, or a link laid for
// us. The card replaces only what this user owns (and a rename never writes through a link).
bool heldByAnotherUser(const std::filesystem::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && status.st_uid != ::geteuid();
}

// Under an address-space limit the card is made as the thumbnailer makes its preview: on one thread
// of oneTBB, and with the software rasteriser drawing on the calling thread, so that no worker's
// stack or allocator arena takes the room the reading and the drawing need, and no thread that
// cannot be made is waited for.
void useLittleAddressSpace(std::optional<OneThreadOnly>& oneThread)
{
    oneThread.emplace();
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "0");
}

// Why a card's drawing ended before it answered, by a signal or by a library's own exit (signal 0):
// under an address-space limit, or without a signal, memory that ran out.
QString interruption(int signal)
{
    return addressSpaceLimit() || signal == 0 ? AppStrings::commandOutOfMemory()
                                              : AppStrings::commandDrawingInterrupted(signal);
}

QString exportFailure(const ExportError& error)
{
    if (error.code() == ExportError::Code::sceneTooComplex)
        return AppStrings::commandModelTooComplex();
    // Under an address-space limit, an OpenGL context, buffer or texture that cannot be made is
    // memory that ran out.
    const bool drawingResource = error.code() == ExportError::Code::metalUnavailable ||
                                 error.code() == ExportError::Code::pixelBufferAllocationFailed ||
                                 error.code() == ExportError::Code::textureCreationFailed;
    if (drawingResource && addressSpaceLimit())
        return AppStrings::commandOutOfMemory();
    QString reason = QString::fromLatin1(error.codeName());
    if (!error.detail().empty())
        reason += QStringLiteral(": ") + QString::fromStdString(error.detail());
    return reason;
}

// "Format de carte : square (Carrée) ou portrait (Verticale)…"
QString sizeOptionHelp()
{
    return AppStrings::commandSizeOption(AppStrings::cardSizeTypeTitle(), AppStrings::cardSizeSquareChoice(),
                                         AppStrings::cardSizePortraitChoice());
}

// The card as PNG bytes: the print in the default studio look on the bed of its printer (the
// fallback preset's when none is recognised), without printer name or cost. Its scene holds only
// what the card's picture shows. Throws what the card exporter throws, Cancelled once stop is
// requested while the scene is built.
QByteArray cardPng(const PrintJob& job, PrintCard::Size size, std::stop_token stop)
{
    const PrinterPreset printer = commandPrinter(job);
    const StudioStyle studio = StudioStyle::defaultStyle();
    // Timed before the drawing, within the same bound: a card never shows the reader's clock.
    const PrintDuration duration = commandDuration(job, printer, stop);
    FrameRenderer renderer(pixelSize(size));
    const PrintCardExporter::Picture shown{size, renderer.mergesLayersAtRest()};
    QImage picture = PrintCardExporter::renderSnapshot(
        renderer, PrintCardExporter::cardScene(job, studio, printer.bed, std::move(stop), shown));
    PrintCardExporter::drawCard(picture, makePrintCard(job, duration, std::nullopt, std::nullopt), studio.backdrop);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        throw ExportError(ExportError::Code::writerFailed, "png");
    return png;
}

QCommandLineOption cardSizeOption()
{
    return {QStringLiteral("size"), sizeOptionHelp(), QStringLiteral("square|portrait"), QStringLiteral("square")};
}

QCommandLineOption cardOutputOption()
{
    return {QStringLiteral("output"), AppStrings::commandOutputOption(), QStringLiteral("SORTIE.png")};
}

// The print a card's arguments name, as written; empty when they name none.
QString cardFile(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOption(helpOption());
    parser.addOption(cardSizeOption());
    parser.addOption(cardOutputOption());
    parser.parse(arguments);
    return parser.positionalArguments().value(0);
}

// The card's picture, written whole. Throws what cardPng and the file's writer throw.
void drawAndWriteCard(const PrintJob& job, PrintCard::Size size, const std::filesystem::path& destination,
                      std::stop_token stop)
{
    const QByteArray png = cardPng(job, size, std::move(stop));
    // A link standing at the name is replaced, never written through: in the shared temporary
    // folder it may be another user's.
    WholeFileWriter writer(destination, WholeFileWriter::SystemCalls::posix(), WholeFileWriter::Links::replace);
    writer.write(std::as_bytes(std::span(png.constData(), static_cast<std::size_t>(png.size()))));
    writer.commit();
}

// `errors` takes the card's own lines.
int card(const QStringList& arguments, std::FILE* errors)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(AppStrings::commandCardTitle());
    const QCommandLineOption sizeOption = cardSizeOption();
    const QCommandLineOption outputOption = cardOutputOption();
    parser.addOption(sizeOption);
    parser.addOption(outputOption);
    if (const auto status = parse(parser, arguments, Subcommand::card, errors))
        return *status;
    const QString size = parser.value(sizeOption);
    const auto cardSize = printCardSizeFromString(size.toStdString());
    if (!cardSize) {
        printLine(errors, AppStrings::commandSizeUnknown(size));
        return refused;
    }
    const QString file = parser.positionalArguments().constFirst();
    const bool chosen = parser.isSet(outputOption);
    const std::filesystem::path destination =
        chosen ? localPath(QFileInfo(parser.value(outputOption)).absoluteFilePath()) : temporaryCardPath(file);
    if (!chosen && heldByAnotherUser(destination)) {
        printLine(errors, AppStrings::commandCardNameTaken(shownPath(destination)));
        return failed;
    }
    try {
        // Checked before anything is read: the card never replaces the print it shows.
        refuseWritingOverSource(localPath(QFileInfo(file).absoluteFilePath()), destination);
    } catch (const FileWriteError& error) {
        printLine(errors, AppStrings::commandCardFailed(file, AppStrings::fileWriteCause(error)));
        return failed;
    }

    const Deadline deadline(cardWorkLimit);
    const auto job = readPrint(file, errors, deadline.token());
    if (const int* status = std::get_if<int>(&job))
        return *status;
    std::optional<QString> failure;
    try {
        drawAndWriteCard(std::get<PrintJob>(job), *cardSize, destination, deadline.token());
    } catch (const FileWriteError& error) {
        failure = AppStrings::fileWriteCause(error);
    } catch (const ExportError& error) {
        failure = exportFailure(error);
    } catch (const Cancelled&) {
        failure = AppStrings::commandModelTooComplex();
    } catch (const std::bad_alloc&) {
        failure = AppStrings::commandOutOfMemory();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (failure) {
        printLine(errors, AppStrings::commandCardFailed(file, *failure));
        return failed;
    }
    // As written, byte for byte, whatever the name holds (a line break, a byte of no encoding): a
    // script reads the file at this path.
    std::fputs(destination.c_str(), stdout);
    std::fputc('\n', stdout);
    return done;
}

} // namespace

std::optional<int> runSubcommand(int argc, char* argv[])
{
    const std::optional<Subcommand> subcommand = argc > 1 ? subcommandNamed(argv[1]) : std::nullopt;
    if (!subcommand)
        return std::nullopt;
    // Qt reads none of the subcommand's arguments as its own options ("-platform", "-style"…); the
    // program's name, which the help's usage line shows, names the subcommand too.
    std::string programName = std::string(argv[0]) + ' ' + argv[1];
    int qtArgumentCount = 1;
    char* qtArguments[] = {programName.data(), nullptr};
    const QStringList arguments = subcommandArguments(argc, argv);
    if (*subcommand == Subcommand::summarize) {
        QCoreApplication application(qtArgumentCount, qtArguments);
        installQtTranslations(application);
        QLocale::setDefault(interfaceLocale());
        return summarize(arguments);
    }
    // The card is drawn in a child process: an OpenGL driver that runs out of address space may fault,
    // abort or exit rather than fail, and that must end in the card's own line, never in a signal.
    const auto drawn = runInChildProcess(
        [&] {
            // The OpenGL driver, its compiler and the window system's library write English notes of
            // their own, more so when memory runs short: only the card's own lines reach the terminal.
            const StandardErrorSilence libraryNotes;
            // The card is drawn off screen: the window system's OpenGL when there is a display, else an
            // EGL context without any (see OffscreenRenderer); no window, so no desktop platform is needed.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            std::optional<OneThreadOnly> oneThread;
            if (addressSpaceLimit())
                useLittleAddressSpace(oneThread);
            QGuiApplication application(qtArgumentCount, qtArguments);
            installQtTranslations(application);
            QLocale::setDefault(interfaceLocale());
            return card(arguments, libraryNotes.original());
        },
        cardLimit);
    if (!drawn) {
        printLine(stderr, AppStrings::commandCardFailed(cardFile(arguments), AppStrings::commandOutOfMemory()));
        return failed;
    }
    if (drawn->exitStatus)
        return *drawn->exitStatus;
    if (drawn->timedOut) {
        // Under an address-space limit a drawing that never ends is one that waits for memory; without
        // one it is only slow (a busy machine, a slow disk), whatever the model.
        const QString cause = addressSpaceLimit() ? AppStrings::commandOutOfMemory()
                                                  : AppStrings::commandTookTooLong(int(cardLimit.count()));
        printLine(stderr, AppStrings::commandCardFailed(cardFile(arguments), cause));
        return failed;
    }
    printLine(stderr, AppStrings::commandCardFailed(cardFile(arguments), interruption(drawn->signal)));
    return failed;
}

QString subcommandsHelp()
{
    return AppStrings::commandSubcommandsHelp(AppStrings::commandSummarizeTitle(), AppStrings::commandCardTitle(),
                                              sizeOptionHelp());
}

} // namespace stratavue
