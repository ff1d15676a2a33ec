/*
 * Shows the journal's file troubles as a tinted strip of text lines. The journal holds the state:
 * each noticeChanged signal makes refresh() read it again and rebuild the whole text, and the
 * strip hides itself when there is nothing to say. The icon depends on the label's font rather
 * than on the text, so it is redrawn separately.
 */
#include "Stratavue/Journal/JournalNotice.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/JournalReading.h"
#include "Stratavue/Model/PrintJournal.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>

namespace stratavue {

namespace {

const QColor noticeOrange(0xF0, 0x8C, 0x00);

// A path may break after any of its slashes, so that a long one wraps instead of being cut.
QString breakablePath(QString path) { return path.replace(QLatin1Char('/'), QStringLiteral("/\u200b")); }

} // namespace

JournalNotice::JournalNotice(PrintJournal& journal, QWidget* parent)
    : QWidget(parent), journal_(journal), icon_(new QLabel(this)), label_(new QLabel(this))
{
    setObjectName(QStringLiteral("journalNotice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    label_->setObjectName(QStringLiteral("journalNoticeText"));
    // Plain text, so that characters in a path or a cause are never read as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
    updateIcon();
    connect(&journal_, &PrintJournal::noticeChanged, this, &JournalNotice::refresh);
    // The signal tells only of later changes, so troubles already present are read once here.
    refresh();
}

QString JournalNotice::text() const { return label_->text(); }

void JournalNotice::refresh()
{
    QStringList lines;
    // A lock failure is told with its path and cause; the general message that the journal is held
    // elsewhere is used only when the file is not written and no such failure explains why.
    if (const auto& lockFailure = journal_.lockFailure()) {
        lines.append(AppStrings::journalLockUnavailable(breakablePath(QString::fromStdString(lockFailure->path())),
                                                        AppStrings::fileWriteCause(*lockFailure)));
    } else if (!journal_.writesFile()) {
        lines.append(AppStrings::journalHeldElsewhere());
    }
    const QString maximumEntriesText = QLocale().toString(static_cast<qint64>(JournalReading::maximumElements));
    for (const QString& backup : journal_.setAsidePaths()) {
        // One line per backup; the one set aside for its length gets a text that also names the
        // entry limit.
        lines.append(backup == journal_.tooLongBackup()
                         ? AppStrings::journalTooLong(maximumEntriesText, breakablePath(backup))
                         : AppStrings::journalSetAside(breakablePath(backup)));
    }
    if (const auto& failure = journal_.saveFailure())
        lines.append(AppStrings::journalSaveFailed(AppStrings::fileWriteCause(*failure)));
    label_->setText(lines.join(QLatin1Char('\n')));
    setVisible(!lines.isEmpty());
}

void JournalNotice::updateIcon()
{
    // One line of label text high, so that the top-aligned icon matches the first line of the
    // notice.
    const int side = QFontMetrics(label_->font()).height();
    icon_->setPixmap(
        symbolPixmap(u"exclamationmark.triangle.fill", QSize(side, side), noticeOrange, devicePixelRatioF()));
}

void JournalNotice::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateIcon();
    QWidget::changeEvent(event);
}

void JournalNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toned(noticeOrange, ToneRole::wash));
    // Drawn after the wash, over its bottom pixel row: at a height of 40 that is row 39.
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}

} // namespace stratavue
