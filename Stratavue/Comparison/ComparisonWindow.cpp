#include "Stratavue/Comparison/ComparisonWindow.h"

#include <QHBoxLayout>
#include <QLabel>

namespace stratavue {

ComparisonWindow::ComparisonWindow(ComparisonRequest request, QWidget* parent)
    : QMainWindow(parent), request_(std::move(request))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("comparison"));
    resize(defaultSize);
    auto* content = new QWidget(this);
    auto* layout = new QHBoxLayout(content);
    for (const QUrl& url : {request_.left, request_.right}) {
        auto* label = new QLabel(url.fileName(), content);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    setCentralWidget(content);
}

} // namespace stratavue
