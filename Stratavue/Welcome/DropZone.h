#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QVariantAnimation;

namespace stratavue {

// The welcome window's large target: a print file dropped on it, the open button or an
// example from the menu. What happens with the chosen file is the caller's business.
// GUI thread only.
class DropZone : public QWidget {
    Q_OBJECT
public:
    using FileAction = std::function<void(const QString& path)>;
    struct Actions {
        std::function<void()> onOpen; // the open button
        FileAction onExample;         // an example of the menu, by its file
        FileAction onDrop;            // the accepted dropped file
    };

    // exampleRoots: where the example menu looks for its files (DocumentActions).
    DropZone(Actions actions, QStringList exampleRoots, QWidget* parent = nullptr);

    // Extensions accepted when the type database knows none: "gcode", "gco", "g", "stl", "3mf".
    static QStringList droppableExtensions();
    // The first dropped item that is an existing local regular file whose type (by its name)
    // is an openable type or whose lower-cased extension is droppable; none otherwise.
    static std::optional<QString> acceptedFile(const QList<QUrl>& urls);
    // Calls onDrop with the accepted file; returns whether the drop is taken.
    bool handleDrop(const QList<QUrl>& urls);

    bool isTargeted() const { return targeted_; }
    // The highlight of a drag follows at once instead of fading.
    void setReducesMotion(bool reduces) { reducesMotion_ = reduces; }
    bool reducesMotion() const { return reducesMotion_; }
    // 0 resting … 1 targeted.
    qreal highlight() const { return highlight_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* exampleButton() const { return examplesButton_; }
    QMenu* exampleMenu() const { return examples_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTargeted(bool targeted);
    void fillExampleMenu();
    void updateIcon();

    Actions actions_;
    QStringList exampleRoots_;
    bool targeted_ = false;
    qreal highlight_ = 0; // 0 resting … 1 targeted, animated between
    bool reducesMotion_ = false;
    QVariantAnimation* highlightAnimation_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* formats_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* examplesButton_ = nullptr;
    QMenu* examples_ = nullptr;
};

} // namespace stratavue
