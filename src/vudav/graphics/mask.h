// Mask screens: the screen mask, one byte per pixel of the largest draw
// target asked for so far, where 0 lets drawing through and any other value
// keeps the old pixel; and Mask images (handle type 7 "Mask"), one-byte
// pictures loaded from image files and stamped into the screen mask.
//
// Every 2-D draw brackets its work with BeginScreenMaskDraw and
// EndScreenMaskDraw while masking is on. The software renderer then draws
// into a work image of the mask's size instead of the draw target: the
// first begin copies the draw target's rectangle into it, the last end
// copies back only the pixels whose mask byte is 0. On a device the same
// work goes to the back end through the Graphics_Platform_Mask_ entries.
//
// Main thread only, like all drawing; a Mask image load may run as an
// async job, and every use of its handle first finishes the job.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

inline constexpr int kMaskImageHandleMax = 32768;

// The entry of a Mask handle: the bytes of the picture, rows of Pitch bytes
// (the width rounded up to a multiple of 4).
struct MASK_IMAGE_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    std::uint8_t* Buffer;
    int Pitch;
    int Width;
    int Height;
    int BufferOwned;  // the delete callback frees Buffer
};

// ---- the manager ----
// Registers handle type 7 "Mask". -1 when already started.
int InitializeMaskManager();
// Deletes the screen mask and every Mask handle and unregisters the type.
// -1 when not started.
int TerminateMaskManager();

// ---- the screen mask ----
// Makes the screen mask for the screen size and switches masking on. -1
// before start-up or when the storage cannot be made.
int CreateScreenMask();
// Switches masking off and frees the mask with its work image and device
// objects. -1 before start-up.
int DeleteScreenMask();
// After a device reset or a screen change: when the mask was created, new
// (cleared) storage for the current draw target's size, and masking on
// again when it was asked for. -1 before start-up.
int RecreateScreenMask();
// Frees the storage, the work image and the device objects but keeps the
// created and use flags (before a device reset). -1 before start-up.
int ReleaseScreenMaskSurface();
// Storage of at least width x height when createFlag is set: a mask that
// exists only grows (each side the larger of old and new) and keeps its
// bytes and its work image's pixels. 0, or -1 when memory runs out.
int CreateScreenMaskStorage(int createFlag, int width, int height);
// -1 without the manager or storage; else ends a pending masked draw and
// sets the use flag. Masking is active while the flag is set and the
// mask is created: software drawing then goes into the work image.
int SetUseScreenMaskFlag(int flag);
int GetUseScreenMaskFlag();
// 1 while masking is active (use flag and a created mask).
int IsScreenMaskActive();
// Fills the rows of the draw target's height with 0xFF (flag set: nothing
// is drawn there) or 0. -1 without the manager or storage.
int FillScreenMask(int flag);
// Stamps the Mask image at (x, y), clipped to the draw area: mode 0 ANDs
// its bytes into the screen mask, 1 ORs them, 2 copies them, any other
// mode changes nothing. -1 without the manager or for a bad handle; 0 when
// there is no storage.
int DrawMaskImageToScreenMask(int x, int y, int maskImage, int mode);

// ---- Mask images ----
// A Mask handle from an image file (path in the current char code), or -1.
// With async loading on the load is queued and the handle returned at once.
int LoadMaskImage(const char* path);
int LoadMaskImageW(const char16_t* path);
// The same from an image in memory (the caller's bytes are read at once,
// never kept; no async job).
int LoadMaskImageFromMem(const void* image, std::size_t size);
int GetMaskImageSize(int* width, int* height, int maskImage);
// Deletes one handle through the handle manager.
int ReleaseHandleEntry(int handle);
// Deletes every Mask handle. -1 before start-up.
int DeleteAllMaskImages();
// The entry of a valid Mask handle, or null. Outside an async job
// (asyncThread 0) a pending load is finished first; null when it failed.
MASK_IMAGE_ENTRY* GetMaskImageEntry(int maskImage, int asyncThread = 0);

// ---- the masked draw bracket ----
// Opens a masked draw over the rectangle (clipped to the draw area); only
// the outermost of nested pairs does the work. 0.
int BeginScreenMaskDraw(int x1, int y1, int x2, int y2);
// Closes it: the outermost end copies the drawn pixels whose mask byte is
// 0 to the draw target. 0.
int EndScreenMaskDraw(int x1, int y1, int x2, int y2);
// A masked draw kept open over the whole draw area by a drawing path that
// draws many pieces: opened when masking is active and none is open; the
// next begin, use-flag change, draw-area change, clear or flip ends it.
int OpenPendingScreenMaskDraw();
// Ends a pending masked draw over the current draw area. 0.
int ClosePendingScreenMaskDraw();
int IsScreenMaskDrawPending();

// ---- what tests and the draw state read ----
// The screen mask's bytes and size (null and 0 when there is none).
const std::uint8_t* GetScreenMaskBuffer(int* width, int* height, int* pitch);
// The open begin/end pairs.
int GetScreenMaskNestCount();
// Graphics start-up's reset of the draw state: the use flag off, nothing
// else touched (the manager may not run yet).
void ResetScreenMaskUseFlag();

}  // namespace VuDav
