// The accelerator table "Korvalen". The letters are character entries, so
// they match only the lower-case character as typed: Alt+Shift+N does not
// load the next image.
#include "resources/resources.h"

void RegisterProgramAccelerators() {
    AcceleratorTemplate table;
    table.name = "Korvalen";
    table.entries = {
        {FALT, static_cast<WORD>('n'), 103},        // Load Next Image
        {FVIRTKEY, static_cast<WORD>(VK_F1), 104},  // Help
        {FALT, static_cast<WORD>('o'), 105},        // Options
    };
    RegisterAcceleratorResource(table);
}
