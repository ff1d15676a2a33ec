#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeText/GcodeExcerpt.h"
#include "GcodeText/GcodeLineIndex.h"
#include "GcodeText/SharedBytes.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace stratavue {

class BackgroundWork;
class GcodeExcerptBlock;

// The panel under the selected risk: the suggestion for its kind, its G-code line number and the
// lines around that line with the line itself highlighted. The excerpt is read on a worker from
// the document's shared bytes, keyed by the risk: the panel always ends on its current risk's
// excerpt, never on one read for a risk selected before. GUI thread only.
class RiskDetail final : public QWidget {
    Q_OBJECT
public:
    // Reads an excerpt off the GUI thread; the default is GcodeExcerpt::around.
    using ExcerptReader =
        std::function<GcodeExcerpt(std::int64_t line, const SharedBytes& text, const GcodeLineIndex& index)>;

    explicit RiskDetail(QWidget* parent = nullptr, ExcerptReader reader = {});
    ~RiskDetail() override;

    // The document's text and its line index; an empty text gives no excerpt.
    void setSource(std::optional<SharedBytes> text, GcodeLineIndex index);
    // Shows a risk; a different risk starts with an empty excerpt and reads its own.
    void setRisk(const Risk& risk);
    const std::optional<Risk>& risk() const { return risk_; }
    const GcodeExcerpt& excerpt() const { return excerpt_; }
    // A read is in flight.
    bool isReading() const { return reading_; }
    // The current risk's read failed: the panel says so instead of showing lines.
    bool readFailed() const { return readFailed_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The excerpt changed: its height may have too.
    void excerptChanged();

private:
    void load();
    void showExcerpt(GcodeExcerpt excerpt);
    void setReadFailed(bool failed);

    ExcerptReader reader_;
    std::optional<SharedBytes> text_;
    GcodeLineIndex index_;
    std::optional<Risk> risk_;
    GcodeExcerpt excerpt_;
    bool reading_ = false;
    bool readFailed_ = false;
    QLabel* suggestion_ = nullptr;
    QLabel* lineNumber_ = nullptr;
    QLabel* failure_ = nullptr;
    GcodeExcerptBlock* block_ = nullptr;
    std::unique_ptr<BackgroundWork> work_;
};

} // namespace stratavue
