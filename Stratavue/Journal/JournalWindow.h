#pragma once

#include <QMainWindow>

namespace stratavue {

class PrintJournal;
class StudioSettings;

// The journal of prints (placeholder content until the journal screen lands).
// GUI thread only.
class JournalWindow : public QMainWindow {
    Q_OBJECT
public:
    JournalWindow(PrintJournal& journal, StudioSettings& settings, QWidget* parent = nullptr);

    static constexpr QSize defaultSize{860, 520};

private:
    PrintJournal& journal_;
    StudioSettings& settings_;
};

} // namespace stratavue
