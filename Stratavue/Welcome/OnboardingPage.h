#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>

namespace stratavue {

// The five pages of the onboarding, in order; the raw value is the page's index.
enum class OnboardingPage { welcome = 0, analysis = 1, video = 2, privacy = 3, afterPrint = 4 };

inline constexpr std::array<OnboardingPage, 5> allOnboardingPages{OnboardingPage::welcome, OnboardingPage::analysis,
                                                                  OnboardingPage::video, OnboardingPage::privacy,
                                                                  OnboardingPage::afterPrint};

// One point of a page: a symbol and its title and text keys. The symbol is the point's
// identity within its page.
struct OnboardingPoint {
    QStringView symbol;
    QStringView titleKey;
    QStringView textKey;

    bool operator==(const OnboardingPoint&) const = default;
};

// What a page shows above its points.
struct OnboardingHeader {
    QStringView symbol; // on the welcome page, drawn only when the application has no icon
    QStringView titleKey;
    QStringView subtitleKey;

    bool operator==(const OnboardingHeader&) const = default;
};

int rawValue(OnboardingPage page);
// The page `step` pages away, held within the first and the last.
OnboardingPage steppedPage(OnboardingPage page, int step);
OnboardingHeader onboardingHeader(OnboardingPage page);
QList<OnboardingPoint> onboardingPoints(OnboardingPage page);

} // namespace stratavue
