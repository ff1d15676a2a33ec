#include "Stratavue/Settings/PrinterRow.h"

#include "GcodeLive/PrinterKeyStore.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Settings/SettingsForm.h"
#include "Stratavue/Settings/SettingsStrings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace stratavue {

namespace {

const QColor warningOrange(0xF0, 0x8C, 0x00);

// A field's text, set only when it differs so that the user's cursor and selection stay.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

PrinterRow::PrinterRow(const PrinterConnection& printer, PrinterKeyStore& keys, QWidget* parent)
    : QFrame(parent), printer_(printer), keys_(keys)
{
    setFrameShape(QFrame::StyledPanel);
    form_ = new QFormLayout(this);
    form_->setContentsMargins(8, 4, 8, 4);
    form_->setVerticalSpacing(8);
    form_->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    name_ = new QLineEdit(printer_.name, this);
    name_->setObjectName(QStringLiteral("printerName"));
    name_->setAccessibleName(AppStrings::settingsLivePrinterName());
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("printerKind"));
    kind_->setAccessibleName(AppStrings::settingsLivePrinterKind());
    for (PrinterConnection::Kind kind : allPrinterKinds)
        kind_->addItem(AppStrings::title(kind));
    kind_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    kind_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kind_->setCurrentIndex(static_cast<int>(printer_.kind));
    delete_ = new QToolButton(this);
    delete_->setObjectName(QStringLiteral("printerDelete"));
    delete_->setIcon(buttonSymbolIcon(u"trash"));
    delete_->setAutoRaise(true);
    delete_->setAccessibleName(AppStrings::journalDelete());
    delete_->setToolTip(AppStrings::journalDelete().toHtmlEscaped());
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(name_, 1);
    top->addWidget(kind_, 0, Qt::AlignVCenter);
    top->addWidget(delete_, 0, Qt::AlignVCenter);
    form_->addRow(label(AppStrings::settingsLivePrinterName()), top);

    host_ = new QLineEdit(printer_.host, this);
    host_->setObjectName(QStringLiteral("printerHost"));
    host_->setAccessibleName(AppStrings::settingsLivePrinterHost());
    host_->setPlaceholderText(AppStrings::settingsLivePrinterHostPrompt());
    form_->addRow(label(AppStrings::settingsLivePrinterHost()), host_);
    badHost_ = makeWarning(AppStrings::settingsLivePrinterBadHost());
    badHost_->setObjectName(QStringLiteral("printerBadHost"));
    // Warnings sit under their field, with no label of their own.
    form_->addRow(static_cast<QWidget*>(nullptr), badHost_);

    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("printerKey"));
    key_->setAccessibleName(AppStrings::settingsLivePrinterKey());
    key_->setEchoMode(QLineEdit::Password);
    form_->addRow(label(AppStrings::settingsLivePrinterKey()), key_);
    // In a box of its own, like the warnings, so that it wraps over the whole field's width.
    auto* progressBox = new QWidget(this);
    auto* progressRow = new QHBoxLayout(progressBox);
    progressRow->setContentsMargins(0, 0, 0, 0);
    keyProgress_ = plainLabel(QString(), progressBox);
    keyProgress_->setObjectName(QStringLiteral("printerKeyProgress"));
    keyProgress_->setWordWrap(true);
    keyProgress_->setFont(textFont(TextRole::caption, keyProgress_->font()));
    keyProgress_->setForegroundRole(QPalette::PlaceholderText);
    progressRow->addWidget(keyProgress_, 1);
    keyProgressRow_ = progressBox;
    form_->addRow(static_cast<QWidget*>(nullptr), progressBox);
    keyNotStored_ = makeWarning(AppStrings::settingsLivePrinterKeyCleartext());
    keyNotStored_->setObjectName(QStringLiteral("printerKeyNotStored"));
    keyNotStoredText_ = keyNotStored_->findChild<QLabel*>(QStringLiteral("warningText"));
    form_->addRow(static_cast<QWidget*>(nullptr), keyNotStored_);
    showKeySave(KeySave::none);

    // Only the user's own edits are reported: showing a stored connection reports nothing.
    connect(name_, &QLineEdit::textEdited, this, &PrinterRow::nameEdited);
    connect(host_, &QLineEdit::textEdited, this, &PrinterRow::hostEdited);
    connect(kind_, &QComboBox::activated, this, &PrinterRow::kindChosen);
    connect(key_, &QLineEdit::textEdited, this, [this] { keyChanged_ = true; });
    // The key store may take its time: the key is saved once, when the user is done with it.
    connect(key_, &QLineEdit::editingFinished, this, &PrinterRow::saveKey);
    connect(delete_, &QToolButton::clicked, this, [this] { emit deleteRequested(printer_.id); });
    // A key held for the session while the keyring did not answer reaches it later.
    connect(&keys_, &PrinterKeyStore::apiKeyStored, this, [this](const QUuid& connection) {
        if (connection == printer_.id && keySaveState_ == KeySave::failed)
            showKeySave(KeySave::stored);
    });

    updateBadHostWarning();
    updateKeyField();
}

