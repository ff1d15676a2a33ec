/*
 * Switches between a loading page and a failure page in one stacked layout, and hides the whole
 * widget when neither is wanted. Every change goes through one setter that keeps the recorded
 * screen, the current page and the visibility in step. The buttons' signals of both pages are
 * passed on for the owner to act on.
 */
#include "Stratavue/Documents/DocumentPhaseOverlay.h"

#include "Stratavue/Documents/FailureView.h"
#include "Stratavue/Documents/LoadingView.h"

#include <QGridLayout>
#include <QStackedLayout>

namespace stratavue {

DocumentPhaseOverlay::DocumentPhaseOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("phaseOverlay"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    // The card floats in the middle of the scene area, the rest stays see-through.
    loadingPage_ = new QWidget(this);
    auto* centred = new QGridLayout(loadingPage_);
    centred->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    loading_ = new LoadingView(loadingPage_);
    centred->addWidget(loading_, 0, 0, Qt::AlignCenter);
    stack_->addWidget(loadingPage_);

    failure_ = new FailureView(this);
    stack_->addWidget(failure_);

    connect(loading_, &LoadingView::cancelRequested, this, &DocumentPhaseOverlay::cancelRequested);
    connect(failure_, &FailureView::openAnotherRequested, this, &DocumentPhaseOverlay::openAnotherRequested);
    // Hides the overlay explicitly from the start, so showing the parent does not bring it up with
    // an empty card.
    setScreen(Screen::nothing);
}

void DocumentPhaseOverlay::showNothing() { setScreen(Screen::nothing); }

void DocumentPhaseOverlay::showLoading() { setScreen(Screen::loading); }

void DocumentPhaseOverlay::showFailure(const ParseError& error)
{
    // The error is filled in before the page is switched, so the failure page never appears with
    // an earlier error.
    failure_->setError(error);
    setScreen(Screen::failure);
}

void DocumentPhaseOverlay::setScreen(Screen screen)
{
    screen_ = screen;
    switch (screen) {
    // The stack has no blank page: the last one stays current and is merely hidden below.
    case Screen::nothing:
        break;
    case Screen::loading:
        stack_->setCurrentWidget(loadingPage_);
        break;
    case Screen::failure:
        stack_->setCurrentWidget(failure_);
        break;
    }
    setVisible(screen != Screen::nothing);
}

} // namespace stratavue
