/*
 * Renders a square picture of the print coloured by risk and draws it with the report's texts on a
 * single A4 page saved as a PDF. exportReport runs the chain: snapshotScene prepares the scene,
 * renderSnapshot turns it into an image, and writePdf draws the page in memory and hands the bytes
 * to the file. On the page a vertical cursor passes from the notice to the snapshot to the rows,
 * so each part starts where the one above it ended, while the header and footer have fixed places.
 */
#include "GcodeExport/RiskReportExporter.h"

#include "GcodeCore/WholeFileWriter.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/ExportScene.h"
#include "GcodeExport/PrintFraming.h"
#include "GcodeExport/RiskReportLayout.h"
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/SceneCamera.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace stratavue {

namespace {

namespace Layout = RiskReportLayout;

// The snapshot's camera: the three-quarter view from (0.9, 0.62, 1.0).
const glm::vec3 snapshotDirection(0.9f, 0.62f, 1.0f);

// The snapshot's backdrop: a light grey that the white page and the framing line set apart.
const RenderColor paperBackdrop = RenderColor::fromBytes(236, 238, 241);

const QColor ink = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
const QColor muted = QColor::fromRgbF(0.45f, 0.45f, 0.45f);

QFont reportFont(double points, bool emphasized)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(points);
    font.setWeight(emphasized ? QFont::Bold : QFont::Normal);
    return font;
}

// Draws one line with its baseline origin at (x, y) from the top; a limit cuts it with "…".
void drawLine(QPainter& painter, const QString& text, double x, double y, const QFont& font, const QColor& colour,
              std::optional<double> limit = std::nullopt)
{
    if (text.isEmpty())
        return;
    // Measured for the painter's device: the same point size has other widths at a screen's
    // resolution, and the cut would then miss the limit on the page.
    const QFontMetricsF metrics(font, painter.device());
    const QString shown = limit ? Layout::fittedText(text, metrics, *limit) : text;
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(x, y), shown);
}

double textWidth(QPainter& painter, const QString& text, const QFont& font)
{
    return QFontMetricsF(font, painter.device()).horizontalAdvance(text);
}

// Lays the notice out at the notice width; draws the whole lines that fit its frame and returns
// the height the whole text needs.
double drawNotice(QPainter& painter, const QString& text)
{
    const QFont font = reportFont(9.5, false);
    QTextLayout layout(text, font, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    double height = 0.0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line breaks once its width is set, so its height is read only after this.
        line.setLineWidth(Layout::noticeWidth);
        line.setPosition(QPointF(0.0, height));
        height += line.height();
    }
    layout.endLayout();
    painter.save();
    painter.setPen(muted);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Only whole lines are drawn. The 0.01 keeps a line that ends exactly on the frame's edge
        // from being dropped by rounding in the summed heights.
        if (line.y() + line.height() > Layout::noticeHeight + 0.01)
            break;
        line.draw(&painter, QPointF(Layout::left, Layout::noticeTop));
    }
    painter.restore();
    // The height counts the lines left undrawn too. An empty text can still lay out one blank
    // line, so it is reported as 0.
    return text.isEmpty() ? 0.0 : height;
}

void drawHeader(QPainter& painter, const RiskReport& report)
{
    // The vertical constants are heights above the page's bottom edge; subtracting them from the
    // page height gives the painter's y, which grows downwards. A smaller constant therefore
    // stands lower on the page.
    const double top = Layout::pageHeight;
    drawLine(painter, report.title, Layout::left, top - 775.89, reportFont(20, true), ink, 389.28);
    drawLine(painter, report.subtitle, Layout::left, top - 757.89, reportFont(10, false), muted, 389.28);

    const QFont scoreFont = reportFont(44, true);
    if (report.score) {
        const QString score = QString::number(*report.score);
        const QString outOf = QStringLiteral("/100");
        const QFont outOfFont = reportFont(12, false);
        const double scoreWidth = textWidth(painter, score, scoreFont);
        // A wide font's "100" would push the mark past the page's edge: the pair then ends at the
        // right margin.
        const double x = std::min(485.28, Layout::right - (scoreWidth + 3.0 + textWidth(painter, outOf, outOfFont)));
        drawLine(painter, score, x, top - 771.89, scoreFont, Layout::scoreColor(*report.score));
        drawLine(painter, outOf, x + scoreWidth + 3.0, top - 771.89, outOfFont, muted);
    } else {
        drawLine(painter, QString(QChar(0x2014)), 485.28, top - 771.89, scoreFont, muted);
    }

    QStringList counts;
    for (const QString& count : report.counts)
        counts.push_back(count);
    // Without counts the joined text is empty and drawLine draws nothing.
    drawLine(painter, counts.join(QStringLiteral(" · ")), Layout::left, top - 741.89, reportFont(10, false), muted);

    painter.setPen(QPen(QColor::fromRgbF(0.85f, 0.85f, 0.85f), 0.5));
    painter.drawLine(QPointF(Layout::left, top - 727.89), QPointF(Layout::right, top - 727.89));
}

