/*
 * Copies the library window's client area into an XRGB8 base image one pixel at a time, then
 * writes that image as a PNG at a UTF-8 path, and reports success only when every step worked.
 */
#include "runtime/shell/window_capture.h"

#include "runtime/core/host_services.h"
#include "runtime/data/text_conversion.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_writer.h"
#include "vudav/system/window.h"

namespace runtime {

bool CapturePresentedWindow(const std::string& pngPath) {
    const host::HWND window = VuDav::GetLibraryWindowHandle();
    host::RECT client{};
    if (!window || !host::GetClientRect(window, &client)) return false;
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return false;
    VuDav::BASEIMAGE image{};
    if (VuDav::CreateXRGB8BaseImage(width, height, &image) != 0) return false;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image.Pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * image.Pitch);
        // The top byte of each pixel is masked off, so each stored value carries only the red,
        // green and blue channels.
        for (int x = 0; x < width; ++x) row[x] = host::WindowSurfacePixel(window, x, y) & 0x00FFFFFFu;
    }
    const std::u16string path = Utf8ToWide(pngPath.c_str());
    const int result = VuDav::WritePngFile(path.c_str(), &image, 6);
    // The image is released whether or not the write worked; only a zero result from the writer
    // counts as success.
    VuDav::ReleaseBaseImage(&image);
    return result == 0;
}

}  // namespace runtime
