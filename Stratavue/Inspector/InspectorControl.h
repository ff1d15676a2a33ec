#pragma once

#include <QString>
#include <QWidget>

namespace stratavue {

// A "label … control" line of an inspector tab around any control (picker, colour well). The
// control takes the label as its accessible name. GUI thread.
class InspectorControl final : public QWidget {
    Q_OBJECT

public:
    // Takes `control` as a child.
    InspectorControl(const QString& label, QWidget* control, QWidget* parent = nullptr);

    QString label() const { return label_; }
    QWidget* control() const { return control_; }

private:
    QString label_;
    QWidget* control_ = nullptr;
};

} // namespace stratavue
