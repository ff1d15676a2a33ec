/*
 * Checks the ownership rules of GLObject against a live context: an owner deletes its object once,
 * a move hands the object on, and release lets it go. Tests make an object with madeObject, keep
 * its raw name, act on the owner, then ask the driver through exists whether the name still
 * stands. forEachKind repeats the ownership and move checks for each kind, while the release check
 * uses a buffer alone.
 */
#include "GcodeRender/GL/GLObject.h"

#include "GLContextTest.h"

#include <gtest/gtest.h>

#include <utility>

namespace stratavue {
namespace {

using test::GLContextTest;
using Kind = GLObjectKind;

// A new object of `kind`. Generated names only become objects (for glIs*) at their first bind.
template <Kind kind>
GLObject<kind> madeObject(QOpenGLFunctions_3_3_Core& gl)
{
    // A shader needs its stage at creation, and is an object from then on without a bind.
    if constexpr (kind == Kind::shader) {
        return GLShader::create(gl, GL_VERTEX_SHADER);
    } else {
        // Programs also come through here but match no branch below, since glCreateProgram makes a
        // real object at once.
        GLObject<kind> object = GLObject<kind>::create(gl);
        const GLuint name = object.get();
        if constexpr (kind == Kind::buffer) {
            // The first bind turns the name into an object; binding 0 afterwards leaves no binding
            // behind for later checks.
            gl.glBindBuffer(GL_ARRAY_BUFFER, name);
            gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        } else if constexpr (kind == Kind::texture) {
            gl.glBindTexture(GL_TEXTURE_2D, name);
            gl.glBindTexture(GL_TEXTURE_2D, 0);
        } else if constexpr (kind == Kind::framebuffer) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, name);
            gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        } else if constexpr (kind == Kind::renderbuffer) {
            gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        } else if constexpr (kind == Kind::vertexArray) {
            gl.glBindVertexArray(name);
            gl.glBindVertexArray(0);
        }
        return object;
    }
}

template <Kind kind>
bool exists(QOpenGLFunctions_3_3_Core& gl, GLuint name)
{
    GLboolean is = GL_FALSE;
    if constexpr (kind == Kind::program) {
        is = gl.glIsProgram(name);
    } else if constexpr (kind == Kind::shader) {
        is = gl.glIsShader(name);
    } else if constexpr (kind == Kind::buffer) {
        is = gl.glIsBuffer(name);
    } else if constexpr (kind == Kind::texture) {
        is = gl.glIsTexture(name);
    } else if constexpr (kind == Kind::framebuffer) {
        is = gl.glIsFramebuffer(name);
    } else if constexpr (kind == Kind::renderbuffer) {
        is = gl.glIsRenderbuffer(name);
    } else {
        is = gl.glIsVertexArray(name);
    }
    // False for 0, for a deleted name and for one generated but never bound, none of which raises
    // a GL error.
    return is == GL_TRUE;
}

// Runs `check.operator()<kind>()` for every kind of object.
template <typename Check>
void forEachKind(Check check)
{
    // `template` is needed because the type of `check` depends on a template parameter; without it
    // `<` would parse as less-than.
    check.template operator()<Kind::program>();
    check.template operator()<Kind::shader>();
    check.template operator()<Kind::buffer>();
    check.template operator()<Kind::texture>();
    check.template operator()<Kind::framebuffer>();
    check.template operator()<Kind::renderbuffer>();
    check.template operator()<Kind::vertexArray>();
}

TEST_F(GLContextTest, AnOwnerDeletesItsObjectWhenDestroyedOrReset)
{
    forEachKind([&]<Kind kind>() {
        SCOPED_TRACE(static_cast<int>(kind));
        GLuint name = 0;
        {
            const GLObject<kind> owner = madeObject<kind>(*gl);
            name = owner.get();
            // A failed ASSERT returns from the lambda alone, so the remaining kinds still run.
            ASSERT_NE(name, 0u);
            EXPECT_TRUE(exists<kind>(*gl, name));
        }
        // The shader is attached to no program, so its deletion takes effect at once instead of
        // being put off.
        EXPECT_FALSE(exists<kind>(*gl, name));

        GLObject<kind> reset = madeObject<kind>(*gl);
        name = reset.get();
        reset.reset();
        EXPECT_FALSE(reset);
        EXPECT_FALSE(exists<kind>(*gl, name));
    });
    // Asked once after all kinds, so an error here does not tell which kind raised it.
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextTest, AMovedOwnerLeavesItsSourceEmptyAndTheObjectIsDeletedOnce)
{
    forEachKind([&]<Kind kind>() {
        SCOPED_TRACE(static_cast<int>(kind));
        GLObject<kind> target;
        GLuint name = 0;
        {
            GLObject<kind> source = madeObject<kind>(*gl);
            name = source.get();
            // `target` is empty here, so this assignment has nothing to delete; the one into
            // `other` below covers the other case.
            target = std::move(source);
            EXPECT_EQ(source.get(), 0u);
            EXPECT_FALSE(source);
        }
        // The emptied source deleted nothing on its way out.
        EXPECT_EQ(target.get(), name);
        EXPECT_TRUE(exists<kind>(*gl, name));

        // Taking another object over deletes the one held.
        GLObject<kind> constructed(std::move(target));
        EXPECT_FALSE(target);
        GLObject<kind> other = madeObject<kind>(*gl);
        const GLuint otherName = other.get();
        // `other` drops `otherName` and takes `name`, which has now passed through four owners.
        other = std::move(constructed);
        EXPECT_FALSE(exists<kind>(*gl, otherName));
        EXPECT_EQ(other.get(), name);
        EXPECT_TRUE(exists<kind>(*gl, name));
        // Assigning an empty owner works like a reset: the held object goes.
        other = GLObject<kind>();
        EXPECT_FALSE(exists<kind>(*gl, name));
    });
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextTest, AReleasedObjectOutlivesItsOwner)
{
    GLuint name = 0;
    {
        GLBuffer owner = madeObject<Kind::buffer>(*gl);
        name = owner.release();
        EXPECT_FALSE(owner);
    }
    // The owner's destructor has run by now, with nothing left to delete.
    EXPECT_TRUE(exists<Kind::buffer>(*gl, name));
    // Adopting the bare name makes an owner responsible for it again, so the test does not leave
    // the buffer behind.
    GLBuffer adopted(*gl, name);
    adopted.reset();
    EXPECT_FALSE(exists<Kind::buffer>(*gl, name));
}

} // namespace
} // namespace stratavue
