#pragma once

#include "Stratavue/Components/BannerFrame.h"

#include <filesystem>
#include <functional>

class QPushButton;

namespace stratavue {

// The strip that tells, in the document window, that the risk report was saved: the file's name,
// a button that shows it in its folder and one that closes the strip. GUI thread only.
class ReportSavedBanner final : public BannerFrame {
    Q_OBJECT
public:
    // Shows a file in the file manager; the default is the desktop's.
    using Reveal = std::function<void(const std::filesystem::path& file)>;

    explicit ReportSavedBanner(std::filesystem::path file, QWidget* parent = nullptr, Reveal reveal = {});

    const std::filesystem::path& file() const { return file_; }
    QString text() const;
    QPushButton* revealButton() const { return reveal_; }
    QPushButton* closeButton() const { return close_; }

private:
    std::filesystem::path file_;
    Reveal revealFile_;
    QPushButton* reveal_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace stratavue
