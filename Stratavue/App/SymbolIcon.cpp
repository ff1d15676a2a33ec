#include "Stratavue/App/SymbolIcon.h"

#include <QFile>

namespace stratavue {

QIcon symbolIcon(QStringView symbolName)
{
    const QString path = QStringLiteral(":/stratavue/icons/symbols/%1.svg").arg(symbolName);
    if (!QFile::exists(path))
        return {};
    return QIcon(path);
}

} // namespace stratavue
