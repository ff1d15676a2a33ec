/*
 * Builds one page of the onboarding as a scrollable column: a centred header, then one row per
 * point, then on the privacy page a link when an address was given. The constructor does all the
 * work, asking header() and pointRow() for finished widgets and stacking them. Texts are looked up
 * through AppStrings by the keys of the page's header and points, and pictures are drawn as
 * pixmaps at the widget's pixel ratio. Nothing is rebuilt afterwards, so showing another page
 * means constructing another view.
 */
#include "Stratavue/Welcome/OnboardingPageView.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Desktop/LinkButton.h"
#include "Stratavue/Model/AppStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

namespace {

constexpr int pictureHeight = 88;
constexpr int headerSymbolSize = 56;
constexpr int pointSymbolSize = 22;

// Plain text keeps any markup characters in a string literal instead of letting QLabel guess rich
// text. Word wrap lets a long translation grow downwards, since the horizontal scroll bar is off.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Changes a copy of the label's palette and sets it back, because palette() hands out a const
// reference. The other colour roles stay as they were.
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

} // namespace

// The member initialisers must run before the body: header() reads page_ and headerSymbol_, and
// sets showsApplicationIcon_.
OnboardingPageView::OnboardingPageView(OnboardingPage page, std::optional<QUrl> privacyURL, QIcon applicationIcon,
                                       LinkOpener opener, QWidget* parent)
    : QScrollArea(parent), page_(page), headerSymbol_(onboardingHeader(page).symbol.toString())
{
    setObjectName(QStringLiteral("onboardingPage%1").arg(rawValue(page)));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The onboarding's gradient shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24, 32, 24, 32);
    auto* column = new QWidget(canvas);
    // The column takes all the width up to 560 and the stretches on both sides share the rest.
    // With 800 of width, the margins leave 752, so the column gets 560 and each side 96.
    column->setMaximumWidth(560);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(28);
    stack->addWidget(header(applicationIcon));

    // This layout has no parent yet, so the rows added to it have none either. Adding it to the
    // column's stack below makes them children of the column.
    auto* points = new QVBoxLayout;
    points->setSpacing(18);
    for (const OnboardingPoint& point : onboardingPoints(page))
        points->addWidget(pointRow(point));
    // Without an address the page simply has no link, and privacyLink_ stays null, as it does on
    // the other pages.
    if (page == OnboardingPage::privacy && privacyURL) {
        privacyLink_ = new LinkButton(AppStrings::aboutPrivacy(), *privacyURL, std::move(opener), column);
        privacyLink_->setObjectName(QStringLiteral("onboardingPrivacyLink"));
        privacyLink_->setIcon(symbolIcon(u"arrow.up.forward.square"));
        auto* linkRow = new QHBoxLayout;
        // Lines the link up with the points' texts: 32 for the symbol's width plus 16 of spacing
        // in pointRow().
        linkRow->setContentsMargins(48, 0, 0, 0);
        linkRow->addWidget(privacyLink_);
        linkRow->addStretch();
        points->addLayout(linkRow);
    }
    stack->addLayout(points);
    stack->addStretch();

    centring->addStretch();
    centring->addWidget(column, 1);
    centring->addStretch();
    // The scroll area takes ownership of the canvas here, once its layout is complete.
    setWidget(canvas);
    // The scroll area paints its content's background; the gradient must show through.
    canvas->setAutoFillBackground(false);
}

// Returns a widget without a parent; the caller's layout adopts it.
QWidget* OnboardingPageView::header(const QIcon& applicationIcon)
{
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto* picture = new QLabel(box);
    picture->setObjectName(QStringLiteral("onboardingPicture"));
    picture->setAlignment(Qt::AlignCenter);
    // The same height for the larger application icon and the smaller symbol, so the title starts
    // at the same place on each page.
    picture->setFixedHeight(pictureHeight);
    // Kept in a member because the accessors report which picture was chosen. A null icon on the
    // welcome page falls back to the symbol.
    showsApplicationIcon_ = page_ == OnboardingPage::welcome && !applicationIcon.isNull();
    if (showsApplicationIcon_)
        picture->setPixmap(applicationIcon.pixmap(QSize(pictureHeight, pictureHeight), devicePixelRatioF()));
    else
        picture->setPixmap(symbolPixmap(headerSymbol_, QSize(headerSymbolSize, headerSymbolSize),
                                        palette().color(QPalette::Highlight), devicePixelRatioF()));
    stack->addWidget(picture);

    const OnboardingHeader texts = onboardingHeader(page_);
    auto* title = plainLabel(AppStrings::text(texts.titleKey), box);
    title->setObjectName(QStringLiteral("onboardingTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(textFont(TextRole::largeTitle, font(), QFont::Bold));
    stack->addWidget(title);

    auto* subtitle = plainLabel(AppStrings::text(texts.subtitleKey), box);
    subtitle->setObjectName(QStringLiteral("onboardingSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setFont(textFont(TextRole::body, font(), QFont::DemiBold));
    setTextColour(subtitle, tone(ToneRole::secondary, palette()));
    stack->addWidget(subtitle);
    return box;
}

// Returns a parentless row, like header(). The symbol sits at the top left and the texts take the
// remaining width.
QWidget* OnboardingPageView::pointRow(const OnboardingPoint& point)
{
    auto* row = new QWidget;
    // The symbol is unique within its page, so it can serve to find the row.
    row->setObjectName(point.symbol.toString());
    const QString title = AppStrings::text(point.titleKey);
    const QString text = AppStrings::text(point.textKey);
    // Gives assistive tools the whole point as one phrase, title first.
    row->setAccessibleName(title + QStringLiteral(", ") + text);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);

    auto* symbol = new QLabel(row);
    symbol->setObjectName(QStringLiteral("onboardingPointSymbol"));
    symbol->setFixedWidth(32);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    symbol->setPixmap(symbolPixmap(point.symbol, QSize(pointSymbolSize, pointSymbolSize),
                                   palette().color(QPalette::Highlight), devicePixelRatioF()));
    // Top alignment keeps the symbol beside the heading when the text wraps over several lines.
    line->addWidget(symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* heading = plainLabel(title, row);
    heading->setFont(textFont(TextRole::body, font(), QFont::DemiBold));
    texts->addWidget(heading);
    auto* body = plainLabel(text, row);
    setTextColour(body, tone(ToneRole::secondary, palette()));
    texts->addWidget(body);
    line->addLayout(texts, 1);
    return row;
}

} // namespace stratavue
