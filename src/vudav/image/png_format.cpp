/*
 * Chooses the output pixel format for a PNG colour type and whether a tRNS key applies, and
 * returns the bytes a pixel, or 0 when the type is refused.
 */
#include <cstring>

#include "vudav/image/png_internal.h"

namespace VuDav {

int SetPngOutputFormat(COLOR_FORMAT* f, int colorType, bool hasTrns) {
    switch (colorType) {
        case 0:
            if (!hasTrns) {
                InitGray8ColorFormat(f);
                return 1;
            }
            // A grey key needs an alpha channel, so keyed grey widens to four bytes a pixel.
            InitARGB8ColorFormat(f);
            return 4;
        case 2:
            if (!hasTrns) {
                InitFullColorFormat(f);
                return 3;
            }
            InitARGB8ColorFormat(f);
            return 4;
        case 3:
            if (hasTrns) {
                InitPAL8ColorFormat(f, 1);
            } else {
                InitPAL8ColorFormatNoPalette(f);
            }
            // Every palette entry starts at zero, so entries the file lacks stay zero.
            std::memset(f->Palette, 0, sizeof(f->Palette));
            return 1;
        case 4:
        case 6: InitARGB8ColorFormat(f); return 4;
        default: return 0;
    }
}

}  // namespace VuDav
