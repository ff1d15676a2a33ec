/*
 * Builds a window-modal export dialog and keeps it in step with a view model. The model's signals
 * lead to two refresh functions: showStage recomputes what is visible and ends in showEstimate,
 * which on its own answers changes of settings or measured cost. The export button runs
 * exportPrint, which asks for a path through a replaceable callback and hands the player's job,
 * studio, bed size and that path to the model. The player is held weakly and looked at again after
 * the callback, since a dialog's event loop may have run in between.
 */
#include "Stratavue/Export/ExportSheet.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Components/SheetButtonRow.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Desktop/FileDialogs.h"
#include "Stratavue/Export/CardOptionsForm.h"
#include "Stratavue/Export/ExportOptionsForm.h"
#include "Stratavue/Export/ExportProgressPanel.h"
#include "Stratavue/Export/ExportStrings.h"
#include "Stratavue/Export/ExportViewModel.h"
#include "Stratavue/Export/PrintCardContent.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Player/PlayerController.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

namespace {

const QColor warningOrange(255, 149, 0);

// Blocks in a nested event loop until the dialog closes, so a caller must not assume that other
// objects have survived the call. A cancelled dialog and an empty selection both give none.
std::optional<std::filesystem::path> askForDestination(QWidget* parent, const QString& folder,
                                                       const QString& suggestedName, const QString& mimeType)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("exportSavePanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as a new export needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Named from the text table, as every other filter: the MIME database's names are the
    // desktop's ("image GIF").
    dialog.setNameFilter(FileDialogs::nameFilter(QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix()));
    FileDialogs::prepareSave(dialog, folder, suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

QLabel* captionLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text keeps characters such as < in a translated text or a file size from being read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextRole::caption, label->font()));
    // A palette role rather than a fixed colour, so the label follows a change of palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The view model gets the job for its default settings and, when repository is null, makes its
// own. build() has to come before the first showStage(), which uses the widgets unchecked.
ExportSheet::ExportSheet(PlayerController& controller, std::unique_ptr<ExportRepository> repository, QWidget* parent)
    : QDialog(parent), controller_(&controller),
      model_(std::make_unique<ExportViewModel>(controller.job(), std::move(repository))),
      // The save dialog opens in the document's folder.
      chooseDestination_([this](QWidget* dialogParent, const QString& suggestedName, const QString& mimeType) {
          // Evaluated when the dialog is asked for, not here: the controller may be gone by then,
          // and the folder is then empty.
          const QString folder =
              controller_ ? QString::fromStdString(controller_->job().source.parent_path().string()) : QString();
          return askForDestination(dialogParent, folder, suggestedName, mimeType);
      })
{
    setObjectName(QStringLiteral("exportSheet"));
    setWindowTitle(AppStrings::exportTitle());
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    build();
    // The stage is derived from the exporting flag, the progress and the failure together, so a
    // change of any of them has to refresh the whole sheet.
    connect(model_.get(), &ExportViewModel::isExportingChanged, this, &ExportSheet::showStage);
    connect(model_.get(), &ExportViewModel::progressChanged, this, &ExportSheet::showStage);
    connect(model_.get(), &ExportViewModel::failureChanged, this, &ExportSheet::showStage);
    connect(model_.get(), &ExportViewModel::modeChanged, this, &ExportSheet::showStage);
    connect(model_.get(), &ExportViewModel::settingsChanged, this, &ExportSheet::showEstimate);
    connect(model_.get(), &ExportViewModel::estimateChanged, this, &ExportSheet::showEstimate);
    // No signal has been emitted yet, so the initial state is put on screen by hand.
    showStage();
    // The estimate is measured on this machine, away from the GUI thread, as soon as the options rest.
    model_->measureCosts(controller.sharedJob(), controller.studio(), controller.printer().bed,
                         overlayCaption(controller.printDuration()));
}

// Defined here, where ExportViewModel is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
ExportSheet::~ExportSheet() = default;

void ExportSheet::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    title_ = new QLabel(AppStrings::exportTitle(), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textFont(TextRole::title, title_->font()));
    layout->addWidget(title_);

    progressPanel_ = new ExportProgressPanel(*model_, this);
    layout->addWidget(progressPanel_);

