/*
 * Makes a wallpaper on the background worker before it is asked for, holding at most one in a
 * shared slot. StartAhead puts a record in the slot and queues Make, which fills its parts;
 * TakeAhead empties the slot, compares keys, waits for the worker and hands the parts over. A
 * record discarded instead of taken also clears the enabled flag, and StartAhead then does nothing
 * until NoteAheadMissed sets it.
 */
#include "desktop/wallpaper_ahead.h"

#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/background.h"

namespace kv::wallpaper {

namespace {

struct Ahead {
    AheadKey key;
    std::mutex mutex;
    std::condition_variable doneChanged;
    // Set under mutex together with parts. Once it is true the worker no longer touches parts, so
    // whoever has waited may use them without the lock.
    bool done = false;
    AheadParts parts;
};

void Wait(Ahead& a);
void Undo(AheadParts& parts);

struct Pending {
    std::mutex mutex;
    std::shared_ptr<Ahead> ahead;
    bool enabled = true;
    // A process that ends with one never taken leaves no temporary file.
    ~Pending() {
        if (!ahead) return;
        Wait(*ahead);
        Undo(ahead->parts);
    }
};

Pending& State() {
    static Pending pending;
    return pending;
}

// As SystemParametersInfo makes them: the desktop's picture on a thread of
// its own while the root pixmap is sent.
void Make(Ahead* a) {
    Request request;
    request.image = a->key.image;
    request.style = a->key.style;
    request.background = a->key.background;
    AheadParts parts;
    // The lambda fills only parts.desktop and this thread only parts.x11, so neither needs a lock
    // before the join.
    auto render = [&] { parts.desktop = RenderDesktopAside(request, a->key.width, a->key.height, a->key.desktop); };
    std::thread renderer;
    try {
        renderer = std::thread(render);
    } catch (const std::system_error&) {
        render();
    }
    if (a->key.host == HostKind::X11) parts.x11 = PrepareOnX11(request);
    if (renderer.joinable()) renderer.join();
    std::lock_guard<std::mutex> lock(a->mutex);
    a->parts = std::move(parts);
    a->done = true;
    a->doneChanged.notify_all();
}

void Wait(Ahead& a) {
    std::unique_lock<std::mutex> lock(a.mutex);
    a.doneChanged.wait(lock, [&a] { return a.done; });
}

void Undo(AheadParts& parts) {
    parts.desktop.reset();
    parts.x11.reset();
}

// Takes the pending one out, for the caller to wait for.
std::shared_ptr<Ahead> TakePending(const img::Image* image) {
    Pending& p = State();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.ahead || (image && p.ahead->key.image != image)) return nullptr;
    // The move leaves the slot empty, so of two callers only one gets the record.
    return std::move(p.ahead);
}

void Discard(const std::shared_ptr<Ahead>& ahead) {
    if (!ahead) return;
    // The slot's mutex is not held during this wait, so AheadPending can answer while a render is
    // still running.
    Wait(*ahead);
    Undo(ahead->parts);
    Pending& p = State();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.enabled = false;
}

}  // namespace

void StartAhead(const AheadKey& key) {
    if (!key.image) return;
    Discard(TakePending(nullptr));
    auto ahead = std::make_shared<Ahead>();
    ahead->key = key;
    {
        Pending& p = State();
        std::lock_guard<std::mutex> lock(p.mutex);
        // Also the way out when the Discard above has just undone an untaken record: of two
        // bitmaps written with no wallpaper set between them, the second starts nothing.
        if (!p.enabled) return;
        p.ahead = ahead;
    }
    kv::background::Run([ahead] { Make(ahead.get()); });
}

bool TakeAhead(const AheadKey& key, AheadParts* parts) {
    std::shared_ptr<Ahead> ahead = TakePending(nullptr);
    if (!ahead) return false;
    if (!(ahead->key == key)) {
        Discard(ahead);
        return false;
    }
    Wait(*ahead);
    *parts = std::move(ahead->parts);
    return true;
}

void DropAhead(const img::Image* image) { Discard(TakePending(image)); }

bool AheadPending(const img::Image* image) {
    Pending& p = State();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.ahead && p.ahead->key.image == image;
}

void NoteAheadMissed() {
    Pending& p = State();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.enabled = true;
}

}  // namespace kv::wallpaper