// A row's title in at most two lines of the title column, broken between words; what is left
// beyond the second line is cut with one "…".
QStringList titleLines(QPainter& painter, const QString& title, const QFont& font)
{
    static constexpr double titleWidth = 150.0;
    const QFontMetricsF metrics(font, painter.device());
    // An empty title also leaves here, as one empty entry, so its row still counts one line.
    if (metrics.horizontalAdvance(title) <= titleWidth)
        return {title};
    QTextLayout layout(title, font, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Only the first line is laid out, to learn where it breaks. The rest stays one string, so
    // that fittedText can cut it once at the end of the second line.
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {title};
    }
    first.setLineWidth(titleWidth);
    layout.endLayout();
    // textLength includes the space at the break, which trimming removes.
    const QString firstLine = title.first(first.textLength()).trimmed();
    const QString rest = title.sliced(first.textLength()).trimmed();
    // Nothing may be left over, for instance when only trailing spaces made the title too wide.
    if (rest.isEmpty())
        return {Layout::fittedText(firstLine, metrics, titleWidth)};
    return {Layout::fittedText(firstLine, metrics, titleWidth), Layout::fittedText(rest, metrics, titleWidth)};
}

// Wraps every title before drawing, because the line counts decide both how many rows are drawn
// and where each one stands. titles and lineCounts share the index of report.rows: titles of one,
// two and one lines give the counts 1, 2, 1.
void drawRows(QPainter& painter, const RiskReport& report, double cursor)
{
    const QFont titleFont = reportFont(10.5, true);
    const QFont textFont = reportFont(10, false);
    std::vector<QStringList> titles;
    std::vector<int> lineCounts;
    titles.reserve(report.rows.size());
    lineCounts.reserve(report.rows.size());
    for (const auto& row : report.rows) {
        titles.push_back(titleLines(painter, row.title, titleFont));
        lineCounts.push_back(static_cast<int>(titles.back().size()));
    }
    if (report.rows.empty() && report.noRowsLine)
        drawLine(painter, *report.noRowsLine, Layout::left, cursor, textFont, muted, Layout::right - Layout::left);
    // The plan must use the same cursor and line counts as the rowBaseline calls below, or the
    // rows drawn would not match the room they were planned for.
    const auto plan = Layout::planRows(lineCounts, cursor);
    for (std::int64_t i = 0; i < plan.drawn; ++i) {
        const auto& row = report.rows[static_cast<std::size_t>(i)];
        const double y = Layout::rowBaseline(cursor, lineCounts, i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Layout::levelColor(row.level));
        // The dot's centre is 3 points above the baseline. With a radius of 3.5 it reaches from
        // 0.5 left of the margin to 6.5 right of it, which leaves 7.5 points before the title at
        // 14.
        painter.drawEllipse(QPointF(Layout::left + 3.0, y - 3.0), 3.5, 3.5);
        painter.setBrush(Qt::NoBrush);
        const QStringList& title = titles[static_cast<std::size_t>(i)];
        for (qsizetype line = 0; line < title.size(); ++line)
            drawLine(painter, title[line], Layout::left + 14.0, y + Layout::titleLinePitch * double(line), titleFont,
                     ink);
        // The columns keep clear of each other: a title runs from 14 to at most 164, the layers
        // from 175 to 285, and the measure from 295 to the right margin.
        drawLine(painter, row.layers, Layout::left + 175.0, y, textFont, muted, 110.0);
        drawLine(painter, row.measure, Layout::left + 295.0, y, textFont, muted, Layout::right - Layout::left - 295.0);
    }
    // The closing line takes the baseline of the first row left out, just after the last one
    // drawn.
    if (plan.leftOut > 0 && report.overflow)
        drawLine(painter, report.overflow(plan.leftOut), Layout::left + 14.0,
                 Layout::rowBaseline(cursor, lineCounts, plan.drawn), textFont, muted);
}

void drawPage(QPainter& painter, const RiskReport& report, const QImage& snapshot)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawHeader(painter, report);

    // Stays without a value when there is no notice, which differs from a notice with an empty
    // text, whose height is 0.
    std::optional<double> noticeHeight;
    if (report.notice)
        noticeHeight = drawNotice(painter, *report.notice);
    double cursor = Layout::cursorAfterNotice(noticeHeight);

    // Without a picture the cursor does not move, and the rows start where the picture would have
    // been.
    if (!snapshot.isNull()) {
        const QRectF square((Layout::pageWidth - Layout::snapshotSide) / 2.0, cursor, Layout::snapshotSide,
                            Layout::snapshotSide);
        // The image is stretched to the square without keeping its proportions, so it has to be
        // square itself, as renderSnapshot makes it.
        painter.drawImage(square, snapshot);
        painter.setPen(QPen(QColor::fromRgbF(0.75f, 0.75f, 0.75f), 0.5));
        // Drawn after the image so that the line lies on top. The painter must have no brush here,
        // or the rectangle would be filled over the picture.
        painter.drawRect(square);
        cursor = Layout::cursorAfterSnapshot(cursor);
    }

    drawRows(painter, report, cursor);
    drawLine(painter, report.footer, Layout::left, Layout::pageHeight - 36.0, reportFont(8.5, false), muted);
}

} // namespace

