#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace stratavue {

class LayerEditRow;
class LayerEditViewModel;

// The planned insertions in layer order, each with its remove button, or a note when there are
// none. A long plan scrolls. GUI thread only.
class LayerEditList : public QWidget {
    Q_OBJECT
public:
    explicit LayerEditList(LayerEditViewModel& model, QWidget* parent = nullptr);

    QLabel* emptyNote() const { return empty_; }
    QList<LayerEditRow*> rows() const { return rows_; }

    // Rows beyond this height scroll.
    static constexpr int maximumRowsHeight = 220;

signals:
    // The list took another height.
    void heightChanged();

private:
    void rebuild();

    LayerEditViewModel& model_;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<LayerEditRow*> rows_;
};

} // namespace stratavue
