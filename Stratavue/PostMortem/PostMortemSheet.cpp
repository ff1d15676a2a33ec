/*
 * Asks at what height a print failed, shows the diagnosis for it and logs the failure in the
 * journal. height_ is the value all else follows: the slider, the text field and setHeight()
 * change it, then refresh() diagnoses again and swaps the DiagnosisView if the result differs.
 * Changes to the risks lead to the same refresh, gathered into one. Logging needs the player's
 * deposit table and, if that is not there yet, waits for it and then runs again.
 */
#include "Stratavue/PostMortem/PostMortemSheet.h"

#include "GcodeCore/PrintJob.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/SheetButtonRow.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/PrintSummaryTexts.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/PostMortem/DiagnosisView.h"
#include "Stratavue/PostMortem/PostMortemStrings.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

// The typed text as a number of the current locale, or of the C locale ("12.5" in French too).
std::optional<double> parsedHeight(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The user's locale is asked first; the C locale is a fallback for text it refuses.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    // The parser accepts words such as "inf" and "nan" as numbers, so a successful parse does not
    // yet mean a usable height.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

PostMortemSheet::PostMortemSheet(PlayerController& controller, AnalysisViewModel& analysis, PrintJournal& journal,
                                 SelectRisk onSelectRisk, QWidget* parent)
    : QDialog(parent), controller_(&controller), analysis_(&analysis), journal_(&journal),
      onSelectRisk_(std::move(onSelectRisk)), height_(startingHeight(controller.job()))
{
    setObjectName(QStringLiteral("postMortemSheet"));
    setWindowTitle(AppStrings::postMortemTitle());
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    QLabel* title = plainLabel(AppStrings::postMortemTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(textFont(TextRole::title, title->font()));
    layout->addWidget(title);

    QLabel* prompt = plainLabel(AppStrings::postMortemPrompt(), this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);
    prompt->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(prompt);

    buildHeightRow(layout);

    // An empty slot that keeps the place between the height row and the note. refresh() puts each
    // new DiagnosisView here, so replacing it does not change the order of the sheet.
    diagnosisSlot_ = new QVBoxLayout;
    diagnosisSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(diagnosisSlot_);

    noteField_ = new QPlainTextEdit(this);
    noteField_->setObjectName(QStringLiteral("noteField"));
    noteField_->setPlaceholderText(AppStrings::postMortemNote());
    // Tab moves on to the next control instead of being typed into the note.
    noteField_->setTabChangesFocus(true);
    // Room for three lines; longer notes scroll.
    const int lines = 3;
    const QMargins margins = noteField_->contentsMargins();
    // With a line spacing of 16 and a document margin of 4 this is 48 + 8, plus the widget's own
    // margins.
    noteField_->setFixedHeight(QFontMetrics(noteField_->font()).lineSpacing() * lines +
                               int(noteField_->document()->documentMargin() * 2) + margins.top() + margins.bottom());
    layout->addWidget(noteField_);

    depositsFailure_ = plainLabel(AppStrings::postMortemDepositsFailed(), this);
    depositsFailure_->setObjectName(QStringLiteral("depositsFailure"));
    depositsFailure_->setWordWrap(true);
    // The table may have failed before the sheet was opened, in which case the signal connected
    // below has already passed.
    depositsFailure_->setVisible(depositsFailed());
    layout->addWidget(depositsFailure_);

    auto* buttons = new SheetButtonRow(this);
    cancelButton_ = buttons->addCancelButton(AppStrings::cancel());
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    logButton_ = buttons->addActionButton(AppStrings::postMortemLog());
    logButton_->setObjectName(QStringLiteral("logButton"));
    layout->addWidget(buttons);

    // Escape rejects the dialog by itself; Return presses the log button only while it is enabled.
    connect(cancelButton_, &QPushButton::clicked, this, &PostMortemSheet::reject);
    connect(logButton_, &QPushButton::clicked, this, &PostMortemSheet::logFailure);
    connect(analysis_, &AnalysisViewModel::risksChanged, this, &PostMortemSheet::scheduleRefresh);
    // The grams of a logged failure come from the player's table: without it, nothing is logged.
    connect(&controller.playback(), &PlaybackViewModel::depositsFailed, this, [this] {
        // The wait for the table ends here without a log entry; the message appears and refresh()
        // settles the log button anew.
        logPending_ = false;
        depositsFailure_->show();
        refresh();
    });

    // Both calls come last because they touch the slider, the field, the diagnosis slot and the
    // log button, which must all exist by now.
    showHeight();
    refresh();
}

void PostMortemSheet::buildHeightRow(QVBoxLayout* layout)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("heightRow"));
    row->setAccessibleName(AppStrings::postMortemHeightLabel());
    auto* heightRow = new QHBoxLayout(row);
    heightRow->setContentsMargins(0, 0, 0, 0);
    heightRow->setSpacing(10);

    slider_ = new QSlider(Qt::Horizontal, row);
    slider_->setObjectName(QStringLiteral("heightSlider"));
    slider_->setAccessibleName(AppStrings::postMortemHeightLabel());
    // The slider holds whole numbers, so a height is kept as millimetres times sliderSteps, and a
    // page step moves it by 1 mm.
    slider_->setRange(0, int(std::lround(sliderMaximum(job()) * sliderSteps)));
    slider_->setSingleStep(sliderSteps / 10);
    slider_->setPageStep(sliderSteps);
    heightRow->addWidget(slider_, 1, Qt::AlignVCenter);

    heightField_ = new QLineEdit(row);
    heightField_->setObjectName(QStringLiteral("heightField"));
    heightField_->setAccessibleName(AppStrings::postMortemHeightLabel());
    heightField_->setFixedWidth(64);
    heightField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heightRow->addWidget(heightField_, 0, Qt::AlignVCenter);

    QLabel* unit = plainLabel(QStringLiteral("mm"), row);
    unit->setForegroundRole(QPalette::PlaceholderText);
    heightRow->addWidget(unit, 0, Qt::AlignVCenter);
    layout->addWidget(row);

    connect(slider_, &QSlider::valueChanged, this, &PostMortemSheet::sliderMoved);
    // editingFinished comes on Return or when the field loses focus, so a half-typed number is not
    // diagnosed.
    connect(heightField_, &QLineEdit::editingFinished, this, &PostMortemSheet::heightTyped);
}

