/*
 * Shows recent documents as a column of rows and passes a clicked path to the callback.
 * setDocuments() throws the rows away and builds new ones, reading icons and dates from the file
 * system; refreshDates() keeps the rows and reads only the dates again. Both get their date texts
 * from modificationDateText(), so a vanished file ends up with an empty date either way.
 */
#include "Stratavue/Welcome/RecentDocumentsList.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/RecentDocumentRow.h"
#include "Stratavue/Welcome/RelativeDateText.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

namespace {

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, tone(ToneRole::secondary, parent->palette()));
    label->setPalette(colours);
    return label;
}

} // namespace

QString modificationDateText(const QString& path, const QDateTime& now)
{
    // A new QFileInfo for each call, as one object may cache what it has read and would miss later
    // changes.
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? relativeDateText(modified, now) : QString();
}

QIcon recentDocumentIcon(const QString& path)
{
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    // An icon can be non-null and still give no picture, so it is tried at 18, the size the row
    // paints.
    if (!icon.isNull() && !icon.pixmap(18).isNull())
        return icon;
    return symbolIcon(u"doc");
}

RecentDocumentsList::RecentDocumentsList(OpenAction onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen))
{
    setObjectName(QStringLiteral("recentDocuments"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* heading =
        secondaryLabel(AppStrings::recentDocuments(), textFont(TextRole::callout, font(), QFont::DemiBold), this);
    heading->setObjectName(QStringLiteral("recentDocumentsHeading"));
    stack->addWidget(heading);
    empty_ = secondaryLabel(AppStrings::noRecentDocuments(), font(), this);
    empty_->setObjectName(QStringLiteral("noRecentDocuments"));
    empty_->setContentsMargins(0, 8, 0, 8);
    stack->addWidget(empty_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(2);
    stack->addLayout(rowsLayout_);
    // Takes up spare height, keeping the rows together at the top.
    stack->addStretch();
}

void RecentDocumentsList::setDocuments(const QStringList& paths, const QDateTime& now)
{
    paths_ = paths;
    // Deletes the rows at once, which also takes them out of the layout. Pointers obtained earlier
    // from rows() are invalid from here on.
    qDeleteAll(rows_);
    rows_.clear();
    for (const QString& path : paths) {
        auto* row = new RecentDocumentRow(path, recentDocumentIcon(path), modificationDateText(path, now), this);
        // The path is captured by value, since the click comes long after the loop and its list
        // are gone.
        connect(row, &QAbstractButton::clicked, this, [this, path] {
            if (onOpen_)
                onOpen_(path);
        });
        rowsLayout_->addWidget(row);
        // Shown now rather than on the next turn of the event loop, so that the list's size
        // counts the row at once.
        row->setVisible(true);
        rows_.append(row);
    }
    // The placeholder is visible exactly when there are no rows.
    empty_->setVisible(paths.isEmpty());
    updateGeometry();
}

void RecentDocumentsList::refreshDates(const QDateTime& now)
{
    // Rows whose text hasn't changed ignore the call, so a refresh repaints only what differs.
    for (RecentDocumentRow* row : rows_)
        row->setDateText(modificationDateText(row->path(), now));
}

} // namespace stratavue
