// Build tool: writes the program's icon as a PPM on stdout, so the desktop
// file's PNG is made from the very pixels the program registers.
#include <cstdio>

#include "resources/resources.h"

// The tool links icon.cpp alone; registering is the program's business.
void RegisterIconResource(const IconTemplate&) {}

int main()
{
    const IconTemplate& icon = ProgramIcon();
    std::printf("P3\n32 32\n255\n");
    for (int i = 0; i < 32 * 32; ++i) {
        const RGBQUAD& c = icon.palette[icon.pixels[i] & 15];
        std::printf("%d %d %d\n", c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    return 0;
}
