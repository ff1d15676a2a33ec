#pragma once

#include "Stratavue/Desktop/BundleInfo.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace stratavue {

// Origin of the maker's web site: scheme and host, no trailing slash.
inline constexpr QStringView websiteBaseURL = u"https://www.orvalent.com";

// "/" and the language code for the languages the site is written in, else empty.
QString websiteLanguagePath(const QLocale& locale = QLocale());

// The product's segment of the web address, in lower case, from the bundle identifier.
QString websiteProductSlug(const BundleInfo& bundle);

// The product page in the user's language; callers append "/support.html" or "/privacy.html".
QString productPageURL(const BundleInfo& bundle = BundleInfo::main(), const QLocale& locale = QLocale());

// The address as a URL, or nothing when it does not parse as one.
std::optional<QUrl> parsedWebAddress(const QString& address);

// Hands an address to the user's browser; returns whether it was handed over.
using LinkOpener = std::function<bool(const QUrl&)>;

// The opener of the desktop (QDesktopServices).
LinkOpener desktopLinkOpener();

// Opens only http and https addresses; anything else is refused and never reaches the opener.
bool openWebLink(const QUrl& url, const LinkOpener& opener);

// Opens a web address; when no browser takes it, shows the address in a message whose text
// the user can select and copy. Returns the message, or nullptr when the address was opened
// or is not a web address.
QMessageBox* openWebLinkOrShowAddress(const QUrl& url, const LinkOpener& opener, QWidget* parent);

} // namespace stratavue