const PrintJob& PostMortemSheet::job() const { return controller_->job(); }

bool PostMortemSheet::depositsFailed() const { return controller_ && controller_->playback().depositTableFailed(); }

// Starts halfway up the last layer's z, rounded to the tenth that the field can show.
double PostMortemSheet::startingHeight(const PrintJob& job)
{
    if (job.layers.empty())
        return 0;
    // std::round takes halves away from zero: 20.1 mm starts at 10.1, not 10.0.
    return std::round(job.layers.back().z * 0.5 * 10) / 10;
}

double PostMortemSheet::sliderMaximum(const PrintJob& job)
{
    const double top = job.layers.empty() ? 0.0 : job.layers.back().z;
    // The floor of 0.1 mm leaves the slider some travel for a job that has no layers or a top at
    // 0.
    return std::max(0.1, top);
}

QString PostMortemSheet::heightText(double height) { return decimalText(height, 1); }

JournalEntry PostMortemSheet::failureEntry(const PrintJob& job, const PostMortem::Diagnosis& diagnosis, double height,
                                           const QString& printerName, const QString& note, double grams)
{
    const int layer = diagnosis.layerIndex;
    JournalEntry entry;
    entry.schemaVersion = 1;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime::currentDateTimeUtc();
    entry.fileName = QString::fromStdString(job.source.filename().string());
    entry.printerName = printerName;
    entry.material = job.filament.material == FilamentInfo::Material::unknown
                         ? QStringLiteral("?")
                         : QString::fromLatin1(toString(job.filament.material));
    entry.grams = grams;
    // The duration runs to the end of the failed layer: a layer that starts at 600 s and takes
    // 45.7 s gives 645.7, stored as 645. An index outside the job's layers gives 0.
    const Seconds layerEnd = layer >= 0 && std::size_t(layer) < job.layers.size()
                                 ? job.layers[std::size_t(layer)].startTime + job.duration(layer)
                                 : Seconds{0.0};
    entry.durationSeconds = std::trunc(layerEnd.count());
    entry.outcome = JournalEntry::Outcome::failure;
    entry.failureHeight = height;
    // For adhesion and unknown verdicts causeKind is left as the entry was created.
    if (diagnosis.verdict.kind == PostMortem::Verdict::Kind::probableCause && diagnosis.verdict.cause)
        entry.causeKind = QString::fromLatin1(toString(diagnosis.verdict.cause->kind));
    entry.note = note;
    return entry;
}

