/*
 * Shows a clickable card that hands a print's filament mass, in whole grams, to the companion app.
 * Visibility and the click both rest on url(), which combines the setting, the last installed
 * check and the mass. A show event resets the check's result and starts a new one in the
 * background; its answer arrives through adoptCheck(), and a hide cancels it. refresh() must run
 * after a change to any of these inputs, because the label and the button's visibility are set
 * there.
 */
#include "Stratavue/Journal/SpoolhavenLink.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Journal/CompanionHandOff.h"
#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

namespace stratavue {

namespace {

// A rounded card that acts as a button; its children lay out its content.
class LinkCard final : public QAbstractButton {
public:
    explicit LinkCard(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Focus comes with Tab and not with a click, so clicking the card doesn't leave the focus
        // ring on it.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    // -1 is Qt's value for a height that doesn't depend on the width. With a layout, the wrapping
    // label makes a narrower card taller.
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        // A card at rest, one step darker under the pointer or pressed.
        const ToneRole role = isDown() || underMouse() ? ToneRole::hairline : ToneRole::fill;
        painter.fillPath(shape, tone(role, palette()));
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawPath(shape);
        }
    }
};

} // namespace

// The mass is rounded once, here. If that gives no value, grams_ stays empty and url() never
// returns a link for this object.
SpoolhavenLink::SpoolhavenLink(double filamentMass, FilamentInfo::Material material, StudioSettings& settings,
                               QWidget* parent)
    : QWidget(parent), grams_(CompanionHandOff::wholeGrams(filamentMass)), material_(material), settings_(settings),
      checking_(std::make_unique<BackgroundWork>(this))
{
    setObjectName(QStringLiteral("spoolhavenLink"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    button_ = new LinkCard(this);
    auto* row = new QHBoxLayout(button_);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(0);
    label_ = new QLabel(button_);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setFont(textFont(TextRole::caption, label_->font()));
    // Mouse events over the label go to the button beneath, so the whole card is one click target.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_, 1);
    row->addSpacing(8);
    auto* arrow = new QLabel(button_);
    arrow->setPixmap(
        symbolPixmap(u"arrow.right", QSize(12, 12), palette().color(QPalette::WindowText), devicePixelRatioF()));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    outer->addWidget(button_);

    // The URL is asked for again at the click, so the click follows the state of that moment and
    // opens nothing if a condition has lapsed.
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (const auto link = url())
            CompanionHandOff::open(*link);
    });
    connect(&settings_, &StudioSettings::spoolhavenEnabledChanged, this, &SpoolhavenLink::refresh);
    // isInstalled_ is still false, so the button starts hidden; it can't appear before a check
    // started by a show event has answered.
    refresh();
}

std::optional<QUrl> SpoolhavenLink::url() const
{
    if (!settings_.spoolhavenEnabled() || !isInstalled_ || !grams_)
        return std::nullopt;
    return CompanionHandOff::consumeURL(*grams_, material_);
}

QString SpoolhavenLink::text() const { return label_->text(); }

void SpoolhavenLink::refresh()
{
    const auto link = url();
    // url() gives a link only when grams_ holds a value, which is what allows the dereference in
    // this branch.
    label_->setText(link ? AppStrings::spoolhavenDeduct(*grams_) : QString());
    button_->setAccessibleName(label_->text());
    // The button is hidden, not the link itself: hiding the link would send it a hide event, and
    // that cancels the check it is waiting for.
    button_->setVisible(link.has_value());
}

// Defined here because the header only forward-declares BackgroundWork, and unique_ptr needs the
// complete type to delete it.
SpoolhavenLink::~SpoolhavenLink() = default;

void SpoolhavenLink::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Until the answer is in the link shows nothing; it is asked once per appearance. Finding it
    // reads every desktop entry of the system: a worker does, a newer show or a hide drops its
    // answer.
    isInstalled_ = false;
    // Withdraws a link left over from an earlier appearance before the new check starts.
    refresh();
    // The work captures nothing from the widget. It ignores its stop token, so a search already
    // under way isn't cut short by a cancel; just its answer is dropped.
    checking_->start<bool>([](std::stop_token) { return CompanionHandOff::isInstalled(); },
                           [this](bool&& installed) { adoptCheck(installed); });
}

void SpoolhavenLink::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    checking_->cancel();
}

void SpoolhavenLink::adoptCheck(bool installed)
{
    isInstalled_ = installed;
    refresh();
    // Emitted after refresh(), and for a negative answer too, so a listener finds url() and the
    // button already up to date.
    emit checked();
}

} // namespace stratavue
