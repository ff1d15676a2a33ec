#pragma once

#include "GcodeCore/PrintJobComparison.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace stratavue {

class ComparisonRow;

// The metrics of two jobs in a table: a header with both file names, a row per metric, the
// analysis section (its rows, a running note or a failure) and a warning when the two files look
// like different objects. The header stays put above the rows, which scroll when the table is
// given less than its natural height. Built again from the comparison model whenever it changes.
// GUI thread only.
class ComparisonTable final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        PrintJobComparison comparison;
        std::optional<std::vector<PrintJobComparison::Metric>> analysis;
        bool isAnalyzing = false;
        bool analysisFailed = false;
        QString leftName;
        QString rightName;
        // Shown under the analysis rows: what makes either side's analysis partial.
        std::vector<QString> analysisNotices;
        // One side shows its slicer's duration and the other a re-timed one, which leaves out
        // heating, probing and calibration: said under the metrics.
        bool mixesDurationSources = false;
        bool operator==(const Content& other) const;
    };

    explicit ComparisonTable(QWidget* parent = nullptr);

    // Rebuilds the table; an equal content changes nothing.
    void setContent(const Content& content);
    const std::optional<Content>& content() const { return content_; }

    // A value of a metric as the table writes it.
    static QString formattedValue(double value, PrintJobComparison::Metric::Key key, const QLocale& locale = QLocale());

    // The rows shown, metrics first, then the analysis rows.
    std::vector<ComparisonRow*> rows() const;
    // The partial-analysis notices shown.
    std::vector<QString> analysisNoticeTexts() const;
    // What the analysis section shows now.
    enum class AnalysisState { hidden, rows, running, failed };
    AnalysisState analysisState() const { return analysisState_; }
    bool showsDifferentObjects() const;
    // The note under the metrics that one duration is re-timed; none when it is not shown.
    QString durationNoteText() const;
    // The header and every row at full height, without scrolling.
    int naturalHeight() const;
    QWidget* header() const { return header_; }
    QScrollArea* body() const { return body_; }

private:
    void rebuildHeader();
    void rebuild();
    void addRow(const PrintJobComparison::Metric& metric);
    QWidget* notice(const QString& text, bool wraps);

    std::optional<Content> content_;
    QWidget* header_ = nullptr;
    QVBoxLayout* headerLayout_ = nullptr;
    QScrollArea* body_ = nullptr;
    QWidget* rowsWidget_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AnalysisState analysisState_ = AnalysisState::hidden;
    QWidget* differentObjects_ = nullptr;
    QWidget* durationNote_ = nullptr;
};

} // namespace stratavue
