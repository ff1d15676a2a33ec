#include "Stratavue/Journal/JournalWindow.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QLabel>

namespace stratavue {

JournalWindow::JournalWindow(PrintJournal& journal, StudioSettings& settings, QWidget* parent)
    : QMainWindow(parent), journal_(journal), settings_(settings)
{
    setObjectName(QStringLiteral("journal"));
    setWindowTitle(AppStrings::journalWindowTitle());
    resize(defaultSize);
    auto* content = new QLabel(AppStrings::journalWindowTitle(), this);
    content->setTextFormat(Qt::PlainText);
    content->setAlignment(Qt::AlignCenter);
    setCentralWidget(content);
}

} // namespace stratavue
