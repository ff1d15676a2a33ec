/*
 * Builds the card for one diagnosis of a failed print. The constructor creates all the content
 * once, so a different diagnosis needs a new view. Its helpers append to the same vertical layout,
 * which makes their call order the order on screen: header, verdict, then the other candidates or
 * the line that there are none. Clicks leave as signals, and the owner decides what they do.
 */
#include "Stratavue/PostMortem/DiagnosisView.h"

#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintSummaryTexts.h"
#include "Stratavue/PostMortem/PostMortemStrings.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

namespace {

// Least width of a symbol label, so that texts beside small symbols of different sizes start at
// the same x.
constexpr int symbolColumn = 16;

void setTextColour(QWidget* widget, const QColor& colour)
{
    // Starts from the widget's own palette, so the other roles stay as they are. Labels draw with
    // WindowText and buttons with ButtonText; setting both serves either kind.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel* symbolLabel(const QString& symbolName, const QColor& colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Rendered for the parent's pixel ratio at this moment, which keeps the symbol sharp on dense
    // displays. The pixmap and its colour are then fixed for the life of the label.
    label->setPixmap(symbolPixmap(symbolName, QSize(size, size), colour, parent->devicePixelRatioF()));
    label->setFixedWidth(std::max(size, symbolColumn));
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(QString());
    return label;
}

} // namespace

