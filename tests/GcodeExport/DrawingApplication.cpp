#include "tests/GcodeExport/DrawingApplication.h"

#include "GcodeExport/ExportError.h"
#include "GcodeExport/FrameRenderer.h"
#include "tests/support/OpenGLTest.h"
#include "tests/support/TestApplication.h"

#include <QByteArray>
#include <QThread>

#include <gtest/gtest.h>

namespace stratavue::test {

namespace {

// The OpenGL driver's threads of the last off-screen context end on their own time; the leak
// check at exit must not stop the world while they are half gone.
class DriverThreadsEnvironment : public ::testing::Environment {
public:
    void TearDown() override { QThread::msleep(200); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DriverThreadsEnvironment);

} // namespace

void ensureDrawingApplication()
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    ensureApplicationUntilExit();
}

// The exporters draw through their frame renderer: this program can draw when one can be made.
bool canDrawWithOpenGL()
{
    ensureDrawingApplication();
    try {
        FrameRenderer probe({2, 2});
        return true;
    } catch (const ExportError& error) {
        if (error.code() != ExportError::Code::metalUnavailable)
            throw;
    }
    return false;
}

} // namespace stratavue::test
