/*
 * Assembles the layer-edit dialog and steers a save from the button to the opened copy. The form
 * and the list work on the shared view model, whose change signals lead back to refresh() and
 * fitToContents(). save() obtains a target and hands the plan to LayerEditSave; from there control
 * returns through runningChanged, then saved() or showFailure(). What is enabled and visible is
 * derived in refresh() from two facts, whether a save runs and whether the plan is empty, so no
 * other method has to keep the widgets in step.
 */
#include "Stratavue/LayerEdit/LayerEditSheet.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/SheetButtonRow.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Desktop/FileDialogs.h"
#include "Stratavue/LayerEdit/LayerEditForm.h"
#include "Stratavue/LayerEdit/LayerEditList.h"
#include "Stratavue/LayerEdit/LayerEditSave.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/LayerEdit/LayerEditViewModel.h"
#include "Stratavue/Model/AppStrings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

LayerEditSheet::LayerEditSheet(LayerEditViewModel* model, QString sourcePath, OpenDocument openDocument,
                               QWidget* parent)
    : QDialog(parent), model_(model), sourcePath_(std::move(sourcePath)), openDocument_(std::move(openDocument))
{
    // The sheet becomes the model's parent and deletes it, so the caller must not delete it or use
    // it beyond the sheet's life.
    model_->setParent(this);
    setObjectName(QStringLiteral("layerEditSheet"));
    setWindowTitle(AppStrings::layerEditTitle());
    setWindowModality(Qt::WindowModal);
    // The width is fixed, so a change in the contents or in the wrapping of a text shows in the
    // height alone.
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    QLabel* title = plainLabel(AppStrings::layerEditTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(textFont(TextRole::title, title->font()));
    layout->addWidget(title);

    QLabel* explanation = plainLabel(AppStrings::layerEditExplanation(), this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    explanation->setFont(textFont(TextRole::caption, explanation->font()));
    explanation->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(explanation);

    form_ = new LayerEditForm(*model_, this);
    layout->addWidget(form_);
    layout->addWidget(makeDivider(this));
    list_ = new LayerEditList(*model_, this);
    layout->addWidget(list_);
    layout->addWidget(makeDivider(this));

    // Shown while the copy is written.
    busyRow_ = new QWidget(this);
    auto* busy = new QHBoxLayout(busyRow_);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->addWidget(plainLabel(AppStrings::layerEditSaving(), busyRow_));
    progress_ = new QProgressBar(busyRow_);
    // An empty range makes the bar a busy indicator without a percentage, since LayerEditSave
    // reports no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    busy->addWidget(progress_, 1);
    layout->addWidget(busyRow_);

    auto* buttons = new SheetButtonRow(this);
    cancelButton_ = buttons->addCancelButton(AppStrings::cancel());
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    saveButton_ = buttons->addActionButton(AppStrings::layerEditSave());
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    layout->addWidget(buttons);

    save_ = new LayerEditSave(this);

    // Escape rejects the dialog by itself; Return presses the default button only while it
    // is enabled, that is while the plan is not empty.
    connect(cancelButton_, &QPushButton::clicked, this, &LayerEditSheet::reject);
    connect(saveButton_, &QPushButton::clicked, this, &LayerEditSheet::save);
    // Qt calls slots in the order they were connected. This connection has to stay ahead of the
    // fitHeight one for the same signal, so that the busy row is already shown or hidden when the
    // height is measured.
    connect(save_, &LayerEditSave::runningChanged, this, &LayerEditSheet::refresh);
    connect(save_, &LayerEditSave::saved, this, &LayerEditSheet::saved);
    connect(save_, &LayerEditSave::failed, this, &LayerEditSheet::showFailure);
    connect(model_, &LayerEditViewModel::insertionsChanged, this, &LayerEditSheet::refresh);
    auto fitHeight = [this] { fitToContents(); };
    connect(list_, &LayerEditList::heightChanged, this, fitHeight);
    connect(model_, &LayerEditViewModel::draftKindChanged, this, fitHeight);
    connect(save_, &LayerEditSave::runningChanged, this, fitHeight);
    // Sets the first state before any signal arrives: the busy row is hidden, and the save button
    // is disabled while the plan is empty. The height is fitted afterwards because it depends on
    // that row.
    refresh();
    fitHeight();
}

// The save goes with the sheet: its worker is stopped and joined, and the target is left as it was.
LayerEditSheet::~LayerEditSheet() = default;

bool LayerEditSheet::isSaving() const { return save_->isRunning(); }

QMessageBox* LayerEditSheet::failureAlert() const { return failureAlert_; }

void LayerEditSheet::save()
{
    // save() is public and can be called without the button, so the conditions that disable the
    // button are tested again.
    if (model_->insertions().empty() || isSaving())
        return;
    const std::optional<QString> target = askForTarget(LayerEditSave::suggestedPath(sourcePath_));
    // No answer and an empty path both count as the user backing out: nothing is written and no
    // alert appears.
    if (!target || target->isEmpty())
        return;
    // Checked before anything is started, since committing the copy to this path would replace the
    // document's own file. A link to the source is refused too.
    if (LayerEditSave::isSameFile(*target, sourcePath_)) {
        showFailure(AppStrings::layerEditSameFile());
        return;
    }
    // The plan is passed as a copy and the job as a shared pointer, so the worker does not depend
    // on the model staying alive or unchanged.
    save_->start(model_->insertions(), model_->source(), model_->sharedJob(), *target);
}

// The cancel button and Escape both end up here. During a save the first press only stops the
// writing, and a second one closes the sheet.
void LayerEditSheet::reject()
{
    if (isSaving()) {
        // A cancellation is not a failure: the sheet stays with its plan.
        save_->cancel();
        return;
    }
    QDialog::reject();
}

std::optional<QString> LayerEditSheet::askForTarget(const QString& suggestedPath)
{
    // A chooser that has been set replaces the panel completely, and its answer goes through the
    // same checks in save().
    if (chooseTarget_)
        return chooseTarget_(this, suggestedPath);
    const QFileInfo suggested(suggestedPath);
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("layerEditSavePanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(AppStrings::layerEditFileFilter(QStringLiteral("*.gcode")));
    // A name typed without an extension gets this one, so "part" is returned as "part.gcode".
    dialog.setDefaultSuffix(QStringLiteral("gcode"));
    FileDialogs::prepareSave(dialog, suggested.absolutePath(), suggested.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// Serves both the refusal of the document's own file and a failed write. open() returns at once,
// so the caller goes on while the alert is showing. failure_ keeps the last message after the
// alert has closed; isShowingFailure_ tells whether it is still on screen.
void LayerEditSheet::showFailure(const QString& message)
{
    failure_ = message;
    isShowingFailure_ = true;
    auto* alert = new QMessageBox(QMessageBox::Warning, AppStrings::layerEditFailed(), AppStrings::layerEditFailed(),
                                  QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("layerEditFailure"));
    // The alert deletes itself when closed, and failureAlert_, being a QPointer, then becomes null
    // without further care.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setInformativeText(failure_);
    alert->button(QMessageBox::Ok)->setText(AppStrings::ok());
    // The message can carry a path or a system text: never read as markup.
    for (QLabel* label : alert->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    connect(alert, &QMessageBox::finished, this, [this] { isShowingFailure_ = false; });
    failureAlert_ = alert;
    alert->open();
}

void LayerEditSheet::saved(const QString& path)
{
    accept();
    // The copy opens once the sheet is gone; a copy that cannot be opened stays written.
    OpenDocument open = openDocument_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [open, path] {
            if (open)
                open(path);
        },
        Qt::QueuedConnection);
}

// The base class handles the event first and its result is returned unchanged; fitting the height
// is an addition and does not consume the event.
bool LayerEditSheet::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // A row shown or hidden, or a text wrapped anew: the contents have settled on their new size.
    if (event->type() == QEvent::LayoutRequest)
        fitToContents();
    return handled;
}

void LayerEditSheet::fitToContents() { fitHeightToContents(*this, sheetWidth); }

// Locking the form and the list during a save keeps the visible plan equal to the one being
// written. The cancel button is left enabled, since it is the way to stop the save.
void LayerEditSheet::refresh()
{
    const bool saving = isSaving();
    saveButton_->setEnabled(!saving && !model_->insertions().empty());
    form_->setEnabled(!saving);
    list_->setEnabled(!saving);
    busyRow_->setVisible(saving);
}

} // namespace stratavue
