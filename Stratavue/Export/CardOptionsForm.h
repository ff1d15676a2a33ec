#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace stratavue {

class ExportViewModel;

// The share card's size, and what the card shows. Edits the model's card size. GUI thread only.
class CardOptionsForm : public QWidget {
    Q_OBJECT
public:
    explicit CardOptionsForm(ExportViewModel& model, QWidget* parent = nullptr);

    QComboBox* sizePicker() const { return size_; }

private:
    ExportViewModel& model_;
    QComboBox* size_ = nullptr;
};

} // namespace stratavue
