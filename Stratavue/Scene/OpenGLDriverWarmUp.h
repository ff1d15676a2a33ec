#pragma once

#include "Stratavue/Model/BackgroundWork.h"

#include <functional>

class QObject;

namespace stratavue {

// Loads the OpenGL driver and readies its shader compiler on a worker, by drawing one triangle there
// off screen, so that the first view of the process does neither on the GUI thread: for a software
// renderer, loading takes a tenth of a second or more, and the first shader it compiles half as long
// again. It starts nothing where no view can be drawn or off X11; where the platform allows no OpenGL
// off the GUI thread (openGLOffTheGuiThread(), which the worker asks, as asking loads the driver) the
// worker draws nothing. In both cases the first view loads the driver, as it would without this.
// GUI thread.
class OpenGLDriverWarmUp {
public:
    explicit OpenGLDriverWarmUp(QObject* receiver);

    // Starts the warm-up once; `onEnd` gets, on the GUI thread, whether the worker drew.
    void start(std::function<void(bool drew)> onEnd = {});
    bool started() const { return work_.hasCurrentRun(); }

private:
    BackgroundWork work_;
};

} // namespace stratavue
