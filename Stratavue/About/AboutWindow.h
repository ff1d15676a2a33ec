#pragma once

#include "Stratavue/Desktop/BundleInfo.h"
#include "Stratavue/Desktop/WebLinks.h"

#include <QWidget>

namespace stratavue {

// The About window: icon, name, maker's line with the year, web site, version and the
// support and privacy links. Sized to its content and not resizable. GUI thread only.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    AboutWindow(BundleInfo bundle, LinkOpener opener, QWidget* parent = nullptr);

    static constexpr int contentWidth = 340;

private:
    BundleInfo bundle_;
};

} // namespace stratavue
