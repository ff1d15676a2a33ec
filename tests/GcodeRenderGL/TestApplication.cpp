#include "TestScenes.h"

#include <QGuiApplication>

namespace stratavue::test {

void ensureApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // Under a (virtual) display draw through its GLX, as the application does; without one the
    // offscreen platform is all there is.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    static int argc = 1;
    static char name[] = "GcodeRenderGLTests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

} // namespace stratavue::test
