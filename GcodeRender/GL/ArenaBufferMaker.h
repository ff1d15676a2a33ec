#pragma once

#include <QOpenGLFunctions_3_3_Core>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;

namespace stratavue {

// Makes the vertex and index buffers of new mesh arenas on threads of their own, each with a context
// that shares its objects with the one that draws. A software renderer clears a new buffer as it makes
// it and the system hands it fresh pages as it does: for a big print that is seconds in all, which the
// thread that draws must not spend. Buffers made and not taken are deleted by the threads as they stop.
class ArenaBufferMaker {
public:
    struct Buffers {
        GLuint vertexBuffer = 0;
        GLuint indexBuffer = 0;
        std::size_t vertexBytes = 0;
        std::size_t indexBytes = 0;
    };

    // With `sharing` current on the calling thread, which must be the GUI thread: none where the
    // platform allows no OpenGL off the GUI thread or has no off-screen surface.
    static std::unique_ptr<ArenaBufferMaker> make(QOpenGLContext& sharing, int threads);
    ArenaBufferMaker(const ArenaBufferMaker&) = delete;
    ArenaBufferMaker& operator=(const ArenaBufferMaker&) = delete;
    // Stops the threads, which delete what no one took; waits for the buffers being made. GUI thread.
    ~ArenaBufferMaker();

    // Asks for a pair of buffers of these sizes, uninitialised.
    void request(std::size_t vertexBytes, std::size_t indexBytes);
    // The first pair made that holds at least these sizes; its names now belong to the caller, whose
    // context shares them. Made pairs are complete: drawing from them needs no further wait.
    std::optional<Buffers> takeFitting(std::size_t vertexBytes, std::size_t indexBytes);
    // Vertex bytes asked for and not taken yet: made, being made or waiting.
    std::size_t vertexBytesComing() const;
    // True while a pair is being made or waits to be.
    bool making() const;
    // Drops the requests not begun and deletes the pairs made and not taken, with the caller's context
    // current: a mesh list that needs no more room.
    void dropSpares(QOpenGLFunctions_3_3_Core& gl);

private:
    struct Request {
        std::size_t vertexBytes = 0;
        std::size_t indexBytes = 0;
    };

    ArenaBufferMaker() = default;
    void run(std::stop_token stop, QOpenGLContext* sharing, QOffscreenSurface* surface);
    void deleteMade(QOpenGLFunctions_3_3_Core& gl);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Request> requests_;
    std::vector<Buffers> made_;
    std::size_t inProgressBytes_ = 0; // vertex bytes of the pairs being made
    std::size_t inProgress_ = 0;
    std::size_t alive_ = 0;                                    // threads with a context, taking requests
    std::vector<std::unique_ptr<QOffscreenSurface>> surfaces_; // made and destroyed on the GUI thread
    std::vector<std::jthread> threads_;                        // last: stopped and joined first
};

} // namespace stratavue
