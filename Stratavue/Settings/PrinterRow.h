#pragma once

#include "GcodeLive/PrinterConnection.h"

#include <QFrame>
#include <QUuid>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace stratavue {

class PrinterKeyStore;

// One configured printer on the printers page: its name, interface, host (with a warning
// while no address can be made from it) and, for a PrusaLink printer, its API key. Edits of
// the connection are reported, never stored here; the key goes straight to the key store.
// GUI thread only.
class PrinterRow : public QFrame {
    Q_OBJECT
public:
    PrinterRow(const PrinterConnection& printer, PrinterKeyStore& keys, QWidget* parent = nullptr);

    const PrinterConnection& printer() const { return printer_; }
    // Shows the connection as stored now. A field that already shows the text keeps its cursor.
    void setPrinter(const PrinterConnection& printer);

    QLineEdit* nameField() const { return name_; }
    QComboBox* kindPicker() const { return kind_; }
    QToolButton* deleteButton() const { return delete_; }
    QLineEdit* hostField() const { return host_; }
    QWidget* badHostWarning() const { return badHost_; }
    // Shown for PrusaLink printers only; a password field.
    QLineEdit* keyField() const { return key_; }
    // Shown while the key store refuses the key typed last.
    QWidget* keyNotStoredWarning() const { return keyNotStored_; }

signals:
    // The user changed the name, host or interface; carries the whole connection.
    void edited(const stratavue::PrinterConnection& printer);
    void deleteRequested(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label(const QString& text);
    QWidget* makeWarning(const QString& text);
    void nameEdited(const QString& text);
    void hostEdited(const QString& text);
    void kindChosen(int index);
    void keyEdited(const QString& text);
    void updateBadHostWarning();
    void updateKeyField();

    PrinterConnection printer_;
    PrinterKeyStore& keys_;
    QFormLayout* form_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* kind_ = nullptr;
    QToolButton* delete_ = nullptr;
    QLineEdit* host_ = nullptr;
    QWidget* badHost_ = nullptr;
    QLineEdit* key_ = nullptr;
    QWidget* keyNotStored_ = nullptr;
    // The key is read from the store once, when its field is first shown: the store may have
    // to ask the user to unlock it, which only makes sense on this page.
    bool keyLoaded_ = false;
};

} // namespace stratavue
