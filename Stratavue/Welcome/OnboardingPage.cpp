/*
 * Holds the fixed content of the onboarding pages and the stepping between them. steppedPage moves
 * through allOnboardingPages by index, while onboardingHeader and onboardingPoints map a page to
 * its symbol and text identifiers. The functions keep no state, so the caller holds the current
 * page. A new page needs an entry in the page array and a case in both switches.
 */
#include "Stratavue/Welcome/OnboardingPage.h"

#include <algorithm>

namespace stratavue {

// steppedPage uses this number as an index, so the enumerators must count up from 0 in the order
// of allOnboardingPages.
int rawValue(OnboardingPage page) { return static_cast<int>(page); }

OnboardingPage steppedPage(OnboardingPage page, int step)
{
    const int last = int(allOnboardingPages.size()) - 1;
    // Clamping makes both ends stop instead of wrapping: with five pages, index 3 moved by 4 gives
    // 7 and ends at 4, and index 0 moved by -1 stays at 0.
    return allOnboardingPages[std::size_t(std::clamp(rawValue(page) + step, 0, last))];
}

OnboardingHeader onboardingHeader(OnboardingPage page)
{
    // There is no default case, so compilers that check switches over enums can warn when a new
    // page is not handled.
    switch (page) {
    case OnboardingPage::welcome:
        return {u"square.stack.3d.up", u"onboardingWelcomeTitle", u"onboardingWelcomeSubtitle"};
    case OnboardingPage::analysis:
        return {u"exclamationmark.triangle", u"onboardingAnalysisTitle", u"onboardingAnalysisSubtitle"};
    case OnboardingPage::video:
        return {u"film", u"onboardingVideoTitle", u"onboardingVideoSubtitle"};
    case OnboardingPage::privacy:
        return {u"hand.raised.fill", u"onboardingPrivacyTitle", u"onboardingPrivacySubtitle"};
    case OnboardingPage::afterPrint:
        return {u"book.closed", u"onboardingAfterTitle", u"onboardingAfterSubtitle"};
    }
    // Only a value outside the cases above gets here, and it yields a value-initialised header.
    return {};
}

QList<OnboardingPoint> onboardingPoints(OnboardingPage page)
{
    // The number of points differs by page, three for welcome and analysis and four for the
    // others, so callers should go by the list's size.
    switch (page) {
    case OnboardingPage::welcome:
        return {{u"play.rectangle", u"onboardingReplayTitle", u"onboardingReplayText"},
                {u"text.alignleft", u"onboardingGcodeTitle", u"onboardingGcodeText"},
                {u"cube.transparent", u"onboardingMeshTitle", u"onboardingMeshText"}};
    case OnboardingPage::analysis:
        return {{u"checklist", u"onboardingRisksTitle", u"onboardingRisksText"},
                {u"flag", u"onboardingTimelineTitle", u"onboardingTimelineText"},
                {u"doc.richtext", u"onboardingReportTitle", u"onboardingReportText"}};
    case OnboardingPage::video:
        return {{u"film.stack", u"onboardingFormatsTitle", u"onboardingFormatsText"},
                {u"camera.rotate", u"onboardingPresetsTitle", u"onboardingPresetsText"},
                {u"photo", u"onboardingCardTitle", u"onboardingCardText"},
                {u"desktopcomputer", u"onboardingLocalRenderTitle", u"onboardingLocalRenderText"}};
    case OnboardingPage::privacy:
        return {{u"hand.raised", u"onboardingNoTrackingTitle", u"onboardingNoTrackingText"},
                {u"lock.doc", u"onboardingReadOnlyTitle", u"onboardingReadOnlyText"},
                {u"antenna.radiowaves.left.and.right", u"onboardingNetworkTitle", u"onboardingNetworkText"},
                {u"internaldrive", u"onboardingLocalDataTitle", u"onboardingLocalDataText"}};
    case OnboardingPage::afterPrint:
        return {{u"book.closed", u"onboardingJournalTitle", u"onboardingJournalText"},
                {u"stethoscope", u"onboardingPostMortemTitle", u"onboardingPostMortemText"},
                {u"rectangle.split.2x1", u"onboardingCompareTitle", u"onboardingCompareText"},
                {u"arrow.uturn.backward.circle", u"onboardingReplayWelcomeTitle", u"onboardingReplayWelcomeText"}};
    }
    // A value that matches no case gives an empty list.
    return {};
}

} // namespace stratavue
