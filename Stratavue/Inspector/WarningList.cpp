/*
 * Builds a heading and then one small widget per warning, holding an icon and a wrapping text; an
 * empty list would leave the heading alone, so SummaryTab creates this only when there are
 * warnings.
 */
#include "Stratavue/Inspector/WarningList.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

WarningList::WarningList(const std::vector<ParseWarning>& warnings, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(sectionTitle(AppStrings::warningsTitle(), this));
    const QIcon icon = symbolIcon(u"info.circle");
    for (const ParseWarning& warning : warnings) {
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* symbol = new QLabel(line);
        // The icon is as tall as a line of caption text, the font of the message beside it.
        const int side = QFontMetrics(textFont(TextRole::caption, font())).height();
        symbol->setPixmap(icon.pixmap(side, side));
        setTone(symbol, ToneRole::secondary);
        QLabel* text = new QLabel(AppStrings::message(warning), line);
        // Plain text, so that markup characters in a message show as they are.
        text->setTextFormat(Qt::PlainText);
        text->setFont(textFont(TextRole::caption, font()));
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("warningText"));
        // Top alignment keeps the icon beside the first line when the message wraps.
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        layout->addWidget(line);
    }
}

} // namespace stratavue
