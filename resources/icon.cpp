// The icon "Korvalen": a framed landscape (sky, sun, a snow-capped
// mountain, green hills and a lake) in the 16 standard VGA colours.
#include "resources/resources.h"

#include <cstdlib>

namespace {

enum Colour : BYTE {
    Black = 0,
    DarkRed = 1,
    DarkGreen = 2,
    Olive = 3,
    Navy = 4,
    Purple = 5,
    Teal = 6,
    Silver = 7,
    Grey = 8,
    Red = 9,
    Lime = 10,
    Yellow = 11,
    Blue = 12,
    Magenta = 13,
    Cyan = 14,
    White = 15,
};

IconTemplate Build() {
    IconTemplate icon{};
    icon.name = "Korvalen";
    static const BYTE vga[16][3] = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
    };
    for (int i = 0; i < 16; ++i) icon.palette[i] = RGBQUAD{vga[i][2], vga[i][1], vga[i][0], 0};

    auto at = [&icon](int x, int y) -> BYTE& { return icon.pixels[y * 32 + x]; };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            BYTE c;
            if (y < 12)
                c = Cyan;
            else if (y < 20)
                c = Lime;
            else
                c = DarkGreen;
            at(x, y) = c;
        }
    }
    // Sun, upper right.
    for (int y = 4; y <= 12; ++y)
        for (int x = 18; x <= 26; ++x)
            if ((x - 22) * (x - 22) + (y - 8) * (y - 8) <= 9) at(x, y) = Yellow;
    // Mountain: a peak at (11, 6) whose slopes reach the hills at row 19,
    // with snow on its top rows.
    for (int y = 6; y < 20; ++y) {
        const int half = y - 6;
        for (int x = 11 - half; x <= 11 + half; ++x) {
            if (x < 0 || x > 31) continue;
            at(x, y) = (y < 10) ? White : (x <= 11 ? Grey : Silver);
        }
    }
    // Rolling hill in front of the mountain.
    for (int x = 0; x < 32; ++x) {
        const int top = 17 + std::abs(x - 22) / 4;
        for (int y = top; y < 20; ++y) at(x, y) = DarkGreen;
    }
    // Lake in the foreground.
    for (int y = 22; y <= 26; ++y)
        for (int x = 6 + (26 - y); x <= 20 - (26 - y) / 2; ++x) at(x, y) = Blue;
    // The frame: a white mat inside two rings of olive wood and a black outline.
    for (int ring = 3; ring >= 0; --ring) {
        const BYTE c = ring == 0 ? Black : (ring == 3 ? White : Olive);
        for (int i = ring; i < 32 - ring; ++i) {
            at(i, ring) = c;
            at(i, 31 - ring) = c;
            at(ring, i) = c;
            at(31 - ring, i) = c;
        }
    }
    return icon;
}

}  // namespace

const IconTemplate& ProgramIcon() {
    static const IconTemplate icon = Build();
    return icon;
}

void RegisterProgramIcon() { RegisterIconResource(ProgramIcon()); }
