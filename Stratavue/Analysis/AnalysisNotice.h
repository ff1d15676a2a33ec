#pragma once

#include <QWidget>

class QLabel;

namespace stratavue {

// A small note of the analysis tab: a symbol and a text in a muted rounded box. GUI thread only.
class AnalysisNotice final : public QWidget {
    Q_OBJECT
public:
    AnalysisNotice(const QString& symbol, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QString symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();

    QString symbol_;
    QLabel* icon_ = nullptr;
    QLabel* label_ = nullptr;
};

} // namespace stratavue
