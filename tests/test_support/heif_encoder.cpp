// The HEIF and AVIF writer of heif_encoder.h.
#include "test_support/heif_encoder.h"

#include <libheif/heif.h>

#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIXTURES_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FIXTURES_LEAK_CHECKED 1
#endif
#ifdef FIXTURES_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace test_support {
namespace {

// x265 keeps a few blocks of its first encoder set-up for the life of the
// process, out of any caller's reach; the leak checker is kept off while
// the encoders run so that those blocks do not fail every test that makes
// a HEIF file. Our own decoding is checked as ever.
struct LeakCheckPause {
#ifdef FIXTURES_LEAK_CHECKED
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#endif
};

}  // namespace

std::vector<std::uint8_t> HeifBytes(const std::vector<std::uint8_t>& pixels, int width, int height, bool alpha,
                                    bool avif) {
    [[maybe_unused]] const LeakCheckPause pause;
    std::vector<std::uint8_t> out;
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    bool ok = ctx && options && nclx &&
              heif_context_get_encoder_for_format(ctx, avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
                      .code == heif_error_Ok;
    // Lossless: no chroma subsampling and the identity matrix (RGB stored
    // as such), so the decoded pixels equal the written ones.
    ok = ok && heif_encoder_set_lossless(encoder, 1).code == heif_error_Ok;
    if (ok) heif_encoder_set_parameter_string(encoder, "chroma", "444");
    ok = ok && heif_image_create(width, height, heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                 &image).code == heif_error_Ok;
    ok = ok && heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const std::size_t row = std::size_t(width) * (alpha ? 4 : 3);
        for (int y = 0; y < height; ++y)
            std::memcpy(plane + std::size_t(y) * std::size_t(stride), pixels.data() + std::size_t(y) * row, row);
        nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(image, nclx);
        options->output_nclx_profile = nclx;
        ok = heif_context_encode_image(ctx, image, encoder, options, nullptr).code == heif_error_Ok;
    }
    heif_writer writer{1, [](heif_context*, const void* data, std::size_t size, void* user) {
                           auto* v = static_cast<std::vector<std::uint8_t>*>(user);
                           v->insert(v->end(), static_cast<const std::uint8_t*>(data),
                                     static_cast<const std::uint8_t*>(data) + size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    ok = ok && heif_context_write(ctx, &writer, &out).code == heif_error_Ok;
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    if (options) {
        options->output_nclx_profile = nullptr;
        heif_encoding_options_free(options);
    }
    if (nclx) heif_nclx_color_profile_free(nclx);
    if (ctx) heif_context_free(ctx);
    return ok ? out : std::vector<std::uint8_t>{};
}

}  // namespace test_support
