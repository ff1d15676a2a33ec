/*
 * Ties the form's controls to a LayerEditViewModel in both directions. Input goes to the model's
 * setters, and the model's change signals lead back to methods that write the controls, so the
 * draft lives in the model alone. Writing a control doesn't echo back as input, because
 * textEdited, idClicked and activated are emitted for user actions and not for setText(),
 * setChecked() or setCurrentIndex(). The constructor finishes by reading the model's state once,
 * since the signals report later changes only.
 */
#include "Stratavue/LayerEdit/LayerEditForm.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/LayerEdit/LayerStepper.h"
#include "Stratavue/Model/AppStrings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

namespace {

constexpr int layerFieldWidth = 64;

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setFont(textFont(TextRole::caption, label->font()));
    // A palette role instead of a fixed colour lets the dimmed text follow a palette change.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The form keeps a reference to the model without owning it, so the model must outlive the form.
LayerEditForm::LayerEditForm(LayerEditViewModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    form_ = new QFormLayout(this);
    form_->setContentsMargins(0, 0, 0, 0);
    form_->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    // Layer: field, stepper and the layer count.
    auto* layerRow = new QHBoxLayout;
    layerRow->setSpacing(6);
    layerField_ = new QLineEdit(this);
    layerField_->setObjectName(QStringLiteral("layerField"));
    layerField_->setFixedWidth(layerFieldWidth);
    layerField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layerField_->setAccessibleName(AppStrings::layerEditLayer());
    stepper_ = new LayerStepper(this);
    // The upper bound is raised to 2 if needed, so the range can't turn around: 120 layers give 2
    // to 120, while a single layer gives 2 to 2 instead of 2 to 1. The count is read once, so the
    // form relies on it staying the same.
    stepper_->setRange(2, std::max<std::int64_t>(model_.layerCount(), 2));
    stepper_->setAccessibleName(AppStrings::layerEditLayer());
    countLabel_ = plainLabel(QStringLiteral("/ ") + QString::number(model_.layerCount()), this);
    countLabel_->setObjectName(QStringLiteral("layerCount"));
    countLabel_->setForegroundRole(QPalette::PlaceholderText);
    layerRow->addWidget(layerField_, 0, Qt::AlignVCenter);
    layerRow->addWidget(stepper_, 0, Qt::AlignVCenter);
    layerRow->addWidget(countLabel_, 0, Qt::AlignVCenter);
    layerRow->addStretch();
    form_->addRow(plainLabel(AppStrings::layerEditLayer(), this), layerRow);

    // Kind: one radio button per kind, in their order.
    auto* kindRow = new QHBoxLayout;
    kinds_ = new QButtonGroup(this);
    for (LayerEditViewModel::Kind kind : LayerEditViewModel::allKinds) {
        const QString title = kind == LayerEditViewModel::Kind::pause ? AppStrings::layerEditKindPause()
                                                                      : AppStrings::layerEditKindFilamentChange();
        auto* button = new QRadioButton(title, this);
        // The enum value serves as the button's id, and the click handler, kindButton() and
        // refreshKind() all use the same cast. No kind may have the value -1, which tells
        // QButtonGroup to pick an id itself.
        kinds_->addButton(button, static_cast<int>(kind));
        kindRow->addWidget(button);
    }
    kindRow->addStretch();
    form_->addRow(plainLabel(AppStrings::layerEditKind(), this), kindRow);

    // Pause command, with its hint under it; shown only for a pause.
    pauseCommandRow_ = new QWidget(this);
    // The picker and its hint share one widget, so that refreshKind() can show or hide them as a
    // single form row.
    auto* pauseColumn = new QVBoxLayout(pauseCommandRow_);
    pauseColumn->setContentsMargins(0, 0, 0, 0);
    pauseColumn->setSpacing(4);
    pauseCommandPicker_ = new QComboBox(pauseCommandRow_);
    pauseCommandPicker_->setObjectName(QStringLiteral("pauseCommand"));
    // Each command is stored as item data and looked up through it, so the code doesn't depend on
    // the position of the items.
    for (PauseCommand command : allPauseCommands)
        pauseCommandPicker_->addItem(pauseCommandLabel(command), static_cast<int>(command));
    pauseColumn->addWidget(pauseCommandPicker_, 0, Qt::AlignLeft);
    QLabel* hint = captionLabel(AppStrings::layerEditPauseCommandHint(), pauseCommandRow_);
    hint->setWordWrap(true);
    pauseColumn->addWidget(hint);
    form_->addRow(plainLabel(AppStrings::layerEditPauseCommand(), this), pauseCommandRow_);

    // Add: the note of a planned layer, then the button at the trailing edge.
    auto* addRow = new QHBoxLayout;
    takenNote_ = captionLabel(AppStrings::layerEditTaken(), this);
    takenNote_->setObjectName(QStringLiteral("takenNote"));
    addButton_ = new QPushButton(AppStrings::layerEditAdd(), this);
    addButton_->setObjectName(QStringLiteral("addButton"));
    // In a dialog, an auto-default button can be pressed by Return, so finishing a layer number
    // with that key could also add the insertion.
    addButton_->setAutoDefault(false);
    addRow->addWidget(takenNote_);
    addRow->addStretch();
    addRow->addWidget(addButton_);
    form_->addRow(addRow);

    connect(layerField_, &QLineEdit::textEdited, this, &LayerEditForm::layerTextEdited);
    // On Return or loss of focus the field goes back to the model's value. Text that can't be
    // read, such as "12x", is replaced by the current draft layer, and a plain 1234 gets its group
    // separator where the locale uses one.
    connect(layerField_, &QLineEdit::editingFinished, this, &LayerEditForm::showDraftLayer);
    connect(stepper_, &LayerStepper::valueStepped, &model_, &LayerEditViewModel::setDraftLayer);
    connect(kinds_, &QButtonGroup::idClicked, this,
            [this](int id) { model_.setDraftKind(static_cast<LayerEditViewModel::Kind>(id)); });
    connect(pauseCommandPicker_, &QComboBox::activated, this, [this](int index) {
        model_.setPauseCommand(static_cast<PauseCommand>(pauseCommandPicker_->itemData(index).toInt()));
    });
    connect(addButton_, &QPushButton::clicked, &model_, &LayerEditViewModel::add);

    connect(&model_, &LayerEditViewModel::draftLayerChanged, this, &LayerEditForm::draftLayerChanged);
    connect(&model_, &LayerEditViewModel::draftKindChanged, this, &LayerEditForm::refreshKind);
    connect(&model_, &LayerEditViewModel::pauseCommandChanged, this, [this] {
        pauseCommandPicker_->setCurrentIndex(pauseCommandPicker_->findData(static_cast<int>(model_.pauseCommand())));
    });
    connect(&model_, &LayerEditViewModel::insertionsChanged, this, &LayerEditForm::refreshAvailability);

    pauseCommandPicker_->setCurrentIndex(pauseCommandPicker_->findData(static_cast<int>(model_.pauseCommand())));
    showDraftLayer();
    stepper_->setValue(model_.draftLayer());
    refreshKind();
    refreshAvailability();
}

QString LayerEditForm::pauseCommandLabel(PauseCommand command)
{
    switch (command) {
    case PauseCommand::marlin:
        return QStringLiteral("Marlin — M0");
    case PauseCommand::prusa:
        return QStringLiteral("Prusa — M601");
    case PauseCommand::klipper:
        return QStringLiteral("Klipper — PAUSE");
    case PauseCommand::bambu:
        return QStringLiteral("Bambu Lab — M400 U1");
    }
    // Reached for a value that matches no case. The switch has no default, so a compiler can warn
    // when an enumerator is left without a label.
    return QStringLiteral("Marlin — M0");
}

QRadioButton* LayerEditForm::kindButton(LayerEditViewModel::Kind kind) const
{
    // Null for a kind without a button: the group returns null for an unknown id, and qobject_cast
    // passes null through.
    return qobject_cast<QRadioButton*>(kinds_->button(static_cast<int>(kind)));
}

bool LayerEditForm::showsPauseCommand() const { return form_->isRowVisible(pauseCommandRow_); }

void LayerEditForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The field's text was formatted with the old locale and would be read with the new one.
    // Writing it again turns "1,234" into "1.234" on a change from US English to German, for
    // example.
    if (event->type() == QEvent::LocaleChange)
        showDraftLayer();
}