QLabel* PrinterRow::label(const QString& text)
{
    // One label width for every row, so that the fields of all printers line up.
    auto* title = plainLabel(text, this);
    const QFontMetrics metrics(title->font());
    int widest = 0;
    for (const QString& each : {AppStrings::settingsLivePrinterName(), AppStrings::settingsLivePrinterHost(),
                                AppStrings::settingsLivePrinterKey()})
        widest = std::max(widest, metrics.horizontalAdvance(each));
    title->setMinimumWidth(widest);
    return title;
}

QWidget* PrinterRow::makeWarning(const QString& text)
{
    auto* warning = new QWidget(this);
    auto* row = new QHBoxLayout(warning);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* message = plainLabel(text, warning);
    message->setObjectName(QStringLiteral("warningText"));
    message->setWordWrap(true);
    message->setFont(textFont(TextRole::caption, message->font()));
    message->setForegroundRole(QPalette::PlaceholderText);
    auto* symbol = plainLabel(QString(), warning);
    const int side = QFontMetrics(message->font()).height();
    symbol->setPixmap(
        symbolPixmap(u"exclamationmark.triangle.fill", QSize(side, side), warningOrange, devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(message, 1);
    return warning;
}

void PrinterRow::setPrinter(const PrinterConnection& printer)
{
    const bool otherConnection = printer.id != printer_.id;
    printer_ = printer;
    if (otherConnection) {
        keyLoaded_ = false;
        keyChanged_ = false;
        ++keyRead_;
        ++keySave_;
        key_->clear();
        showKeySave(KeySave::none);
    }
    showText(name_, printer_.name);
    showText(host_, printer_.host);
    kind_->setCurrentIndex(static_cast<int>(printer_.kind));
    updateBadHostWarning();
    updateKeyField();
}

void PrinterRow::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    updateKeyField();
}

void PrinterRow::hideEvent(QHideEvent* event)
{
    // Closing the window or leaving the page also ends the editing of the key.
    saveKey();
    QFrame::hideEvent(event);
}

void PrinterRow::nameEdited(const QString& text)
{
    printer_.name = text;
    emit edited(printer_);
}

void PrinterRow::hostEdited(const QString& text)
{
    printer_.host = text;
    updateBadHostWarning();
    emit edited(printer_);
}

void PrinterRow::kindChosen(int index)
{
    if (index < 0 || index >= static_cast<int>(allPrinterKinds.size()))
        return;
    const PrinterConnection::Kind kind = allPrinterKinds[static_cast<std::size_t>(index)];
    if (kind == printer_.kind)
        return;
    printer_.kind = kind;
    updateKeyField();
    emit edited(printer_);
}

void PrinterRow::saveKey()
{
    if (!keyChanged_)
        return;
    keyChanged_ = false;
    // An empty text removes the stored key. A keyring that refuses or does not answer leaves the
    // key held for the session by the store, which stores it once the keyring answers; the user is
    // told where it is kept. Only the answer to the latest save is shown.
    const int save = ++keySave_;
    keyRemoval_ = key_->text().isEmpty();
    showKeySave(KeySave::saving);
    keys_.setAPIKey(key_->text(), printer_.id, [self = QPointer<PrinterRow>(this), save](bool stored) {
        if (self && self->keySave_ == save)
            self->showKeySave(stored ? KeySave::stored : KeySave::failed);
    });
}

void PrinterRow::showKeySave(KeySave state)
{
    keySaveState_ = state;
    if (state == KeySave::saving) {
        keyProgress_->setText(keyRemoval_ ? AppStrings::settingsLivePrinterKeyRemoving()
                                          : AppStrings::settingsLivePrinterKeySaving());
    } else if (state == KeySave::stored) {
        keyProgress_->setText(keyRemoval_ ? AppStrings::settingsLivePrinterKeyRemoved()
                                          : AppStrings::settingsLivePrinterKeyStored());
    } else if (state == KeySave::failed) {
        keyNotStoredText_->setText(keyRemoval_ ? AppStrings::settingsLivePrinterKeyNotRemoved()
                                               : AppStrings::settingsLivePrinterKeyCleartext());
    }
    form_->setRowVisible(keyProgressRow_, state == KeySave::saving || state == KeySave::stored);
    form_->setRowVisible(keyNotStored_, state == KeySave::failed);
}

void PrinterRow::keyRead(int read, const QString& key)
{
    // What the user typed meanwhile wins over what was stored.
    if (read != keyRead_ || keyChanged_ || keySaveState_ != KeySave::none)
        return;
    key_->setText(key);
}

void PrinterRow::updateBadHostWarning()
{
    form_->setRowVisible(badHost_, !printer_.host.isEmpty() && !printer_.baseURL());
}

void PrinterRow::updateKeyField()
{
    // Both interfaces take an optional key: PrusaLink's, and Moonraker's without trusted clients.
    form_->setRowVisible(key_, true);
    showKeySave(keySaveState_);
    if (!keyLoaded_ && isVisible()) {
        keyLoaded_ = true;
        const int read = ++keyRead_;
        keys_.readAPIKey(printer_.id, [self = QPointer<PrinterRow>(this), read](const QString& key, auto) {
            if (self)
                self->keyRead(read, key);
        });
    }
}

} // namespace stratavue
