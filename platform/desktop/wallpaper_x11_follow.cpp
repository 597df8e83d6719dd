// The X root's wallpaper laid out again when monitors come and go: a
// thread watches the root for RandR's screen changes and the root's new
// size, and once a burst of them has passed it draws the wallpaper again.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "desktop/wallpaper_host.h"

namespace kv::wallpaper {

namespace {

// A burst of changes (xrandr sets several monitors one request at a
// time; a dock changes outputs, then the screen) ends when none follows
// for this long.
constexpr int kQuietMs = 150;

class Follower {
public:
    ~Follower() { Stop(); }

    void Start(Followed followed) {
        Stop();
        if (pipe2(wake_, O_CLOEXEC) != 0) return;
        followed_ = std::move(followed);
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            CloseWake();
        }
    }

    void Stop() {
        if (thread_.joinable()) {
            const char stop = 1;
            while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {}
            thread_.join();
        }
        CloseWake();
    }

private:
    void CloseWake() {
        for (int& fd : wake_) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }

    void Run() {
        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
        if (!c || xcb_connection_has_error(c)) {
            if (c) xcb_disconnect(c);
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.data) {
            xcb_disconnect(c);
            return;
        }
        const xcb_window_t root = it.data->root;
        // The root's own size changes arrive as ConfigureNotify; RandR adds
        // the changes of outputs and monitors that leave the size alone,
        // which a tiled wallpaper does not care about (nor then loads RandR's library).
        const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, mask);
        if (followed_.style != Style::Tile) {
            xcb_query_extension_reply_t* randr =
                xcb_query_extension_reply(c, xcb_query_extension(c, 5, "RANDR"), nullptr);
            if (randr && randr->present) {
                std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
                xcb_randr_select_input(c, root,
                                       XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                           XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
            }
            std::free(randr);
        }
        xcb_flush(c);

        bool pending = false;
        for (;;) {
            pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            const int ready = poll(fds, 2, pending ? kQuietMs : -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (fds[1].revents & POLLIN)) break;
            if (ready == 0) {
                pending = false;
                LayOut();
                continue;
            }
            bool changed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                changed = true;  // anything selected on the root is a change of screen or monitors
                std::free(event);
            }
            if (xcb_connection_has_error(c)) break;
            pending = pending || changed;
        }
        xcb_disconnect(c);
    }

    void LayOut() {
        img::Image image;
        if (!followed_.load || !followed_.load(&image)) return;
        Request request;
        request.image = &image;
        request.style = followed_.style;
        request.background = followed_.background;
        X11Pending prepared = PrepareOnX11(request);
        if (!prepared) return;
        int monitors = 0, width = 0, height = 0;
        PreparedLayout(*prepared, &monitors, &width, &height);
        if (ShowPreparedOnX11(std::move(prepared)) && followed_.laidOut) followed_.laidOut(monitors, width, height);
    }

    Followed followed_;
    std::thread thread_;
    int wake_[2] = {-1, -1};
};

Follower& TheFollower() {
    static Follower follower;
    return follower;
}

std::mutex& FollowerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void FollowMonitors(Followed followed) {
    std::lock_guard<std::mutex> lock(FollowerMutex());
    TheFollower().Start(std::move(followed));
}

void StopFollowingMonitors() {
    std::lock_guard<std::mutex> lock(FollowerMutex());
    TheFollower().Stop();
}

}  // namespace kv::wallpaper