    modePicker_ = new SegmentedControl(this);
    modePicker_->setAccessibleName(AppStrings::exportTitle());
    // The order matters: the chosen index is looked up in ExportViewModel::allModes, and showStage
    // selects 0 for video and 1 for card.
    modePicker_->setSegments({{AppStrings::exportModeVideo(), {}, {}}, {AppStrings::exportModeCard(), {}, {}}});
    connect(modePicker_, &SegmentedControl::chosen, this,
            [this](int index) { model_->setMode(ExportViewModel::allModes.at(static_cast<std::size_t>(index))); });
    layout->addWidget(modePicker_, 0, Qt::AlignLeft);

    options_ = new QStackedWidget(this);
    optionsForm_ = new ExportOptionsForm(*model_, options_);
    cardForm_ = new CardOptionsForm(*model_, options_);
    options_->addWidget(optionsForm_);
    options_->addWidget(cardForm_);
    layout->addWidget(options_);

    layout->addWidget(makeDivider(this));

    auto* footer = new QHBoxLayout;
    footer->addWidget(buildEstimate(), 1);
    footer->addStretch(0); // pushes the buttons right when the estimate is hidden
    auto* buttons = new SheetButtonRow(this);
    done_ = buttons->addActionButton(AppStrings::done());
    cancel_ = buttons->addCancelButton(AppStrings::cancel());
    export_ = buttons->addActionButton(AppStrings::exportAction());
    footer->addWidget(buttons);
    layout->addLayout(footer);

    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    // Goes through the sheet's own reject, which stops a running export first; Done uses accept
    // and is shown only once an export has finished.
    connect(cancel_, &QPushButton::clicked, this, &ExportSheet::reject);
    connect(export_, &QPushButton::clicked, this, &ExportSheet::exportPrint);
}

