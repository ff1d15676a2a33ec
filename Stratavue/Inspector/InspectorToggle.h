#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;

namespace stratavue {

// A "label … switch" line of an inspector tab. A click on the label flips the switch too.
// `toggled` follows every change made by the user; setOn() does not emit it. GUI thread.
class InspectorToggle final : public QWidget {
    Q_OBJECT

public:
    InspectorToggle(const QString& label, bool on, QWidget* parent = nullptr);

    QString label() const { return label_; }
    bool isOn() const;
    // Shows a value set elsewhere, without emitting `toggled`.
    void setOn(bool on);
    QCheckBox* switchControl() const { return switch_; }

signals:
    void toggled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString label_;
    QCheckBox* switch_ = nullptr;
};

} // namespace stratavue
