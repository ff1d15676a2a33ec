#include "Stratavue/Documents/DocumentWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

DocumentWindow::DocumentWindow(PrintJobDocument document, QWidget* parent)
    : QMainWindow(parent), document_(std::move(document))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("document"));
    setWindowTitle(document_.displayName);
    setWindowFilePath(document_.path);
    resize(defaultSize);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    auto* name = new QLabel(document_.displayName, content);
    name->setObjectName(QStringLiteral("documentName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    name->setFont(font);
    auto* path = new QLabel(document_.path, content);
    path->setTextFormat(Qt::PlainText);
    path->setAlignment(Qt::AlignCenter);
    path->setEnabled(false);
    layout->addStretch();
    layout->addWidget(name);
    layout->addWidget(path);
    layout->addStretch();
    setCentralWidget(content);
}

} // namespace stratavue
