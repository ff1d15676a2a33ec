#pragma once

#include <QWidget>

class QLabel;

namespace stratavue {

class PrintJournal;

// The journal window's notice of what the journal could not do: the journal held by another
// instance (so changes here are not written), the damaged or too long file set aside (and where),
// and a save that failed (and why). Hidden while there is nothing to
// say; it follows the journal. GUI thread only.
class JournalNotice final : public QWidget {
    Q_OBJECT
public:
    // `journal` must outlive the notice.
    explicit JournalNotice(PrintJournal& journal, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void updateIcon();

    PrintJournal& journal_;
    QLabel* icon_ = nullptr;
    QLabel* label_ = nullptr;
};

} // namespace stratavue
