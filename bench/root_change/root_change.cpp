// Presses a key in a window through XTEST and prints the seconds from the
// key to the root window's new wallpaper: the moment the server has taken
// the second of the two root properties a setter changes together
// (_XROOTPMAP_ID, then ESETROOT_PMAP_ID) and, after it, whatever that
// setter sent under the same grab (a round trip waits for the grab's end).
//
//   bench_root_change WINDOW ROUNDS [KEY]
//
// KEY is alt+n unless given (a letter, optionally after alt+). One figure a
// round on stdout; the rounds are half a second apart so that each change
// finds the program idle. Exit code 1 when a round saw no new wallpaper
// within ten seconds.
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t kAltL = 0xffe9;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The first keycode whose unshifted symbol is keysym, or 0.
xcb_keycode_t Keycode(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k)
        if (syms[k * map->keysyms_per_keycode] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    std::free(map);
    return found;
}

void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

void Key(xcb_connection_t* c, std::uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_root_change WINDOW ROUNDS [KEY]\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const int rounds = std::atoi(argv[2]);
    std::string key = argc > 3 ? argv[3] : "alt+n";
    const bool alt = key.rfind("alt+", 0) == 0;
    if (alt) key = key.substr(4);
    if (key.size() != 1) {
        std::fprintf(stderr, "bench_root_change: KEY is a letter, optionally after alt+\n");
        return 2;
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_root_change: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t esetroot = Atom(c, "ESETROOT_PMAP_ID");
    const xcb_keycode_t altCode = Keycode(c, kAltL), letterCode = Keycode(c, static_cast<unsigned char>(key[0]));
    if (!letterCode || (alt && !altCode)) {
        std::fprintf(stderr, "bench_root_change: the keyboard has no key for %s\n", argv[3] ? argv[3] : "alt+n");
        return 2;
    }
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, mask);

    for (int round = 0; round < rounds; ++round) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        Sync(c);
        while (xcb_generic_event_t* stale = xcb_poll_for_event(c)) std::free(stale);

        const auto start = std::chrono::steady_clock::now();
        if (alt) Key(c, XCB_KEY_PRESS, altCode);
        Key(c, XCB_KEY_PRESS, letterCode);
        Key(c, XCB_KEY_RELEASE, letterCode);
        if (alt) Key(c, XCB_KEY_RELEASE, altCode);
        xcb_flush(c);

        bool changed = false;
        const auto deadline = start + std::chrono::seconds(10);
        while (!changed && std::chrono::steady_clock::now() < deadline) {
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&p, 1, 50);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                    const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (notify->window == root && notify->atom == esetroot && notify->state == XCB_PROPERTY_NEW_VALUE)
                        changed = true;
                }
                std::free(event);
            }
            if (xcb_connection_has_error(c)) break;
        }
        if (!changed) {
            std::fprintf(stderr, "bench_root_change: round %d: no new wallpaper\n", round + 1);
            return 1;
        }
        Sync(c);  // held until the setter lets go of the server
        std::printf("%.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    xcb_disconnect(c);
    return 0;
}
