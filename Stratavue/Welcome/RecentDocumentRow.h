#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QString>

namespace stratavue {

// One recent document: its icon, its name on one line (elided in the middle, so the
// extension stays visible) and, when known, how long ago it changed. Everything shown is
// given to it (at construction, then by setDateText): painting reads no file. GUI thread only.
class RecentDocumentRow : public QAbstractButton {
    Q_OBJECT
public:
    // dateText: empty when the file's modification date could not be read.
    RecentDocumentRow(QString path, QIcon icon, QString dateText, QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    QString fileName() const;
    const QString& dateText() const { return dateText_; }
    // The date read again from the file; empty once it cannot be read.
    void setDateText(const QString& dateText);
    // The name as painted in the current width.
    QString shownName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont dateFont() const;
    int nameWidth() const;

    QString path_;
    QIcon icon_;
    QString dateText_;
    bool hovered_ = false;
};

} // namespace stratavue
