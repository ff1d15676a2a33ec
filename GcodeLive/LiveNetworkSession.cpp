#include "GcodeLive/LiveNetworkSession.h"

#include <QNetworkRequest>

namespace stratavue {

LiveNetworkSession::LiveNetworkSession(std::chrono::milliseconds transferTimeout, QObject* parent)
    : QNetworkAccessManager(parent)
{
    // Qt's default would follow any redirect that does not go from https to http, carrying the
    // request's headers along.
    setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    setTransferTimeout(static_cast<int>(transferTimeout.count()));
    // No disk cache is set (the manager has none by default) and the cookie jar stays the
    // default in-memory one.
}

} // namespace stratavue
