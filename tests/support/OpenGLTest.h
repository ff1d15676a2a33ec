#pragma once

#include "tests/support/RequiredEnvironment.h"

#include <gtest/gtest.h>

namespace stratavue::test {

// Whether the test program can draw with OpenGL 3.3 core on this machine, its application made
// first. Each program that draws defines it, as it defines its application: by making what it
// draws with (an off-screen renderer, the exporters' frame renderer) once.
bool canDrawWithOpenGL();

// The base of the tests that draw with OpenGL: they run with the program's application made, and
// skip (fail under CI) on a machine without an OpenGL 3.3 core context.
class OpenGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!canDrawWithOpenGL())
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
    }

    // Whether SetUp let the test go on; a derived SetUp returns at once when not.
    bool isReady() const { return !IsSkipped() && !HasFatalFailure(); }
};

} // namespace stratavue::test
