// JPEG through libjpeg: the reader of the loader chain and the writer of
// the savers.
//
// libjpeg reports errors by longjmp: no object with a destructor is alive
// between the setjmp and the libjpeg calls, and the blocks that must be
// freed after a jump are held in volatile locals.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "vudav/file/win_file.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"
#include "vudav/image/image_writer.h"
#include "vudav/image/image_writer_internal.h"

// After the host's types: jpeglib.h defines TRUE and FALSE as macros, and it
// needs FILE and size_t before it.
#include <jpeglib.h>
// jerror.h after jpeglib.h, which it extends.
#include <jerror.h>

namespace VuDav {

namespace {

// This is the size of both the input buffer filled from the stream and the output buffer flushed
// to the file.
constexpr std::size_t kJpegBufferSize = 4096;

// Pub comes first, so libjpeg's err pointer can be cast back to the whole struct to reach Jump.
struct JpegErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

// libjpeg calls this on a fatal error; the longjmp returns 1 to the setjmp of the reader or
// writer, whose branch does the cleanup.
void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->Jump, 1);
}
// A damaged image is refused quietly like every other loader's.
void JpegQuietMessage(j_common_ptr) {}

void SetUpErrors(JpegErrorManager* err) {
    jpeg_std_error(&err->Pub);
    err->Pub.error_exit = JpegErrorExit;
    err->Pub.output_message = JpegQuietMessage;
}

// ---- Source over a loader stream ----

struct JpegStreamSource {
    jpeg_source_mgr Pub;
    JOCTET* Buffer;
    // An empty first fill is treated as a fatal error rather than as a cut-off file.
    int StartOfFile;
    LOADER_STREAM* Stream;
    // The stream size is captured at setup, and the bytes left are measured against it with Tell.
    std::int64_t DataSize;
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<JpegStreamSource*>(cinfo->src)->StartOfFile = 1; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    LOADER_STREAM* s = src->Stream;
    const std::int64_t left = src->DataSize - s->Tell(s->Data);
    // Takes the smaller of the remaining bytes and the buffer size: 10000 left gives 4096, 300
    // gives 300, and zero or less gives 0.
    std::size_t bytes = left > static_cast<std::int64_t>(kJpegBufferSize - 1) ? kJpegBufferSize
                        : left > 0                                          ? static_cast<std::size_t>(left)
                                                                            : 0;
    if (bytes != 0 && !LoaderReadExact(s, src->Buffer, bytes)) bytes = 0;
    if (bytes == 0) {
        if (src->StartOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An inserted end-of-image marker completes a cut-off file.
        src->Buffer[0] = 0xFF;
        src->Buffer[1] = JPEG_EOI;
        bytes = 2;
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = bytes;
    src->StartOfFile = 0;
    return TRUE;
}

// A skip past the buffer refills it. FillInputBuffer never returns FALSE, so a skip beyond the
// data keeps receiving the two-byte end marker until the count is used up.
void SkipInputData(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    if (count <= 0) return;
    while (count > static_cast<long>(src->Pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->Pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->Pub.next_input_byte += count;
    src->Pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// The manager and its buffer come from libjpeg's permanent pool and are freed by jpeg_destroy. An
// existing source is reused, and only its callbacks, stream and size are reset.
void SetStreamSource(j_decompress_ptr cinfo, LOADER_STREAM* stream) {
    if (cinfo->src == nullptr) {
        auto* src = static_cast<JpegStreamSource*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegStreamSource)));
        src->Buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegBufferSize));
        cinfo->src = &src->Pub;
    }
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    src->Pub.init_source = InitSource;
    src->Pub.fill_input_buffer = FillInputBuffer;
    src->Pub.skip_input_data = SkipInputData;
    src->Pub.resync_to_restart = jpeg_resync_to_restart;
    src->Pub.term_source = TermSource;
    src->Stream = stream;
    src->DataSize = LoaderStreamSize(stream);
    src->Pub.bytes_in_buffer = 0;
    src->Pub.next_input_byte = nullptr;
}

// ---- Destination over a file for writing ----

struct JpegFileDestination {
    jpeg_destination_mgr Pub;
    host::HANDLE File;
    JOCTET* Buffer;
};

// The buffer comes from the per-image pool, so libjpeg frees it when the compression ends or is
// aborted.
void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegFileDestination*>(cinfo->dest);
    dest->Buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegBufferSize));
    dest->Pub.next_output_byte = dest->Buffer;
    dest->Pub.free_in_buffer = kJpegBufferSize;
}

// A write that does not take every byte ends the compression with an error.
void WriteOrFail(j_compress_ptr cinfo, const void* data, std::size_t size) {
    auto* dest = reinterpret_cast<JpegFileDestination*>(cinfo->dest);
    if (!WriteAllToFile(dest->File, data, size)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegFileDestination*>(cinfo->dest);
    WriteOrFail(cinfo, dest->Buffer, kJpegBufferSize);
    dest->Pub.next_output_byte = dest->Buffer;
    dest->Pub.free_in_buffer = kJpegBufferSize;
    return TRUE;
}

// jpeg_finish_compress calls this, and only the used part is flushed: with 1000 bytes still free,
// 3096 are written.
void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegFileDestination*>(cinfo->dest);
    const std::size_t used = kJpegBufferSize - dest->Pub.free_in_buffer;
    if (used != 0) WriteOrFail(cinfo, dest->Buffer, used);
}

void SetFileDestination(j_compress_ptr cinfo, host::HANDLE file) {
    if (cinfo->dest == nullptr) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegFileDestination)));
    }
    auto* dest = reinterpret_cast<JpegFileDestination*>(cinfo->dest);
    dest->Pub.init_destination = InitDestination;
    dest->Pub.empty_output_buffer = EmptyOutputBuffer;
    dest->Pub.term_destination = TermDestination;
    dest->File = file;
}

}  // namespace

int ReadJpegImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    std::uint8_t first = 0;
    // One byte is peeked so that non-JPEG data is refused before libjpeg is set up. The rewind
    // comes before the test, so a refused stream is back at 0.
    if (!LoaderReadExact(stream, &first, 1)) return -1;
    stream->Seek(stream->Data, 0, STREAM_SEEKTYPE_SET);
    if (first != 0xFF) return -1;

    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // The pointer is volatile so that, after a longjmp, the jump branch sees the last stored value
    // and frees it.
    std::uint8_t* volatile pixels = nullptr;
    cinfo.err = &err.Pub;
    SetUpErrors(&err);
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (pixels != nullptr) FreeGraphicsMemory(pixels);
        return -1;
    }
    // The installed library's interface version and record size.
    jpeg_create_decompress(&cinfo);
    SetStreamSource(&cinfo, stream);
    // The size is refused past the base-image limit, and when the file's bytes cannot justify it,
    // before libjpeg sizes its buffers.
    jpeg_read_header(&cinfo, TRUE);
    // Refused past the base-image limit before libjpeg sizes its buffers,
    // and past what the file's bytes justify (a cut-off file is completed).
    if (CheckedImageBytes(cinfo.image_width, cinfo.image_height, cinfo.num_components, nullptr) < 0 ||
        !PixelsJustified(cinfo.image_width, cinfo.image_height, LoaderStreamSize(stream)))
        ERREXIT(&cinfo, JERR_WIDTH_OVERFLOW);
#ifdef JCS_EXTENSIONS
    // Three-component output straight in blue, green, red order, into the
    // pixel block: the same samples the red-first order would give.
    const bool direct = cinfo.out_color_space == JCS_RGB;
    // JCS_EXT_BGR makes libjpeg write blue, green, red, the same order the manual three-component
    // path below produces.
    if (direct) cinfo.out_color_space = JCS_EXT_BGR;
#else
    const bool direct = false;
#endif
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.output_components;
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    if (components != 1 && components != 3 && components != 4) ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);
    // Four components are folded into three bytes per pixel, so the block is sized for three.
    const int outBytes = components == 4 ? 3 : components;
    std::int32_t pitch = 0;
    const std::int64_t bytes = CheckedImageBytes(width, height, outBytes, &pitch);
    if (bytes < 0) ERREXIT(&cinfo, JERR_WIDTH_OVERFLOW);
    // One staging row comes from libjpeg's image pool; it is used only when samples need
    // reordering.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(width * components), 1);
    pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(bytes)));
    if (pixels == nullptr) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* out = pixels + static_cast<std::size_t>(cinfo.output_scanline) * static_cast<std::size_t>(pitch);
        // Grey rows and direct BGR rows are decoded straight into the block at the offset of their
        // scanline.
        if (components == 1 || direct) {
            JSAMPROW rows[1] = {out};
            jpeg_read_scanlines(&cinfo, rows, 1);
            continue;
        }
        // A call that yields no row leaves output_scanline unchanged, so the loop tries again.
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) continue;
        const JSAMPLE* s = row[0];
        if (components == 3) {
            for (int x = 0; x < width; ++x, s += 3, out += 3) {
                out[0] = s[2];
                out[1] = s[1];
                out[2] = s[0];
            }
        } else {
            for (int x = 0; x < width; ++x, s += 4, out += 3) {
                // Each of the first three samples is scaled by the fourth and written in reverse
                // order: 200, 100, 50 with 128 give 25, 50, 100.
                out[0] = static_cast<std::uint8_t>(s[3] * s[2] / 255);
                out[1] = static_cast<std::uint8_t>(s[3] * s[1] / 255);
                out[2] = static_cast<std::uint8_t>(s[3] * s[0] / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    COLOR_FORMAT format{};
    if (components == 1) {
        InitGray8ColorFormat(&format);
    } else {
        InitFullColorFormat(&format);
    }
    // After destroy, the pixel block belongs to the image.
    jpeg_destroy_decompress(&cinfo);
    return SetLoadedImage(image, format, width, height, pitch, pixels);
}

int WriteJpegFile(const char16_t* path, const BASEIMAGE* image, int quality) {
    if (image->Width <= 0 || image->Height <= 0) return -1;
    DeleteFileByPath(path);
    const host::HANDLE file = OpenFileForWrite(path);
    if (file == nullptr) return -1;
    const int width = image->Width;
    const int height = image->Height;

    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    // The pointer is volatile so that the jump branch frees the rows last stored; FreeImageRows
    // accepts the null it holds before MakeImageRows.
    std::uint8_t** volatile rows = nullptr;
    cinfo.err = &err.Pub;
    SetUpErrors(&err);
    // Any libjpeg error, including a failed write in the destination, frees the rows, closes the
    // file, destroys the compressor and returns -1.
    if (setjmp(err.Jump)) {
        FreeImageRows(rows, height);
        CloseFileForWrite(file);
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    SetFileDestination(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so that is set first, and the quality is set after
    // the defaults; TRUE limits the quantisation tables to baseline.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // A null result jumps to the cleanup branch as an out-of-memory error.
    rows = MakeImageRows(image, false);
    if (rows == nullptr) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
    // All rows are passed in one call; jpeg_finish_compress then flushes the tail through
    // TermDestination.
    jpeg_write_scanlines(&cinfo, const_cast<JSAMPARRAY>(rows), static_cast<JDIMENSION>(height));
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    CloseFileForWrite(file);
    FreeImageRows(rows, height);
    return 0;
}

}  // namespace VuDav
