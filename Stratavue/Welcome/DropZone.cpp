/*
 * Shows a drop target with an open button and an example menu, and hands the user's choice to the
 * callbacks given at construction. A drag carrying URLs turns the highlight on; leaving or
 * dropping turns it off, and a drop then goes through handleDrop and acceptedFile before onDrop is
 * called. setTargeted moves highlight_ between 0 and 1, by animation or at once, and paintEvent
 * blends the fill and border colours from that value. The icon and the formats label hold colours
 * taken from the palette, so changeEvent renews them.
 */
#include "Stratavue/Welcome/DropZone.h"

#include "Stratavue/Components/ProminentButton.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/DocumentActions.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace stratavue {

namespace {

constexpr int iconSize = 64;
constexpr qreal cornerRadius = 16;
constexpr qreal borderWidth = 2;

// `from` moved towards `to` by `amount` (0 … 1), alpha included: the zone's look as a drag comes
// over it.
QColor mixed(const QColor& from, const QColor& to, qreal amount)
{
    // Each channel is interpolated on its own: 0.2 towards 0.6 by 0.5 gives 0.4. An amount of 0
    // returns the first colour, 1 the second.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * amount));
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text stops QLabel from detecting markup in the string and rendering it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

bool isOpenableByType(const QString& path)
{
    // By name only: reading a dropped FIFO or device to sniff its type could block.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The default type means that the name matched nothing in the database; acceptedFile can still
    // take the file by its extension.
    if (!type.isValid() || type.isDefault())
        return false;
    const QStringList openable = DocumentActions::openableTypes();
    // inherits is true for the type itself as well as for its descendants, so a more specialised
    // type of an openable one passes too.
    return std::any_of(openable.cbegin(), openable.cend(),
                       [&type](const QString& name) { return type.inherits(name); });
}

} // namespace

DropZone::DropZone(Actions actions, QStringList exampleRoots, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), exampleRoots_(std::move(exampleRoots))
{
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    setAccessibleName(AppStrings::dropZoneTitle());
    setMinimumHeight(360);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(20);
    stack->addStretch();

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("dropZoneIcon"));
    icon_->setAlignment(Qt::AlignCenter);
    stack->addWidget(icon_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* title = plainLabel(AppStrings::dropZoneTitle(), this);
    title->setObjectName(QStringLiteral("dropZoneTitle"));
    title->setFont(textFont(TextRole::largeTitle, font()));
    texts->addWidget(title);
    formats_ = plainLabel(AppStrings::dropZoneFormats(), this);
    formats_->setObjectName(QStringLiteral("dropZoneFormats"));
    texts->addWidget(formats_);
    stack->addLayout(texts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    open_ = new QPushButton(AppStrings::openFile(), this);
    open_->setObjectName(QStringLiteral("openFile"));
    connect(open_, &QPushButton::clicked, this, [this] {
        // Each callback may be left unset; calling an empty std::function would throw.
        if (actions_.onOpen)
            actions_.onOpen();
    });
    buttons->addWidget(open_);
    examplesButton_ = new QPushButton(AppStrings::tryExample(), this);
    examplesButton_->setObjectName(QStringLiteral("tryExample"));
    examples_ = new QMenu(examplesButton_);
    examples_->setObjectName(QStringLiteral("exampleMenu"));
    // The installed files are looked up each time the menu opens.
    connect(examples_, &QMenu::aboutToShow, this, &DropZone::fillExampleMenu);
    examplesButton_->setMenu(examples_);
    buttons->addWidget(examplesButton_);
    buttons->addStretch();
    makeProminent(open_);
    // The large control size: room around the label.
    for (QPushButton* button : {open_, examplesButton_}) {
        // The hints are read after the example menu is attached and makeProminent has run, so the
        // minimums start from the finished buttons. A hint of 100 by 32 becomes a minimum of 124
        // by 40.
        button->setMinimumHeight(button->sizeHint().height() + 8);
        button->setMinimumWidth(button->sizeHint().width() + 24);
    }
    stack->addLayout(buttons);
    stack->addStretch();

    highlightAnimation_ = new QVariantAnimation(this);
    highlightAnimation_->setDuration(120);
    highlightAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step lands in highlight_, the one value paintEvent reads, so a fade and a
    // direct change share the same drawing path.
    connect(highlightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        highlight_ = value.toReal();
        update();
    });
    updateIcon();
}

QStringList DropZone::droppableExtensions()
{
    return {QStringLiteral("gcode"), QStringLiteral("gco"), QStringLiteral("g"), QStringLiteral("stl"),
            QStringLiteral("3mf")};
}

std::optional<QString> DropZone::acceptedFile(const QList<QUrl>& urls)
{
    const QStringList extensions = droppableExtensions();
    // Items are tried in the order given and the first that passes wins; the others are dropped
    // without notice. With a web link, a folder and then two print files, the first print file is
    // returned.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // Folders, FIFOs, devices and vanished files are never documents.
        if (!info.isFile())
            continue;
        // The suffix is what follows the last dot, in lower case here, so "part.v2.GCODE" is
        // checked as "gcode". This covers systems whose type database does not know the format.
        if (isOpenableByType(path) || extensions.contains(info.suffix().toLower()))
            return path;
    }
    return std::nullopt;
}

