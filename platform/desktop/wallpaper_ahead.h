// A wallpaper made ready while its bitmap is being written. The bitmap a
// program writes is most often handed to SystemParametersInfo next, so the
// virtual desktop's picture (under a temporary name) and the X root pixmap
// (made, not shown) are made on the background worker during the write.
// The call takes them only when they were made for exactly what it is
// asked; anything else undoes them. Once one goes unused, no more are made
// until a wallpaper from a just-written bitmap again finds none ready.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/image.h"
#include "desktop/wallpaper_host.h"

namespace kv::wallpaper {

struct AheadKey {
    const img::Image* image = nullptr;
    Style style = Style::Tile;
    std::uint32_t background = 0;
    int width = 0, height = 0;  // of the virtual desktop
    HostKind host = HostKind::None;
    std::string desktop;  // the virtual desktop's path
    bool operator==(const AheadKey&) const = default;
};

struct AheadParts {
    std::optional<atomic::File> desktop;  // for the taker to commit over the desktop's path
    X11Pending x11;                       // for X11 only
};

// The image must stay unchanged until DropAhead names it or the parts are taken.
void StartAhead(const AheadKey& key);
// The parts made for this key, once done; false when there are none or
// they were made for something else (and then undone).
bool TakeAhead(const AheadKey& key, AheadParts* parts);
// Waits for and undoes what was made from this image (null: from any).
void DropAhead(const img::Image* image);
// A wallpaper from a bitmap just written found nothing made ready for it.
void NoteAheadMissed();
// Whether a wallpaper is being made, or is made, from this image.
bool AheadPending(const img::Image* image);

}  // namespace kv::wallpaper
