/*
 * Creates pairs of OpenGL buffers on worker threads and hands them to the thread that draws. A
 * request waits in a queue until a worker pops it, allocates the pair without holding the lock and
 * puts it among the made ones, where takeFitting finds it. One mutex guards the queue, the made
 * pairs and the counters, and a pair changes state under it, so the totals stay consistent.
 * Surfaces are created before the workers start and outlive them.
 */
#include "GcodeRender/GL/ArenaBufferMaker.h"

#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/OpenGLThreads.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <algorithm>

namespace stratavue {

namespace {

// Uninitialised buffers of the request's sizes, complete when it returns; none when the driver failed.
std::optional<ArenaBufferMaker::Buffers> makePair(QOpenGLFunctions_3_3_Core& gl, std::size_t vertexBytes,
                                                  std::size_t indexBytes)
{
    GLuint names[2] = {0, 0};
    gl.glGenBuffers(2, names);
    // The copy target is used for both buffers because it is not part of any vertex array's state;
    // binding an index buffer to its usual target would need a vertex array in a core profile.
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, names[0]);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(vertexBytes), nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, names[1]);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(indexBytes), nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // Another context may draw from them as soon as they are handed over.
    gl.glFinish();
    // If either allocation failed, both names go, so a caller never gets half a pair.
    if (drainGLErrors(gl, "making a mesh buffer") > 0) {
        gl.glDeleteBuffers(2, names);
        return std::nullopt;
    }
    return ArenaBufferMaker::Buffers{names[0], names[1], vertexBytes, indexBytes};
}

} // namespace

std::unique_ptr<ArenaBufferMaker> ArenaBufferMaker::make(QOpenGLContext& sharing, int threads)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (threads <= 0 || application == nullptr || QThread::currentThread() != application->thread() ||
        !openGLOffTheGuiThread()) {
        return nullptr;
    }
    std::unique_ptr<ArenaBufferMaker> maker(new ArenaBufferMaker);
    for (int i = 0; i < threads; ++i) {
        // The window system wants its surfaces made on the GUI thread; each thread makes its context.
        auto surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(sharing.format());
        surface->create();
        // A failed surface only lowers the number of threads: if the third of four fails, two
        // threads run.
        if (!surface->isValid()) {
            break;
        }
        maker->surfaces_.push_back(std::move(surface));
    }
    if (maker->surfaces_.empty()) {
        return nullptr;
    }
    // Set before the first thread starts, since a thread that gets no context decrements it at
    // once.
    maker->alive_ = maker->surfaces_.size();
    for (const std::unique_ptr<QOffscreenSurface>& surface : maker->surfaces_) {
        // The threads hold plain pointers to the maker and its surfaces, both on the heap, so
        // returning the unique_ptr does not move them. `sharing` must live until each thread has
        // created its context.
        maker->threads_.emplace_back([maker = maker.get(), sharing = &sharing, surface = surface.get()](
                                         std::stop_token stop) { maker->run(stop, sharing, surface); });
    }
    return maker;
}

ArenaBufferMaker::~ArenaBufferMaker()
{
    // All are asked to stop before the first join, so they wind down side by side rather than one
    // after another.
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    threads_.clear(); // joins them; each deletes what is left with its context current
}

void ArenaBufferMaker::request(std::size_t vertexBytes, std::size_t indexBytes)
{
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back({vertexBytes, indexBytes});
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    wake_.notify_one();
}

std::optional<ArenaBufferMaker::Buffers> ArenaBufferMaker::takeFitting(std::size_t vertexBytes, std::size_t indexBytes)
{
    const std::lock_guard lock(mutex_);
    // Takes the earliest finished pair that fits, not the tightest; the returned sizes are the
    // pair's real ones and may exceed those asked for.
    const auto it = std::find_if(made_.begin(), made_.end(), [&](const Buffers& b) {
        return b.vertexBytes >= vertexBytes && b.indexBytes >= indexBytes;
    });
    if (it == made_.end()) {
        return std::nullopt;
    }
    const Buffers taken = *it;
    made_.erase(it);
    return taken;
}

std::size_t ArenaBufferMaker::vertexBytesComing() const
{
    const std::lock_guard lock(mutex_);
    // A pair counts once, in progress, queued or made; one whose allocation failed drops out of
    // the sum.
    std::size_t bytes = inProgressBytes_;
    for (const Request& request : requests_) {
        bytes += request.vertexBytes;
    }
    for (const Buffers& buffers : made_) {
        bytes += buffers.vertexBytes;
    }
    return bytes;
}

bool ArenaBufferMaker::making() const
{
    const std::lock_guard lock(mutex_);
    // Without a living thread queued requests would never be made, so the answer is false and a
    // caller does not wait for them.
    return alive_ > 0 && (inProgress_ > 0 || !requests_.empty());
}

void ArenaBufferMaker::dropSpares(QOpenGLFunctions_3_3_Core& gl)
{
    const std::lock_guard lock(mutex_);
    // Pairs already in progress are not stopped; they join the made ones later and can still be
    // taken.
    requests_.clear();
    deleteMade(gl);
}

// Called with the lock held and a context of the share group current.
void ArenaBufferMaker::deleteMade(QOpenGLFunctions_3_3_Core& gl)
{
    for (const Buffers& buffers : made_) {
        const GLuint names[2] = {buffers.vertexBuffer, buffers.indexBuffer};
        gl.glDeleteBuffers(2, names);
    }
    made_.clear();
}

void ArenaBufferMaker::run(std::stop_token stop, QOpenGLContext* sharing, QOffscreenSurface* surface)
{
    QOpenGLContext context;
    context.setFormat(sharing->format());
    context.setShareContext(sharing);
    QOpenGLFunctions_3_3_Core* gl = nullptr;
    // Qt can create a context even when sharing fails, so the share context is compared as well;
    // buffers from an unshared context would mean nothing to the one that draws.
    if (context.create() && context.shareContext() == sharing && context.makeCurrent(surface)) {
        gl = currentGL33();
    }
    if (gl == nullptr) {
        // The thread that draws makes its arenas itself once no thread here is left to.
        const std::lock_guard lock(mutex_);
        --alive_;
        return;
    }
    while (true) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            // The wait returns its predicate even after a stop, so with requests still queued a
            // stopping thread makes one more pair and leaves at the check below.
            if (!wake_.wait(lock, stop, [this] { return !requests_.empty(); })) {
                break;
            }
            request = requests_.front();
            requests_.pop_front();
            ++inProgress_;
            inProgressBytes_ += request.vertexBytes;
        }
        // Runs without the lock: the driver may take long, and request and takeFitting must not
        // wait for it.
        const std::optional<Buffers> made = makePair(*gl, request.vertexBytes, request.indexBytes);
        const std::lock_guard lock(mutex_);
        --inProgress_;
        inProgressBytes_ -= request.vertexBytes;
        if (made) {
            made_.push_back(*made);
        }
        if (stop.stop_requested()) {
            break;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        // The first thread to stop deletes every pair made so far, whoever made it, as the names
        // are shared; threads stopping later delete what was added since.
        deleteMade(*gl);
        --alive_;
    }
    context.doneCurrent();
}

} // namespace stratavue
