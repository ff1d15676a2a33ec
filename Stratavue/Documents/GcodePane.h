#pragma once

#include "GcodeText/GcodeLineStore.h"
#include "Stratavue/Documents/FollowThrottle.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <unordered_map>

class QComboBox;
class QLabel;
class QToolButton;

namespace stratavue {

class GcodeLineView;
class StudioSettings;
class TextLine;

// The G-code text beside the scene: a header (title, all lines or code lines only, follow
// the replay), the rows, and a status line with the current line, the line count and the
// layer. It follows the replay with at most one scroll per 60 ms, ending on the last line.
// GUI thread only.
class GcodePane : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<FollowThrottle::Time()>;

    // The store must outlive the pane. `settings` gives the text size, which the pane follows.
    // `clock` (for tests) reads a monotonic time; empty: the steady clock.
    GcodePane(GcodeLineStore& store, StudioSettings& settings, Clock clock = {}, QWidget* parent = nullptr);

    void setLayerStarts(const std::unordered_map<std::int64_t, int>& layerStarts);
    // The line and the zero-based layer at the playback position; 0 for no line.
    void setCurrent(std::int64_t line, std::int64_t layer);
    std::int64_t currentLine() const { return currentLine_; }
    std::int64_t currentLayer() const { return currentLayer_; }

    void setHidesComments(bool hides);
    bool followsPlayback() const;
    void setFollowsPlayback(bool follows);

    GcodeLineView* lineView() const { return lines_; }
    QString statusText() const;
    // How many scrolls following has made (for tests and measurements).
    int followScrollCount() const { return followScrolls_; }

    static constexpr int minimumWidth = 240;
    static constexpr int idealWidth = 320;
    static constexpr int maximumWidth = 400;

    QSize sizeHint() const override;

    // The pane's title, as its header shows it.
    static QLabel* makeTitle(QWidget* parent);

private:
    void currentLineChanged();
    void applyStep(const FollowThrottle::Step& step);
    void wake();
    void scrollTo(std::int64_t line);
    void refreshStatus();
    FollowThrottle::Time now() const;

    GcodeLineStore& store_;
    StudioSettings& settings_;
    Clock clock_;
    QElapsedTimer steady_;
    GcodeLineView* lines_ = nullptr;
    QComboBox* filter_ = nullptr;
    QToolButton* follow_ = nullptr;
    TextLine* status_ = nullptr;
    FollowThrottle throttle_;
    QTimer wakeTimer_;
    std::int64_t currentLine_ = 0;
    std::int64_t currentLayer_ = 0;
    int followScrolls_ = 0;
};

} // namespace stratavue
