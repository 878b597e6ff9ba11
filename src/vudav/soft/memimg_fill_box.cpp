// The filled box.
#include "vudav/image/base_image.h"
#include "vudav/soft/memimg_shapes.h"
#include "vudav/soft/shape_geometry_internal.h"
#include "vudav/soft/solid_color_internal.h"

namespace VuDav {

void MemImg_FillBox(MEMIMG* destination, const host::RECT* rect, std::uint32_t color) {
    using namespace soft;
    if (!MemImg_IsValid(destination)) return;
    const MEMIMG_BASE* base = destination->Base;
    if (base->UsePalette == 1 || base->UseAlpha == 1) return;

    host::RECT box{0, 0, destination->Width, destination->Height};
    if (rect != nullptr)
        box = {std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
               std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    // The box also fills graphs' images, which the draw area need not lie
    // in: clipping to the image as well keeps every write inside it.
    const ShapeArea area = ClippedDrawArea(*destination);
    if (area.Empty()) return;
    const host::RECT clip{area.Left, area.Top, area.Right, area.Bottom};
    ClipRect(&box, &clip);
    const int width = box.right - box.left, height = box.bottom - box.top;
    if (width <= 0 || height <= 0) return;

    const ShapeTarget target{destination->Pixels, base->Pitch, base->ColorData->BytesPerPixel};
    WithSolidCombiner(base->ColorType, color, [&](const auto& combine) {
        for (int row = 0; row < height; ++row) combine.Row(target.At(box.left, box.top + row), width);
    });
}

}  // namespace VuDav
