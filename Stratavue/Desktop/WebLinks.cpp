/*
 * Builds addresses on the product's web site and hands web addresses to a browser through an
 * opener that the caller supplies. productPageURL joins the site's origin, the language path and
 * the product slug. openWebLinkOrShowAddress goes through openWebLink and falls back to a message
 * box when a web address was not taken.
 */
#include "Stratavue/Desktop/WebLinks.h"

#include "Stratavue/Desktop/DesktopStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QStringList>

namespace stratavue {

QString websiteLanguagePath(const QLocale& locale)
{
    QString code = QLocale::languageToCode(locale.language());
    // French, the fallback, has no segment of its own: "fr" and an unlisted "pt" both end as an
    // empty path, while "de" gives "/de".
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage || code.isEmpty())
        code = QStringLiteral("fr");
    static const QStringList withSegment{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it"),
                                         QStringLiteral("es")};
    if (withSegment.contains(code))
        return QLatin1Char('/') + code;
    return {};
}

QString websiteProductSlug(const BundleInfo& bundle)
{
    const QString identifier = bundle.identifier.value_or(QString());
    const QStringList parts = identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    // "org.example.Viewer" gives "viewer"; an identifier written the other way round,
    // "Viewer.example.com", ends in "com" and so takes its first part.
    QString part = parts.last();
    if (part == QLatin1String("com"))
        part = parts.first();
    return part.toLower();
}

QString productPageURL(const BundleInfo& bundle, const QLocale& locale)
{
    return websiteBaseURL.toString() + websiteLanguagePath(locale) + QLatin1Char('/') + websiteProductSlug(bundle);
}

std::optional<QUrl> parsedWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

LinkOpener desktopLinkOpener()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool openWebLink(const QUrl& url, const LinkOpener& opener)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !opener)
        return false;
    return opener(url);
}

QMessageBox* openWebLinkOrShowAddress(const QUrl& url, const LinkOpener& opener, QWidget* parent)
{
    const QString scheme = url.scheme().toLower();
    // openWebLink also returns false for other schemes, so the scheme is tested again to keep the
    // message for web addresses.
    if (openWebLink(url, opener) || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return nullptr;
    auto* message = new QMessageBox(QMessageBox::Information, AppStrings::linkOpenFailedTitle(),
                                    AppStrings::linkOpenFailedText(), QMessageBox::Ok, parent);
    // open() returns at once, so the box deletes itself when closed; callers must not keep the
    // pointer beyond that.
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->setTextFormat(Qt::PlainText);
    message->setInformativeText(url.toString());
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message->open();
    return message;
}

} // namespace stratavue
