/*
 * Asks for a layer number and hands the matching index to a callback. The static layerIndex does
 * the checking: it trims the text, parses it and tests the range, giving nothing when a step
 * fails. Each edit runs it to enable or disable the confirm button, and go runs it again before
 * the callback. The user counts from 1 and the callback from 0, so "5" arrives as 4.
 */
#include "Stratavue/Documents/GoToLayerSheet.h"

#include "Stratavue/Components/SheetButtonRow.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace stratavue {

namespace {

// Spaces and tabs of every kind, but not the characters that end a line.
bool isTrimmedSpace(QChar c)
{
    // QChar::isSpace accepts these line-ending characters too, so they have to be sorted out
    // before it is asked.
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return false;
    default:
        return c.isSpace();
    }
}

QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && isTrimmedSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isTrimmedSpace(text.back()))
        text.chop(1);
    return text;
}

// A decimal integer: an optional sign and ASCII digits only; none beyond 64 bits.
std::optional<std::int64_t> parseInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    // Reached by an empty text and by a lone sign.
    if (text.isEmpty())
        return std::nullopt;
    // Accumulated as a negative number, whose range holds the smallest value too.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before the multiplication, because signed overflow is undefined. The division
        // rounds toward zero, so the limit is exact: after 922337203685477580 a further 8 still
        // fits as a negative number and a 9 does not.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart in 64 bits, so negating it would overflow.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

} // namespace

GoToLayerSheet::GoToLayerSheet(std::int64_t layerCount, OnGo onGo, QWidget* parent)
    : QDialog(parent), layerCount_(layerCount), onGo_(std::move(onGo))
{
    setObjectName(QStringLiteral("goToLayerSheet"));
    setWindowTitle(AppStrings::goToLayerTitle());
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* title = new QLabel(AppStrings::goToLayerTitle(), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextRole::title, title->font()));
    layout->addWidget(title);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("layerField"));
    field_->setPlaceholderText(AppStrings::goToLayerField());
    layout->addWidget(field_);

    auto* range = new QLabel(AppStrings::goToLayerRange(1, layerCount_), this);
    range->setObjectName(QStringLiteral("layerRange"));
    range->setTextFormat(Qt::PlainText);
    range->setFont(textFont(TextRole::caption, range->font()));
    range->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(range);

    auto* buttons = new SheetButtonRow(this);
    cancel_ = buttons->addCancelButton(AppStrings::cancel());
    confirm_ = buttons->addActionButton(AppStrings::goToLayerConfirm());
    layout->addWidget(buttons);

    // Escape rejects the dialog by itself; Return in the field presses the default
    // button, and only while it is enabled.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &GoToLayerSheet::go);
    connect(field_, &QLineEdit::textChanged, this, [this] { confirm_->setEnabled(layerIndex().has_value()); });
    // The field starts empty and has not signalled a change yet, so the button's first state is
    // set by hand.
    confirm_->setEnabled(false);
}

std::optional<std::int64_t> GoToLayerSheet::layerIndex(QStringView text, std::int64_t layerCount)
{
    const QStringView number = trimmed(text);
    if (number.isEmpty())
        return std::nullopt;
    const std::optional<std::int64_t> value = parseInteger(number);
    // With 10 layers "10" passes, while "0" and "11" do not. A count below 1 is taken as 1, so "1"
    // is then still accepted.
    if (!value || *value < 1 || *value > std::max<std::int64_t>(layerCount, 1))
        return std::nullopt;
    return *value - 1;
}

std::optional<std::int64_t> GoToLayerSheet::layerIndex() const { return layerIndex(field_->text(), layerCount_); }

void GoToLayerSheet::go()
{
    const std::optional<std::int64_t> index = layerIndex();
    if (!index)
        return;
    const std::int64_t layer = *index;
    // Calling an empty std::function would throw. The callback runs before accept, while the sheet
    // is still open.
    if (onGo_)
        onGo_(layer);
    accept();
}

void GoToLayerSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Puts the cursor in the field at each showing, so that typing can begin at once.
    field_->setFocus(Qt::OtherFocusReason);
}

} // namespace stratavue
