/*
 * Checks the view state of a document window: its starting values, that setters signal only on a
 * real change, and that zoom requests can be told apart. Each test makes sure of the application
 * object and then works on its own view state.
 */
#include "Stratavue/Player/DocumentViewState.h"

#include "tests/support/TestApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace stratavue;

TEST(DocumentViewState, StartsWithBothPanesAndTheIsometricView)
{
    test::ensureApplication();
    const DocumentViewState view;
    EXPECT_TRUE(view.showsGcodePane());
    EXPECT_TRUE(view.showsInspector());
    EXPECT_FALSE(view.hasGcodeSource());
    EXPECT_EQ(view.viewpoint(), Viewpoint::isometric);
    EXPECT_EQ(view.zoomRequest(), DocumentViewState::ZoomRequest{});
}

TEST(DocumentViewState, NotifiesOnlyOnChange)
{
    test::ensureApplication();
    DocumentViewState view;
    QSignalSpy viewpoint(&view, &DocumentViewState::viewpointChanged);
    QSignalSpy pane(&view, &DocumentViewState::showsGcodePaneChanged);
    view.setViewpoint(Viewpoint::isometric);
    view.setShowsGcodePane(true);
    // Both calls repeat the starting values, so neither signal may fire.
    EXPECT_EQ(viewpoint.count() + pane.count(), 0);
    view.setViewpoint(Viewpoint::top);
    view.setShowsGcodePane(false);
    EXPECT_EQ(viewpoint.count() + pane.count(), 2);
}

TEST(DocumentViewState, ZoomSerialsAlwaysMove)
{
    test::ensureApplication();
    DocumentViewState view;
    view.zoom(1.0f);
    EXPECT_EQ(view.zoomRequest(), (DocumentViewState::ZoomRequest{2.0f, 1}));
    view.zoom(1.0f);
    // The factor is again 2 and not 4, since requests do not add up. Only the serial separates two
    // equal requests, so an observer can notice the second.
    EXPECT_EQ(view.zoomRequest(), (DocumentViewState::ZoomRequest{2.0f, 2}));
}
