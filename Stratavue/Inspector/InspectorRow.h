#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace stratavue {

// A read-only "label … value" line of an inspector tab. The value is shown as plain text,
// character for character, wrapped lines aligned on the trailing edge. GUI thread.
class InspectorRow final : public QWidget {
    Q_OBJECT

public:
    InspectorRow(const QString& label, const QString& value, QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    void setValue(const QString& value);

    // The height the row needs at a width: the value wraps only when the line is too short.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int valueWidth(int width) const;

    QLabel* label_ = nullptr;
    QLabel* value_ = nullptr;
};

} // namespace stratavue
