#include <dlfcn.h>

#include "host/media/ffmpeg_internal.h"
#include "host/media/media.h"
#include "host/library_symbols.h"
#include "host/testing.h"

namespace host::media {
namespace {

RuntimeLibraries<Ffmpeg> libraries;
Ffmpeg& table = libraries.table;

// By the names the linker would record, so a machine with other major
// versions sees the framework absent rather than a mismatched library.
bool Open() {
    void* avutil = dlopen(VUDAV_AVUTIL_SONAME, RTLD_NOW | RTLD_LOCAL);
    void* avcodec = dlopen(VUDAV_AVCODEC_SONAME, RTLD_NOW | RTLD_LOCAL);
    void* avformat = dlopen(VUDAV_AVFORMAT_SONAME, RTLD_NOW | RTLD_LOCAL);
    void* swscale = dlopen(VUDAV_SWSCALE_SONAME, RTLD_NOW | RTLD_LOCAL);
    void* swresample = dlopen(VUDAV_SWRESAMPLE_SONAME, RTLD_NOW | RTLD_LOCAL);
    bool ok = avutil && avcodec && avformat && swscale && swresample;
#define HOST_MEDIA_FIND(library, name) ok = ok && FindSymbol(library, #name, &table.name);
    HOST_MEDIA_FFMPEG_ENTRIES(HOST_MEDIA_FIND)
#undef HOST_MEDIA_FIND
    if (!ok) {
        // Kept open only when every entry point is there.
        for (void* l : {swresample, swscale, avformat, avcodec, avutil})
            if (l) dlclose(l);
        return false;
    }
    // Damaged input is answered through results, not written to the
    // terminal.
    table.av_log_set_level(AV_LOG_QUIET);
    return true;
}

}  // namespace

bool LoadLibraries() { return libraries.Load(Open); }

bool LibrariesMayLoad() { return libraries.MayLoad(); }

const Ffmpeg* Loaded() { return libraries.Loaded(); }

const Ffmpeg* UseLibraries() { return libraries.Use(Open); }

}  // namespace host::media

namespace host {
void SetMediaLibrariesAbsent(bool absent) { media::libraries.SetAbsentForTesting(absent); }
}  // namespace host