void LayerEditForm::layerTextEdited(const QString& text)
{
    bool ok = false;
    // Read with the same locale that showDraftLayer() writes with, so a grouped "1,234" from the
    // form itself comes back as 1234 in US English. The range isn't checked here: a readable
    // number is passed to the model as typed.
    const qlonglong value = locale().toLongLong(text.trimmed(), &ok);
    if (ok)
        model_.setDraftLayer(value);
}

void LayerEditForm::showDraftLayer()
{
    const QString shown = locale().toString(static_cast<qlonglong>(model_.draftLayer()));
    // Setting equal text would still move the cursor to the end and clear the selection and undo
    // history.
    if (layerField_->text() != shown)
        layerField_->setText(shown);
}

void LayerEditForm::draftLayerChanged()
{
    // While the user types, the field keeps their text when it already reads as the value.
    bool ok = false;
    const qlonglong typed = locale().toLongLong(layerField_->text().trimmed(), &ok);
    // Typing 1234 in US English makes the draft 1234; the text already reads as that, so the comma
    // waits until editing finishes. If the stepper then moves the draft to 1235, the text no
    // longer matches and is rewritten at once.
    if (!ok || typed != model_.draftLayer())
        showDraftLayer();
    stepper_->setValue(model_.draftLayer());
    // Whether a layer is already planned depends on the draft, so the note and the button must
    // follow each change of it.
    refreshAvailability();
}

void LayerEditForm::refreshKind()
{
    if (QAbstractButton* button = kinds_->button(static_cast<int>(model_.draftKind())))
        button->setChecked(true);
    // Hiding the row through the layout takes its label away too; hiding just the field widget
    // would leave the label standing.
    form_->setRowVisible(pauseCommandRow_, model_.draftKind() == LayerEditViewModel::Kind::pause);
}

// Also runs when the insertions change, because adding or removing one can make the unchanged
// draft layer taken or free.
void LayerEditForm::refreshAvailability()
{
    takenNote_->setVisible(model_.isDraftLayerTaken());
    addButton_->setEnabled(model_.canAdd());
}

} // namespace stratavue
