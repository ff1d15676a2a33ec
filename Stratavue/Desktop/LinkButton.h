#pragma once

#include "Stratavue/Desktop/WebLinks.h"

#include <QPushButton>
#include <QUrl>

namespace stratavue {

// A flat button that looks like a web link and opens its address through the opener.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, QUrl url, LinkOpener opener, QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }

private:
    QUrl url_;
    LinkOpener opener_;
};

} // namespace stratavue
