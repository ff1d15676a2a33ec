#include "Stratavue/About/AboutWindow.h"

#include "Stratavue/About/AboutStrings.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Desktop/LinkButton.h"
#include "Stratavue/Model/AppStrings.h"

#include <QApplication>
#include <QDate>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

namespace {

// Plain text format shows characters such as '<' in a name or version literally instead of reading
// them as markup.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* centredStack(int spacing)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(spacing);
    return stack;
}

// An address that does not parse adds no button, so the stack is merely shorter. The name becomes
// the button's object name.
void addLink(QVBoxLayout* stack, const QString& title, const QString& address, const LinkOpener& opener,
             QWidget* parent, const char* name)
{
    const auto url = parsedWebAddress(address);
    if (!url)
        return;
    auto* link = new LinkButton(title, *url, opener, parent);
    link->setObjectName(QLatin1String(name));
    stack->addWidget(link, 0, Qt::AlignHCenter);
}

} // namespace

// The hint flag asks Windows for a thin, non-resizable frame. The parameter is moved into bundle_,
// so the body reads the member and not the emptied parameter.
AboutWindow::AboutWindow(BundleInfo bundle, LinkOpener opener, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), bundle_(std::move(bundle))
{
    setObjectName(QStringLiteral("about"));
    const QString appName = bundle_.resolvedDisplayName();
    setWindowTitle(AppStrings::aboutWindowTitle(appName));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    QIcon appIcon = QApplication::windowIcon();
    // An application without a window icon of its own falls back to the one in the resources.
    if (appIcon.isNull())
        appIcon = QIcon(QStringLiteral(":/stratavue/icons/stratavue.svg"));
    icon->setPixmap(appIcon.pixmap(QSize(96, 96)));
    icon->setFixedSize(96, 96);
    icon->setAccessibleName(QString());
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* name = plainLabel(appName, this);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setFont(textFont(TextRole::largeTitle, name->font()));
    layout->addWidget(name);

    auto* maker = centredStack(4);
    // The year is read once, when the window is constructed.
    auto* copyright = plainLabel(AppStrings::aboutCopyright(QString::number(QDate::currentDate().year())), this);
    copyright->setObjectName(QStringLiteral("aboutCopyright"));
    maker->addWidget(copyright);
    addLink(maker, websiteBaseURL.toString(), websiteBaseURL.toString(), opener, this, "aboutWebsite");
    layout->addLayout(maker);

    auto* version =
        plainLabel(AppStrings::aboutVersion(bundle_.resolvedShortVersion(), bundle_.resolvedBuildNumber()), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    // A palette role rather than a fixed colour lets the text follow a change of theme.
    version->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(version);

    auto* links = centredStack(4);
    // Both links hang off the product page's address, so changing that moves them together.
    const QString page = productPageURL(bundle_);
    addLink(links, AppStrings::aboutSupport(), page + QStringLiteral("/support.html"), opener, this, "aboutSupport");
    addLink(links, AppStrings::aboutPrivacy(), page + QStringLiteral("/privacy.html"), opener, this, "aboutPrivacy");
    layout->addLayout(links);

    // Sized to the content: 340 wide, as tall as the wrapped texts need, and no resizing.
    setFixedSize(contentWidth, layout->hasHeightForWidth() ? layout->totalHeightForWidth(contentWidth)
                                                           : layout->totalSizeHint().height());
}

} // namespace stratavue
