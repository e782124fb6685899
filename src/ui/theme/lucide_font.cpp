// The icon font, built into the program so the window never depends on a
// file being installed next to it.
#include <cstddef>

#ifndef TAMSIVANE_LUCIDE_TTF
#error "TAMSIVANE_LUCIDE_TTF must name the icon font file"
#endif

__asm__(
    ".section .rodata\n"
    ".global tamsivane_lucide_ttf\n"
    ".hidden tamsivane_lucide_ttf\n"
    ".balign 16\n"
    "tamsivane_lucide_ttf:\n"
    ".incbin \"" TAMSIVANE_LUCIDE_TTF
    "\"\n"
    ".global tamsivane_lucide_ttf_end\n"
    ".hidden tamsivane_lucide_ttf_end\n"
    "tamsivane_lucide_ttf_end:\n"
    ".byte 0\n"
    ".previous\n");