void PostMortemSheet::setHeight(double height)
{
    // NaN or infinity is dropped, and the controls are set back to the height in force.
    if (!std::isfinite(height)) {
        showHeight();
        return;
    }
    // The height is not clamped: a value above the print is kept and shown in the field, while the
    // slider rests at its end.
    height_ = height;
    showHeight();
    refresh();
}

QString PostMortemSheet::note() const { return noteField_->toPlainText(); }

void PostMortemSheet::setNote(const QString& note) { noteField_->setPlainText(note); }

std::optional<PostMortem::Diagnosis> PostMortemSheet::diagnosis() const
{
    if (!controller_ || !analysis_)
        return std::nullopt;
    // Computed afresh on each call, so seeLayer() and logFailure() act on the present height and
    // risks, not on the last diagnosis shown.
    return PostMortem::diagnose(job(), analysis_->risks(), height_);
}

void PostMortemSheet::heightTyped()
{
    // Leaving the field without typing keeps the height, which the field shows rounded.
    if (!heightField_->isModified())
        return;
    const std::optional<double> typed = parsedHeight(heightField_->text());
    if (!typed) {
        showHeight(); // an unreadable text gives way to the height as it was
        return;
    }
    // An equal number needs no new diagnosis but may need tidying: with a height of 12.5, a typed
    // "12.50" becomes "12.5" again.
    if (*typed != height_)
        setHeight(*typed);
    else
        showHeight();
}

void PostMortemSheet::sliderMoved(int position)
{
    // The slider is already in place, so the field alone is rewritten. The conversion to double
    // keeps the fractions of a millimetre.
    height_ = double(position) / sliderSteps;
    const QSignalBlocker blocker(heightField_);
    heightField_->setText(heightText(height_));
    refresh();
}

void PostMortemSheet::showHeight()
{
    {
        // Unblocked, valueChanged would run sliderMoved() and overwrite height_ with the slider's
        // clamped, rounded value: 500 typed for a 200 mm print would turn into 200.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(int(std::lround(std::clamp(height_, 0.0, sliderMaximum(job())) * sliderSteps)));
    }
    const QSignalBlocker blocker(heightField_);
    // setText() also clears the field's modified flag, which heightTyped() reads to tell typing
    // from a mere change of focus.
    heightField_->setText(heightText(height_));
}

void PostMortemSheet::scheduleRefresh()
{
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    // Runs once control is back in the event loop, so a burst of risk changes costs one diagnosis.
    // The flag is cleared first, so a change during the refresh can schedule another. With the
    // sheet as context, the call is dropped if the sheet is destroyed.
    QTimer::singleShot(0, this, [this] {
        refreshScheduled_ = false;
        refresh();
    });
}

