#pragma once

#include "Stratavue/Comparison/ComparisonViewModel.h"

#include <QUrl>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace stratavue {

class MiddleElidedLabel;
class ScenePreview;

// One side of the comparison window: the file's name, the layer the shared position shows and
// the job's 3D scene as it loads, with a turning indicator until the job exists (the reason
// instead, when the file could not be read). GUI thread only.
class ComparisonPane final : public QWidget {
    Q_OBJECT
public:
    ComparisonPane(ComparisonViewModel& model, ComparisonViewModel::Side side, const QUrl& url,
                   QWidget* parent = nullptr);

    QString fileName() const;
    // The layer text; empty while the side has no job.
    QString layerText() const;
    // True once the loading reported the header: the scene (where OpenGL can draw) replaces the
    // placeholder.
    bool showsScene() const { return showsScene_; }
    bool showsActivity() const;
    // The failure shown in place of the indicator; empty while none.
    QString failureText() const;
    ScenePreview* preview() const { return preview_; }

private:
    void refresh();
    void refreshLayerText();

    ComparisonViewModel& model_;
    ComparisonViewModel::Side side_;
    MiddleElidedLabel* name_ = nullptr;
    QLabel* layer_ = nullptr;
    QWidget* sceneArea_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QProgressBar* activity_ = nullptr;
    QLabel* failure_ = nullptr;
    ScenePreview* preview_ = nullptr;
    bool showsScene_ = false;
};

} // namespace stratavue