DiagnosisView::DiagnosisView(const PostMortem::Diagnosis& diagnosis, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("diagnosisView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    const QString z = decimalText(diagnosis.z, 2);
    // Layers are indexed from 0 but shown from 1: index 41 reads as layer 42.
    QLabel* layerLabel = plainLabel(AppStrings::postMortemLayer(std::int64_t(diagnosis.layerIndex) + 1, z), this);
    layerLabel->setObjectName(QStringLiteral("layerHeader"));
    QFont medium = layerLabel->font();
    medium.setWeight(QFont::Medium);
    layerLabel->setFont(medium);
    header->addWidget(layerLabel);
    header->addStretch();
    seeLayer_ = new QPushButton(AppStrings::postMortemSeeLayer(), this);
    seeLayer_->setObjectName(QStringLiteral("seeLayerButton"));
    // Push buttons inside a dialog are auto-default unless told otherwise, and Return could then
    // press this one instead of the dialog's main button.
    seeLayer_->setAutoDefault(false);
    connect(seeLayer_, &QPushButton::clicked, this, &DiagnosisView::seeLayerRequested);
    header->addWidget(seeLayer_);
    layout->addLayout(header);

    addVerdict(diagnosis.verdict);
    // The probable cause is the first candidate: the list below holds the others only.
    const bool causeShown =
        diagnosis.verdict.kind == PostMortem::Verdict::Kind::probableCause && !diagnosis.candidates.empty();
    // With three candidates, a shown cause leaves two in this list, while an adhesion or unknown
    // verdict leaves all three. If the list is empty and no cause was shown, neither a list nor a
    // closing line is added.
    const std::vector<Risk> others(diagnosis.candidates.begin() + (causeShown ? 1 : 0), diagnosis.candidates.end());
    if (!others.empty())
        addCandidates(others);
    else if (causeShown)
        addNoOtherCandidate();
}

void DiagnosisView::addVerdict(const PostMortem::Verdict& verdict)
{
    // These values describe the unknown verdict. They also stay in force for a probable cause that
    // carries no risk, because the first branch below asks for both.
    QString symbol = QStringLiteral("questionmark.circle");
    QString title = AppStrings::postMortemUnknown();
    QColor colour = palette().color(QPalette::PlaceholderText);
    QString advice;
    if (verdict.kind == PostMortem::Verdict::Kind::probableCause && verdict.cause) {
        symbol = RiskPresentation::symbolName(verdict.cause->kind);
        title = AppStrings::postMortemCause(AppStrings::title(verdict.cause->kind));
        colour = RiskPresentation::tint(verdict.cause->severity);
        // Advice exists for a known cause alone; in the other cases it stays empty and its label
        // is not created.
        advice = AppStrings::suggestion(*verdict.cause);
    } else if (verdict.kind == PostMortem::Verdict::Kind::adhesion) {
        symbol = QStringLiteral("square.grid.3x3.bottomleft.filled");
        title = AppStrings::postMortemAdhesion();
        colour = RiskPresentation::tint(Severity::warning);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The symbol is as tall as one line of text, and the top alignment keeps it beside the first
    // line when a long title wraps.
    const int symbolSize = QFontMetrics(font()).height();
    row->addWidget(symbolLabel(symbol, colour, symbolSize, this), 0, Qt::AlignTop);
    QLabel* verdictLabel = plainLabel(title, this);
    verdictLabel->setObjectName(QStringLiteral("verdict"));
    verdictLabel->setWordWrap(true);
    setTextColour(verdictLabel, colour);
    row->addWidget(verdictLabel, 1);
    auto* block = new QVBoxLayout;
    block->setSpacing(4);
    block->addLayout(row);
    if (!advice.isEmpty()) {
        QLabel* adviceLabel = plainLabel(advice, this);
        adviceLabel->setObjectName(QStringLiteral("advice"));
        adviceLabel->setWordWrap(true);
        adviceLabel->setFont(textFont(TextRole::caption, adviceLabel->font()));
        adviceLabel->setForegroundRole(QPalette::PlaceholderText);
        block->addWidget(adviceLabel);
    }
    // The cast relies on the constructor having installed a QVBoxLayout before it calls any of the
    // helpers.
    static_cast<QVBoxLayout*>(layout())->addLayout(block);
}

QLabel* DiagnosisView::addCandidatesHeading(const QString& text)
{
    // Shared by the candidate list and the line that replaces it, so both get the same divider and
    // caption style. The caller gives the returned label its object name.
    auto* contents = static_cast<QVBoxLayout*>(layout());
    contents->addWidget(makeDivider(this));

    QLabel* heading = plainLabel(text, this);
    heading->setWordWrap(true);
    QFont caption = textFont(TextRole::caption, heading->font());
    caption.setWeight(QFont::DemiBold);
    heading->setFont(caption);
    heading->setForegroundRole(QPalette::PlaceholderText);
    contents->addWidget(heading);
    return heading;
}

void DiagnosisView::addNoOtherCandidate()
{
    addCandidatesHeading(AppStrings::postMortemNoOtherCandidate())->setObjectName(QStringLiteral("noOtherCandidate"));
}

void DiagnosisView::addCandidates(const std::vector<Risk>& candidates)
{
    auto* contents = static_cast<QVBoxLayout*>(layout());
    addCandidatesHeading(AppStrings::postMortemCandidates())->setObjectName(QStringLiteral("candidatesHeading"));

    // Eight candidates give five rows, the first five in the diagnosis's order; the rest are
    // dropped without a notice.
    const auto shown = std::min<std::size_t>(candidates.size(), maximumCandidateRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const Risk& risk = candidates[i];
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("candidate"));
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        const QString title = AppStrings::title(risk.kind);
        const QString layers = RiskPresentation::layerText(risk);
        // The button has no text of its own, as its words sit in child labels, so assistive tools
        // need the name set here.
        button->setAccessibleName(title + QStringLiteral(", ") + layers);

        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(6);
        // Two pixels under the line height, measured with the button's font rather than the
        // view's.
        const int symbolSize = QFontMetrics(button->font()).height() - 2;
        QLabel* symbol = symbolLabel(RiskPresentation::symbolName(risk.kind), RiskPresentation::tint(risk.severity),
                                     symbolSize, button);
        row->addWidget(symbol);
        row->addWidget(plainLabel(title, button));
        row->addStretch();
        QLabel* layerLabel = plainLabel(layers, button);
        layerLabel->setObjectName(QStringLiteral("candidateLayers"));
        layerLabel->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(layerLabel);
        // The whole row is the button: its texts let clicks through.
        for (QLabel* label : button->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button takes its size hint from its own text and icon and ignores a layout placed
        // inside it. Without this minimum the row could be squeezed below the height of its
        // labels.
        button->setMinimumHeight(row->sizeHint().height());
        // The risk is captured by copy: the candidates vector is a local of the constructor and is
        // gone when a click comes.
        connect(button, &QPushButton::clicked, this, [this, risk] { emit riskChosen(risk); });
        candidateButtons_.push_back(button);
        contents->addWidget(button);
    }
}

// The rounded background is painted before the base class draws, so a frame would lie on top of
// it. The fill colour is read from the palette at each paint and thus follows a theme change.
void DiagnosisView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8.0, 8.0);
    painter.fillPath(background, palette().color(QPalette::AlternateBase));
    QFrame::paintEvent(event);
}

} // namespace stratavue