void PostMortemSheet::refresh()
{
    std::optional<PostMortem::Diagnosis> current = diagnosis();
    // Set before the early return below, because a pending log or a failed table can change the
    // button while the diagnosis stays the same.
    logButton_->setEnabled(current.has_value() && !logPending_ && !depositsFailed());
    // An equal diagnosis keeps its view, so a button in it does not lose the keyboard focus.
    if (current == shown_ && (diagnosisView_ != nullptr) == current.has_value())
        return;
    shown_ = std::move(current);
    if (diagnosisView_) {
        // Deletion waits for the event loop, since a signal from this view may still be on the
        // call stack. Hiding it takes it out of the layout at once.
        diagnosisView_->hide();
        diagnosisView_->deleteLater();
        diagnosisView_ = nullptr;
    }
    if (shown_) {
        diagnosisView_ = new DiagnosisView(*shown_, this);
        connect(diagnosisView_, &DiagnosisView::seeLayerRequested, this, &PostMortemSheet::seeLayer);
        connect(diagnosisView_, &DiagnosisView::riskChosen, this, &PostMortemSheet::selectRisk);
        diagnosisSlot_->addWidget(diagnosisView_);
    }
    fitToContents();
}

void PostMortemSheet::seeLayer()
{
    const std::optional<PostMortem::Diagnosis> current = diagnosis();
    if (current && controller_) {
        // The seek comes first, so that applyPlayback() works from the new position. The sheet
        // closes even if there is no diagnosis.
        controller_->playback().seek(current->layerIndex);
        controller_->applyPlayback();
    }
    accept();
}

void PostMortemSheet::selectRisk(const Risk& risk)
{
    // The sheet goes first (it is deleted later), then the document moves to the risk.
    const Risk chosen = risk;
    // Local copies of the risk and the callback stay valid whatever accept() sets off, as neither
    // the sheet nor its view is touched afterwards.
    const SelectRisk select = onSelectRisk_;
    accept();
    if (select)
        select(chosen);
}

void PostMortemSheet::logFailure()
{
    // May run twice for one click. The first call finds no table, marks the log as pending and
    // returns; depositsReady clears the mark and calls again, and that call appends the entry.
    // Height and note are read in the second call, so edits made during the wait are logged.
    const std::optional<PostMortem::Diagnosis> current = diagnosis();
    if (!current || !controller_ || !journal_ || depositsFailed())
        return;
    PlaybackViewModel& playback = controller_->playback();
    if (!playback.hasDepositTable()) {
        // The grams come from the player's table, summed on a worker: log once it is there.
        if (!logPending_) {
            // Guards against a second connection, which would log the same failure twice.
            logPending_ = true;
            connect(
                &playback, &PlaybackViewModel::depositsReady, this,
                [this] {
                    logPending_ = false;
                    logFailure();
                },
                Qt::SingleShotConnection);
            // Disables the log button for the length of the wait.
            refresh();
        }
        return;
    }
    const PrintJob& printed = job();
    const auto& cumulative = playback.depositedCumulative();
    const std::size_t layer = std::size_t(current->layerIndex);
    // The table is cumulative, so the failed layer's value covers the layers up to it. An index
    // past the end gives 0 grams, as does a negative one, which the cast turns into a huge number.
    const double grams = layer < cumulative.size() ? printed.filament.mass(cumulative[layer]) : 0.0;
    journal_->append(failureEntry(printed, *current, height_, controller_->printerName(), note(), grams));
    accept();
}

bool PostMortemSheet::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The decimal sign belongs to the locale, so the field is written again.
    if (event->type() == QEvent::LocaleChange) {
        showHeight();
    } else if (event->type() == QEvent::LayoutRequest) {
        // The contents ask for a new layout when their size changes, for instance when a diagnosis
        // is replaced, and the sheet's height follows.
        fitToContents();
    }
    return handled;
}

void PostMortemSheet::fitToContents() { fitHeightToContents(*this, sheetWidth); }

} // namespace stratavue
