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
// the connection are reported, never stored here; the key goes straight to the key store when
// the user is done with it, and the row tells whether the keyring holds it or where it is kept
// meanwhile. Nothing here waits for the key store.
// GUI thread only.
class PrinterRow : public QFrame {
    Q_OBJECT
public:
    PrinterRow(const PrinterConnection& printer, PrinterKeyStore& keys, QWidget* parent = nullptr);

    const PrinterConnection& printer() const { return printer_; }
    // Shows the connection as stored now. A field that already shows the text keeps its cursor.
    void setPrinter(const PrinterConnection& printer);

    // The connection is going away: a key typed but not yet saved is dropped, not stored.
    void discardKeyEdit() { keyChanged_ = false; }

    QLineEdit* nameField() const { return name_; }
    QComboBox* kindPicker() const { return kind_; }
    QToolButton* deleteButton() const { return delete_; }
    QLineEdit* hostField() const { return host_; }
    QWidget* badHostWarning() const { return badHost_; }
    // Shown for PrusaLink printers only; a password field.
    QLineEdit* keyField() const { return key_; }
    // Shown while the keyring refuses (or does not answer about) the key saved last, or its
    // removal when the field was emptied: the change is held for the session meanwhile, and the
    // row tells that it is stored once the keyring takes it.
    QWidget* keyNotStoredWarning() const { return keyNotStored_; }
    // Shown while the key saved last is on its way to the key store, and once it is stored.
    QLabel* keyProgress() const { return keyProgress_; }

signals:
    // The user changed the name, host or interface; carries the whole connection.
    void edited(const stratavue::PrinterConnection& printer);
    void deleteRequested(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* label(const QString& text);
    QWidget* makeWarning(const QString& text);
    void nameEdited(const QString& text);
    void hostEdited(const QString& text);
    void kindChosen(int index);
    enum class KeySave { none, saving, stored, failed };
    // Hands the typed key to the key store, when it was changed since it was last saved.
    void saveKey();
    void showKeySave(KeySave state);
    void keyRead(int read, const QString& key);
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
    QWidget* keyProgressRow_ = nullptr;
    QLabel* keyProgress_ = nullptr;
    QWidget* keyNotStored_ = nullptr;
    QLabel* keyNotStoredText_ = nullptr;
    // The key is read from the store once, when its field is first shown: the store may have
    // to ask the user to unlock it, which only makes sense on this page.
    bool keyLoaded_ = false;
    bool keyChanged_ = false; // typed since it was last saved
    bool keyRemoval_ = false; // the key saved last is the empty text, which removes the stored one
    KeySave keySaveState_ = KeySave::none;
    // Generations of the key's read and save: an answer that is not the latest one is ignored.
    int keyRead_ = 0;
    int keySave_ = 0;
};

} // namespace stratavue
