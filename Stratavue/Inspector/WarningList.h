#pragma once

#include "GcodeCore/ParseWarning.h"

#include <QWidget>

#include <vector>

namespace stratavue {

// The reader's warnings of a print, one information line each in the job's order, under a
// heading. Long texts wrap within the column. GUI thread.
class WarningList final : public QWidget {
    Q_OBJECT

public:
    explicit WarningList(const std::vector<ParseWarning>& warnings, QWidget* parent = nullptr);
};

} // namespace stratavue
