/*
 * Builds the pane's widgets once, except for the 3D preview, and then keeps them in step with the
 * document on its side of the shared model. Signals for the header, the job and the phase all lead
 * to refresh(), which works out what to show from the document's present state rather than from
 * the signal. A change of the shared position takes a shorter path that rewrites the layer text
 * and repaints the preview.
 */
#include "Stratavue/Comparison/ComparisonPane.h"

#include "Stratavue/Comparison/MiddleElidedLabel.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"
#include "Stratavue/Scene/ScenePreview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace stratavue {

ComparisonPane::ComparisonPane(ComparisonViewModel& model, ComparisonViewModel::Side side, const QUrl& url,
                               QWidget* parent)
    : QWidget(parent), model_(model), side_(side)
{
    setObjectName(side == ComparisonViewModel::Side::left ? QStringLiteral("leftPane") : QStringLiteral("rightPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 8, 14, 8);
    name_ = new MiddleElidedLabel(url.fileName(), this);
    QFont headline = name_->font();
    headline.setWeight(QFont::DemiBold);
    name_->setFont(headline);
    header->addWidget(name_, 1);
    layer_ = secondaryLabel(QString(), this);
    // Digits of one width keep this label from changing width with each digit, which would move
    // the edge of the stretching name beside it.
    layer_->setFont(withTabularDigits(textFont(TextRole::caption, layer_->font())));
    layer_->setObjectName(QStringLiteral("layerText"));
    header->addWidget(layer_);
    column->addLayout(header);

    sceneArea_ = new QWidget(this);
    // Placeholder, indicator, failure text and later the preview share cell (0, 0), so they lie on
    // top of each other and refresh() picks between them by visibility.
    auto* stack = new QGridLayout(sceneArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    placeholder_ = new QWidget(sceneArea_);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    placeholder_->setAutoFillBackground(true);
    placeholder_->setBackgroundRole(QPalette::AlternateBase);
    stack->addWidget(placeholder_, 0, 0);
    activity_ = new QProgressBar(sceneArea_);
    // An empty range makes the bar a busy indicator without a percentage.
    activity_->setRange(0, 0);
    activity_->setTextVisible(false);
    activity_->setFixedSize(120, 8);
    stack->addWidget(activity_, 0, 0, Qt::AlignCenter);
    failure_ = new QLabel(sceneArea_);
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setContentsMargins(24, 0, 24, 0);
    failure_->setObjectName(QStringLiteral("failure"));
    stack->addWidget(failure_, 0, 0, Qt::AlignCenter);
    column->addWidget(sceneArea_, 1);

    DocumentViewModel& document = model_.document(side_);
    connect(&document, &DocumentViewModel::headerChanged, this, &ComparisonPane::refresh);
    connect(&document, &DocumentViewModel::jobChanged, this, &ComparisonPane::refresh);
    connect(&document, &DocumentViewModel::phaseChanged, this, &ComparisonPane::refresh);
    // The scene fills layer by layer while the file loads.
    connect(&document, &DocumentViewModel::layerCountChanged, this, [this] {
        if (preview_)
            preview_->update();
    });
    connect(&model_, &ComparisonViewModel::positionChanged, this, &ComparisonPane::refreshLayerText);
    connect(&model_, &ComparisonViewModel::positionShown, this, [this] {
        if (preview_)
            preview_->update();
    });
    // The document may have got its header or job before the connections above were made. This
    // call also sets the first visibility of the stacked widgets.
    refresh();
}

QString ComparisonPane::fileName() const { return name_->fullText(); }

QString ComparisonPane::layerText() const { return layer_->text(); }

// isHidden() tells what refresh() decided even while the window itself is not on screen, where
// isVisible() would be false.
bool ComparisonPane::showsActivity() const { return !activity_->isHidden(); }

QString ComparisonPane::failureText() const { return failure_->isHidden() ? QString() : failure_->text(); }

void ComparisonPane::refresh()
{
    const DocumentViewModel& document = model_.document(side_);
    const bool hasJob = document.job() != nullptr;
    const bool failed = document.phase().kind == DocumentViewModel::Phase::Kind::failed;
    // The header is enough to show the scene, while the indicator waits for the job, so between
    // the two the indicator turns over a scene that is still filling.
    showsScene_ = document.header().has_value() && !failed;
    // The preview is made at most once and only where a scene can be drawn. After a failure it is
    // hidden, not deleted.
    if (showsScene_ && !preview_ && ScenePreview::canDrawScene()) {
        preview_ = new ScenePreview(sceneArea_);
        preview_->setObjectName(QStringLiteral("scenePreview"));
        static_cast<QGridLayout*>(sceneArea_->layout())->addWidget(preview_, 0, 0);
        // A child added later lies above its older siblings, so the indicator must be raised
        // again. The failure text needs no such step, because the preview is hidden whenever it
        // shows.
        activity_->raise();
        preview_->setScene(PrintJobSceneAdapter::drawnScene(model_.document(side_).scene()));
    }
    if (preview_) {
        preview_->setVisible(showsScene_);
        // Framed once the scene holds the finished print's bounds (after the job itself is
        // announced), so that the print fills the pane as in a document window.
        const bool ready = document.phase().kind == DocumentViewModel::Phase::Kind::ready;
        preview_->setRecenterToken(ready ? 1 : 0);
        preview_->update();
    }
    // Also stays when the header is there but no preview could be made, so the pane is not left
    // bare.
    placeholder_->setVisible(!showsScene_ || !preview_);
    // A side that cannot load says why, instead of turning for ever.
    activity_->setVisible(!hasJob && !failed);
    failure_->setVisible(failed);
    if (failed && document.phase().error)
        failure_->setText(AppStrings::message(*document.phase().error));
    refreshLayerText();
}

void ComparisonPane::refreshLayerText()
{
    const std::shared_ptr<const PrintJob>& job = model_.document(side_).job();
    const QString text =
        job ? AppStrings::layerPosition(model_.displayedLayer(side_), std::int64_t(job->layers.size())) : QString();
    if (layer_->text() != text)
        layer_->setText(text);
}

} // namespace stratavue