bool DropZone::handleDrop(const QList<QUrl>& urls)
{
    const std::optional<QString> file = acceptedFile(urls);
    if (!file)
        return false;
    if (actions_.onDrop)
        actions_.onDrop(*file);
    // The drop counts as taken once a file is accepted, even when no onDrop callback is set.
    return true;
}

void DropZone::fillExampleMenu()
{
    // The menu owns the actions added below, so clearing it deletes those of the previous opening
    // and entries do not pile up.
    examples_->clear();
    for (const DocumentActions::Example& example : DocumentActions::examples(exampleRoots_)) {
        QString text = AppStrings::exampleEntry(example.title(), DocumentActions::byteCountText(example.byteCount));
        // A single ampersand in an action's text marks a shortcut letter and is not shown;
        // doubled, it appears as one.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = examples_->addAction(text);
        action->setObjectName(example.id);
        // The path is captured by value because the example it comes from is gone before the user
        // picks an entry.
        connect(action, &QAction::triggered, this, [this, path = example.path] {
            if (actions_.onExample)
                actions_.onExample(path);
        });
    }
}

void DropZone::setTargeted(bool targeted)
{
    if (targeted == targeted_)
        return;
    targeted_ = targeted;
    // A running fade has to end first, or its next step would overwrite the value set directly
    // below when motion is reduced.
    highlightAnimation_->stop();
    if (reducesMotion_) {
        highlight_ = targeted ? 1.0 : 0.0;
        update();
        return;
    }
    // The fade starts from the current value, not from an end point: if a drag leaves when the
    // highlight is at 0.4, it goes from 0.4 down to 0 without a jump.
    highlightAnimation_->setStartValue(highlight_);
    highlightAnimation_->setEndValue(targeted ? 1.0 : 0.0);
    highlightAnimation_->start();
}

void DropZone::updateIcon()
{
    // The pixmap has its colour and pixel density fixed when it is made, so a new palette shows
    // only after it is made again.
    icon_->setPixmap(symbolPixmap(u"cube.transparent", QSize(iconSize, iconSize),
                                  solidTone(ToneRole::tertiary, palette()), devicePixelRatioF()));
    QPalette secondary = formats_->palette();
    secondary.setColor(QPalette::WindowText, tone(ToneRole::secondary, palette()));
    // Qt reports this palette change to the label and not to its parent, so it does not lead back
    // here through changeEvent.
    formats_->setPalette(secondary);
}

void DropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the frame moves in by half its width to keep the outer
    // half inside the widget. For 400 by 360, the path runs from 1,1 to 399,359.
    const QRectF frame = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);

    const QColor targetFill = toned(palette().color(QPalette::Highlight), ToneRole::wash);
    painter.fillPath(shape, mixed(tone(ToneRole::fill, palette()), targetFill, highlight_));

    QPen border(mixed(palette().color(QPalette::Mid), palette().color(QPalette::Highlight), highlight_), borderWidth);
    // Dashes of 8 and gaps of 6, in pen widths.
    border.setDashPattern({8 / borderWidth, 6 / borderWidth});
    // Flat caps keep the dash lengths exact; square caps would add half the pen width to both ends
    // of each dash and shrink the gaps from 6 to 4.
    border.setCapStyle(Qt::FlatCap);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.drawPath(shape);
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the presence of URLs is tested here; whether one of them is a usable file is decided at
    // the drop.
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void DropZone::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight must be turned off here too, whether
    // or not the file is accepted.
    setTargeted(false);
    if (handleDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropZone::changeEvent(QEvent* event)
{
    // The base class still receives the event below, since this only adds the recolouring.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateIcon();
    QWidget::changeEvent(event);
}

} // namespace stratavue
