#pragma once

#include <QObject>

namespace stratavue {

// A document window's request to show its layer-edit sheet. GUI thread only.
class LayerEditRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isPresented() const { return isPresented_; }
    // Notifies only when the value changes.
    void setPresented(bool presented)
    {
        if (presented == isPresented_)
            return;
        isPresented_ = presented;
        emit isPresentedChanged();
    }

signals:
    void isPresentedChanged();

private:
    bool isPresented_ = false;
};

} // namespace stratavue
