/*
 * Builds an error from each listed code and checks that it reports that code and its name; no
 * OpenGL context is needed.
 */
#include "GcodeRender/GL/GLRenderError.h"

#include <gtest/gtest.h>

namespace stratavue {
namespace {

TEST(GLRenderError, CarriesItsCodeAndCaseName)
{
    struct Case {
        GLRenderError::Code code;
        const char* name;
    };
    // Codes are checked only if listed, so a new one needs its row here.
    const Case cases[] = {{GLRenderError::Code::openGLUnavailable, "openGLUnavailable"},
                          {GLRenderError::Code::shaderFailed, "shaderFailed"},
                          {GLRenderError::Code::framebufferIncomplete, "framebufferIncomplete"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GLRenderError error(c.code, "detail");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.codeName(), c.name);
    }
}

} // namespace
} // namespace stratavue
