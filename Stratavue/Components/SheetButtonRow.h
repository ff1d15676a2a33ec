#pragma once

#include <QDialogButtonBox>

class QPushButton;

namespace stratavue {

// The buttons at the foot of a sheet, in the order the desktop expects (the action before or
// after Cancel). The sheet connects each button's click itself.
class SheetButtonRow final : public QDialogButtonBox {
    Q_OBJECT
public:
    explicit SheetButtonRow(QWidget* parent);

    // The sheet's main action: the default button, pressed by Return while it is enabled.
    QPushButton* addActionButton(const QString& text);
    // The button that closes the sheet without acting; never pressed by Return.
    QPushButton* addCancelButton(const QString& text);
};

} // namespace stratavue
