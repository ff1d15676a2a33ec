#pragma once

#include "Stratavue/Comparison/ComparisonRequest.h"

#include <QMainWindow>

namespace stratavue {

// The window comparing two prints (placeholder content until the comparison lands).
// GUI thread only.
class ComparisonWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ComparisonWindow(ComparisonRequest request, QWidget* parent = nullptr);

    const ComparisonRequest& request() const { return request_; }

    static constexpr QSize defaultSize{1200, 800};

private:
    ComparisonRequest request_;
};

} // namespace stratavue
