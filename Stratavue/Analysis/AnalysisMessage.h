#pragma once

#include <QWidget>

class QLabel;

namespace stratavue {

// A message in place of content: a large symbol, a title and a description, centred. The texts
// are plain. GUI thread only.
class AnalysisMessage final : public QWidget {
    Q_OBJECT
public:
    AnalysisMessage(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDescription(const QString& description);
    QString title() const;
    QString description() const;

private:
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
};

} // namespace stratavue