std::shared_ptr<const PrintJobScene> RiskReportExporter::snapshotScene(const PrintJob& job, const StudioStyle& studio,
                                                                       RiskOverlay overlay, glm::vec2 plateSize,
                                                                       std::stop_token stop)
{
    // The page is paper: on the studio's dark backdrop and plate the grey of the unflagged paths
    // is lost, so the print stands on a light plate before a light backdrop, evenly lit.
    StudioStyle onPaper = studio;
    // Changes a copy; the caller's studio style stays as it was.
    onPaper.backdrop = paperBackdrop;
    onPaper.plate = PlateStyle::glass;
    onPaper.lighting = LightingPreset::soft;
    auto scene = makeExportScene(job, onPaper, plateSize, job.layers, std::move(stop));
    scene->finishLoading(job);
    scene->setRiskOverlay(std::move(overlay));
    scene->setColorMode(ColorMode::risk);
    // Handed out as a const scene, so the overlay and colour mode have to be set before this.
    return scene;
}

QImage RiskReportExporter::renderSnapshot(const std::shared_ptr<const PrintJobScene>& scene)
{
    OffscreenRenderer renderer(QSize(snapshotPixels, snapshotPixels));
    // The print's bounds (the finished job's, without intro and purge lines) fill the square.
    const PixelSize pixels{snapshotPixels, snapshotPixels};
    // Without a window the framing takes the whole picture, less its default margin of 6 %: on a
    // side of 1000 pixels, 60 stay free at each edge, and the left limit is 2 · 60 / 1000 − 1 =
    // −0.88.
    const PrintFraming framing(framedPrintCorners(*scene, scene->objectBounds()), pixels);
    // Both calls need the same direction, since the least distance holds only for the view it was
    // computed for.
    const SceneCamera camera = framing.camera(snapshotDirection, framing.fittingDistance(snapshotDirection));
    // A deep copy, so the picture does not rely on the renderer, which is destroyed on return.
    return renderer.render(scene, camera).copy();
}

void RiskReportExporter::writePdf(const RiskReport& report, const QImage& snapshot,
                                  const std::filesystem::path& destination)
{
    // Optional so that it can be opened inside the try and still live until the commit. Opening it
    // first makes a destination that cannot be opened fail before the page is drawn.
    std::optional<WholeFileWriter> file;
    try {
        file.emplace(destination);
    } catch (const FileWriteError& error) {
        throw ExportError(ExportError::Code::writerSetupFailed, error);
    }
    // The page is drawn in memory (a one-page report is small), then written whole: the PDF
    // writer itself would not say that its last bytes never reached the disk.
    QByteArray pdf;
    {
        // The painter, writer and buffer go out of scope, in that order, before pdf is read below.
        QBuffer buffer(&pdf);
        if (!buffer.open(QIODevice::WriteOnly))
            throw ExportError(ExportError::Code::writerSetupFailed, "pdf");
        // One A4 page, one unit per point, no margins.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, which the layout's positions and the
        // font sizes both rely on.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setCreator(QStringLiteral("Stratavue"));
        writer.setTitle(report.title);
        QPainter painter;
        if (!painter.begin(&writer))
            throw ExportError(ExportError::Code::writerSetupFailed, "pdf");
        drawPage(painter, report, snapshot);
        // Ending the painter completes the document, so its result is checked before the bytes are
        // used.
        if (!painter.end())
            throw ExportError(ExportError::Code::writerFailed, "finalize");
    }
    // The same FileWriteError means a failed setup when opening the file and a failed write here,
    // so the code tells the caller which stage broke.
    try {
        file->write(std::as_bytes(std::span(pdf.constData(), static_cast<std::size_t>(pdf.size()))));
        file->commit();
    } catch (const FileWriteError& error) {
        throw ExportError(ExportError::Code::writerFailed, error);
    }
}

std::filesystem::path RiskReportExporter::exportReport(const RiskReport& report, const PrintJob& job,
                                                       const StudioStyle& studio, RiskOverlay overlay,
                                                       glm::vec2 plateSize, const std::filesystem::path& destination)
{
    // The picture is finished before writePdf opens the destination, so an exception while
    // rendering leaves the file untouched.
    const QImage snapshot = renderSnapshot(snapshotScene(job, studio, std::move(overlay), plateSize));
    writePdf(report, snapshot, destination);
    return destination;
}

} // namespace stratavue
