#pragma once

#include "GcodeCore/LayerInsertion.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace stratavue {

// One planned insertion: its symbol, "before layer N: action" and a remove button. GUI thread
// only.
class LayerEditRow : public QWidget {
    Q_OBJECT
public:
    explicit LayerEditRow(const LayerInsertion& insertion, QWidget* parent = nullptr);

    // The symbol of an action: a filament change or a pause.
    static QString symbolName(const LayerInsertion::Action& action);

    const LayerInsertion& insertion() const { return insertion_; }
    QLabel* textLabel() const { return text_; }
    QToolButton* removeButton() const { return remove_; }

signals:
    void removeRequested(const stratavue::LayerInsertion& insertion);

private:
    LayerInsertion insertion_;
    QLabel* text_ = nullptr;
    QToolButton* remove_ = nullptr;
};

} // namespace stratavue
