#pragma once

#include "Stratavue/Desktop/WebLinks.h"
#include "Stratavue/Welcome/OnboardingPage.h"

#include <QIcon>
#include <QScrollArea>
#include <QUrl>

#include <optional>

class QLabel;

namespace stratavue {

class LinkButton;

// One page of the onboarding: its picture, title and subtitle, then its points, and on the
// privacy page the link to the privacy page when there is an address. Scrolls when the
// window is too short for it. GUI thread only.
class OnboardingPageView : public QScrollArea {
    Q_OBJECT
public:
    // applicationIcon: drawn on the welcome page; its symbol stands in when it is null.
    OnboardingPageView(OnboardingPage page, std::optional<QUrl> privacyURL, QIcon applicationIcon, LinkOpener opener,
                       QWidget* parent = nullptr);

    OnboardingPage page() const { return page_; }
    // The header picture: the application's icon, else the page's symbol (by name).
    bool showsApplicationIcon() const { return showsApplicationIcon_; }
    QString headerSymbol() const { return showsApplicationIcon_ ? QString() : headerSymbol_; }
    LinkButton* privacyLink() const { return privacyLink_; }

private:
    QWidget* header(const QIcon& applicationIcon);
    QWidget* pointRow(const OnboardingPoint& point);

    OnboardingPage page_;
    bool showsApplicationIcon_ = false;
    QString headerSymbol_;
    LinkButton* privacyLink_ = nullptr;
};

} // namespace stratavue
