#pragma once

#include "GcodeCore/ParseError.h"

#include <QWidget>

class QStackedLayout;

namespace stratavue {

class FailureView;
class LoadingView;

// What lies over the scene while a document is not ready: the loading card, the failure
// screen, or nothing (then the overlay hides so that the scene gets every event).
// GUI thread only.
class DocumentPhaseOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Screen { nothing, loading, failure };

    explicit DocumentPhaseOverlay(QWidget* parent = nullptr);

    void showNothing();
    void showLoading();
    void showFailure(const ParseError& error);
    Screen screen() const { return screen_; }

    LoadingView* loadingView() const { return loading_; }
    FailureView* failureView() const { return failure_; }

    static constexpr int cardMargin = 40;

signals:
    void cancelRequested();
    void openAnotherRequested();

private:
    void setScreen(Screen screen);

    Screen screen_ = Screen::nothing;
    QStackedLayout* stack_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    LoadingView* loading_ = nullptr;
    FailureView* failure_ = nullptr;
};

} // namespace stratavue