// Text and GIF notice share one container, so showStage hides both at once while showEstimate
// switches the notice by itself.
QWidget* ExportSheet::buildEstimate()
{
    estimateBlock_ = new QWidget(this);
    auto* block = new QVBoxLayout(estimateBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(2);
    estimate_ = captionLabel(estimateBlock_);
    estimate_->setObjectName(QStringLiteral("exportEstimate"));
    block->addWidget(estimate_);

    gifNotice_ = new QWidget(estimateBlock_);
    auto* notice = new QHBoxLayout(gifNotice_);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(4);
    auto* icon = new QLabel(gifNotice_);
    icon->setPixmap(symbolPixmap(u"exclamationmark.triangle.fill", {12, 12}, warningOrange, devicePixelRatioF()));
    QLabel* text = captionLabel(gifNotice_);
    text->setText(AppStrings::exportGifNotice());
    text->setWordWrap(true);
    notice->addWidget(icon, 0, Qt::AlignTop);
    notice->addWidget(text, 1);
    block->addWidget(gifNotice_);
    return estimateBlock_;
}

// A failed export may be tried again, so failed counts as well as form. The button's visibility
// and the guard in exportPrint both rest on this.
bool ExportSheet::canStart() const
{
    const auto kind = model_->stage().kind;
    return kind == ExportViewModel::Stage::Kind::form || kind == ExportViewModel::Stage::Kind::failed;
}

// Sets every visibility from the model's present state and keeps none of its own, so the several
// signals of one start may arrive in any order and the last call still leaves the right picture.
void ExportSheet::showStage()
{
    using Kind = ExportViewModel::Stage::Kind;
    const Kind kind = model_->stage().kind;
    const bool showsOptions = kind == Kind::form || kind == Kind::failed;
    // After a failure the panel is shown together with the options, so the settings can be changed
    // before another try.
    progressPanel_->setVisible(kind != Kind::form);
    modePicker_->setVisible(showsOptions);
    options_->setVisible(showsOptions);
    const bool video = model_->mode() == ExportViewModel::Mode::video;
    modePicker_->setSelected(video ? 0 : 1);
    // The stack takes the height of the page shown, not of the tallest one.
    QWidget* shownPage = video ? static_cast<QWidget*>(optionsForm_) : cardForm_;
    QWidget* hiddenPage = video ? static_cast<QWidget*>(cardForm_) : optionsForm_;
    // A stacked layout leaves the size hint of an Ignored page out of its own. Both policies are
    // set each time because the pages swap roles with the mode.
    shownPage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    hiddenPage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    options_->setCurrentWidget(shownPage);

    done_->setVisible(kind == Kind::finished);
    cancel_->setVisible(kind != Kind::finished);
    export_->setVisible(canStart());
    estimateBlock_->setVisible(canStart() && video);
    showEstimate();
    // Last, because the height depends on the visibilities and on the estimate text set just
    // before.
    adjustSize();
}

void ExportSheet::showEstimate()
{
    const ExportSettings& settings = model_->settings();
    // SI units count in thousands, with one decimal: 12,345,678 bytes read 12.3 MB in an English
    // locale.
    const QString size = QLocale().formattedDataSize(settings.estimatedByteCount(), 1, QLocale::DataSizeSIFormat);
    // The formula alone reads a fraction of what a real render takes here: until this machine is
    // measured, say that it is being measured.
    const QString renderTime = model_->isMeasuringEstimate() ? AppStrings::exportRenderMeasuring()
                                                             : renderTimeText(model_->estimatedRenderTime());
    estimate_->setText(AppStrings::exportEstimate(size, renderTime));
    gifNotice_->setVisible(settings.format == ExportFormat::gif);
}

// Only the last extension is dropped, and a leading dot does not start one: "plate" gives
// "plate.mp4", ".gcode" gives ".gcode.mp4".
QString ExportSheet::suggestedFileName(const std::filesystem::path& source, const QString& extension)
{
    return QString::fromStdString(source.filename().stem().string()) + u'.' + extension;
}

QString ExportSheet::renderTimeText(Seconds estimate)
{
    // A default export takes seconds: in minutes it would read "moins d’une minute". The nearest
    // second, as the nearest minute beyond.
    const double seconds = estimate.count() > 0.0 ? estimate.count() : 0.0;
    // Capped at 60 before rounding, so even an infinite estimate stays within llround's range; a
    // negative or NaN one has already become 0. An estimate of 11.4 gives 11.
    const std::int64_t rounded = std::llround(std::min(seconds, 60.0));
    if (rounded < 60)
        return AppStrings::durationSeconds(rounded);
    // 59.5 rounds to 60 and lands here; raising it to 60 keeps the duration text from being given
    // less than a minute.
    return formattedDuration(Seconds(std::max(seconds, 60.0)));
}

// layerIndex counts from 0 and the text from 1: index 11 of 150 layers reads 12/150.
QString ExportSheet::overlayText(std::int64_t layerIndex, std::int64_t layerCount, Seconds elapsed)
{
    return AppStrings::overlayLayerAndTime(layerIndex + 1, layerCount, formattedDuration(elapsed));
}

TimelapseExporter::Caption ExportSheet::overlayCaption(const PrintDuration& duration)
{
    // Captures the duration by value, so the caption refers to neither the sheet nor the player
    // and can outlive both.
    return [duration](std::int64_t layerIndex, std::int64_t layerCount, Seconds elapsed) {
        if (const std::optional<Seconds> shown = duration.shown(elapsed))
            return overlayText(layerIndex, layerCount, *shown);
        return AppStrings::overlayLayer(layerIndex + 1, layerCount);
    };
}

void ExportSheet::exportPrint()
{
    // The method is public, so the stage is tested here too and not only through the button's
    // visibility.
    if (!controller_ || !canStart())
        return;
    const bool card = model_->mode() == ExportViewModel::Mode::card;
    const ExportFormat format = model_->settings().format;
    const QString extension = card ? QStringLiteral("png") : QString::fromLatin1(fileExtension(format));
    const QString mimeType = card ? QStringLiteral("image/png") : QString::fromLatin1(contentType(format));
    const auto destination =
        chooseDestination_(this, suggestedFileName(controller_->job().source, extension), mimeType);
    // None means the user cancelled. The controller is tested again because it may have been
    // destroyed while the dialog was open.
    if (!destination || !controller_)
        return;
    PlayerController& controller = *controller_;
    // Video settings and card size are not passed: the model uses its own.
    if (card)
        model_->startCard(makePrintCard(controller), controller.sharedJob(), controller.studio(),
                          controller.printer().bed, *destination);
    else
        model_->startVideo(controller.sharedJob(), controller.studio(), controller.printer().bed, *destination,
                           overlayCaption(controller.printDuration()));
}

void ExportSheet::reject()
{
    // QDialog::reject hides the dialog without destroying it, so the export has to be stopped
    // explicitly rather than left to the model's destructor.
    model_->cancel();
    QDialog::reject();
}

} // namespace stratavue
