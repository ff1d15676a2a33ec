#pragma once

#include <QDialog>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace stratavue {

// The sheet that jumps the replay to a layer the user types, counted from 1. It hands
// the zero-based index to its action and closes. GUI thread only.
class GoToLayerSheet : public QDialog {
    Q_OBJECT
public:
    using OnGo = std::function<void(std::int64_t layerIndex)>;

    GoToLayerSheet(std::int64_t layerCount, OnGo onGo, QWidget* parent = nullptr);

    // The zero-based index that `text` names: a decimal integer with an optional sign,
    // spaces around it allowed, within 1 … max(layerCount, 1); none otherwise.
    static std::optional<std::int64_t> layerIndex(QStringView text, std::int64_t layerCount);
    std::optional<std::int64_t> layerIndex() const;

    // Confirms: calls the action with the index and closes; does nothing without one.
    void go();

    QLineEdit* field() const { return field_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

    static constexpr int width = 320;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::int64_t layerCount_;
    OnGo onGo_;
    QLineEdit* field_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace stratavue
