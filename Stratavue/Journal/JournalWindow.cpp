#include "Stratavue/Journal/JournalWindow.h"

#include "Stratavue/App/PendingTexts.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QLabel>

namespace stratavue {

JournalWindow::JournalWindow(PrintJournal& journal, StudioSettings& settings, QWidget* parent)
    : QMainWindow(parent), journal_(journal), settings_(settings)
{
    setObjectName(QStringLiteral("journal"));
    setWindowTitle(pendingText("journalWindowTitle"));
    resize(defaultSize);
    auto* content = new QLabel(pendingText("journalWindowTitle"), this);
    content->setTextFormat(Qt::PlainText);
    content->setAlignment(Qt::AlignCenter);
    setCentralWidget(content);
}

} // namespace stratavue
