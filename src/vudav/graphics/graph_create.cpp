/*
 * Builds graphs from image files, memory images, DIBs or base images, either at once or as queued
 * asynchronous jobs, and keeps a restore copy of each graph's source. Each creator fills a
 * GRAPH_LOAD_REQUEST through NewRequest and passes it to LoadGraphWithRequest or
 * LoadDividedGraphsWithRequest. These make the handles first, then either pack the request into a
 * job (LoadGraphJob, LoadDividedGraphsJob) or call LoadGraphNow or LoadDividedGraphsNow directly.
 * The Now steps decode the pictures, make and fill the graph through CreateGraphFromBaseImageCore,
 * and record the source with SetGraphRestoreSource; a single file or memory image that will not
 * decode is retried as a movie through the hooks in g_movieHooks. Divided graphs are cut from one
 * whole-picture source graph, which is deleted once the cells exist.
 */
#include "vudav/graphics/graph_create.h"

#include <cstring>
#include <limits>

#include "vudav/base/async_load.h"
#include "vudav/base/charcode.h"
#include "vudav/base/library_state.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/wide_path.h"
#include "vudav/file/file_path.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/graph_create_internal.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/dib.h"
#include "vudav/image/graphics_memory.h"

namespace VuDav {

namespace {

// Zero until SetGraphMovieHooks installs hooks; while OpenMovieHandle is null every movie attempt
// fails with -1, and InitLoadGraphParam leaves the movie settings at zero.
GRAPH_MOVIE_HOOKS g_movieHooks{};

// Only the calling thread waits for an inactive window; a load thread (asyncThread nonzero)
// returns at once and never blocks here.
void WaitWhileInactive(int asyncThread) {
    if (asyncThread) return;
    if (const auto wait = GetGraphicsNeighbourHooks().WaitWhileWindowInactive) wait();
}

// Any nonzero ColorKeyOff gives 0, so the transfer keeps no key colour.
int UseColorKey(const LOAD_GRAPH_PARAM* param) { return param->ColorKeyOff == 0 ? 1 : 0; }

// ---- the pictures of a request ----

struct RequestImages {
    // Owns whatever the request decoded or copied. The destructor releases only the pictures whose
    // Have flag is set, so a failure part way through DecodeRequestImages still frees the base
    // picture already made. Copying is deleted so each picture is released once.
    BASEIMAGE Base{};
    BASEIMAGE Alpha{};
    bool HaveBase = false;
    bool HaveAlpha = false;
    RequestImages() = default;
    RequestImages(const RequestImages&) = delete;
    RequestImages& operator=(const RequestImages&) = delete;
    ~RequestImages() {
        if (HaveBase) ReleaseBaseImage(&Base);
        if (HaveAlpha) ReleaseBaseImage(&Alpha);
    }
    const BASEIMAGE* AlphaOrNull() const { return HaveAlpha ? &Alpha : nullptr; }
};

// A copy of a caller's base image (record and pixels), so mirroring never
// writes into the caller's picture.
int CopyBaseImage(const BASEIMAGE* source, BASEIMAGE* out) {
    // A negative size means the picture cannot be copied. A zero size still allocates one byte, so
    // the allocation is never asked for zero bytes.
    const std::int64_t bytes = RestoreCopyBytes(source);
    if (bytes < 0 || !source->Pixels) return -1;
    void* pixels = VD_GRAPHICS_ALLOC(static_cast<std::size_t>(bytes > 0 ? bytes : 1));
    if (!pixels) return -1;
    CopyBaseImageInto(source, out, pixels);
    return 0;
}

// A DIB as a base image with pixels of its own (never the caller's block).
int DibCopy(const host::BITMAPINFO* info, const void* pixels, BASEIMAGE* out) {
    BASEIMAGE described{};
    // A result of 1 is taken as a record whose pixels are already its own, so it is used as it is.
    // Any other non-negative result is copied, so the graph never keeps a pointer into the
    // caller's block.
    const int got = DIBToBaseImage(info, pixels, &described, 1);
    if (got < 0) return -1;
    if (got == 1) {
        *out = described;
        return 0;
    }
    return CopyBaseImage(&described, out);
}

// The picture (and alpha picture) of the request: from the file, else the
// memory image, else the DIB, else the given base images. 0 or -1.
int DecodeRequestImages(const GRAPH_LOAD_REQUEST* r, RequestImages* out) {
    const LOAD_GRAPH_PARAM& p = r->Param;
    const int noAlphaFile = p.Setup.NoAlphaImageFile;
    if (r->Path || r->MemImage) {
        // 0 for a file path, 1 for a memory image with an alpha memory image, 2 otherwise, and
        // always 2 when NoAlphaImageFile is set.
        const int alphaSource = noAlphaFile ? 2 : r->Path ? 0 : r->AlphaMemImage ? 1 : 2;
        // A graph whose key colour becomes alpha is made from an ARGB8 copy
        // of the picture (CreateGraphFromBaseImageCore), so the picture may
        // come decoded as ARGB8 already.
        const int toARGB8 = !r->ReCreate && p.ColorKeyToAlpha && !p.ColorKeyOff;
        // The decoder mirrors and converts by itself, so this branch returns before the mirroring
        // below. The fifth argument is 0 for a path and 1 for a memory image.
        const int got = DecodeImageWithAlphaImage(&p.BaseImage, r->Path, r->MemImage, r->MemSize, r->Path ? 0 : 1,
                                                  r->AlphaMemImage, r->AlphaMemSize, alphaSource, &out->Base,
                                                  &out->Alpha, r->MirrorFlag, p.ColorKeyOff, toARGB8);
        if (got < 0) return -1;
        out->HaveBase = true;
        // A result of 0 means an alpha picture came back as well; any other non-negative result
        // means the base picture only.
        out->HaveAlpha = got == 0;
        return 0;
    }
    if (r->DibInfo && r->DibPixels) {
        if (DibCopy(r->DibInfo, r->DibPixels, &out->Base) != 0) return -1;
        out->HaveBase = true;
        // An alpha DIB that fails to copy leaves the graph without alpha rather than failing the
        // request.
        if (r->AlphaDibInfo && r->AlphaDibPixels && DibCopy(r->AlphaDibInfo, r->AlphaDibPixels, &out->Alpha) == 0)
            out->HaveAlpha = true;
    } else if (r->Base) {
        if (CopyBaseImage(r->Base, &out->Base) != 0) return -1;
        out->HaveBase = true;
        if (r->AlphaBase) {
            // Returning here still releases the base copy, because HaveBase is already set.
            if (CopyBaseImage(r->AlphaBase, &out->Alpha) != 0) return -1;
            out->HaveAlpha = true;
        }
    } else {
        return -1;
    }
    // Only MirrorFlag 1 mirrors. It acts on the copies made above, never on the caller's DIB or
    // base image.
    if (r->MirrorFlag == 1) {
        MirrorBaseImageHorizontally(&out->Base);
        if (out->HaveAlpha) MirrorBaseImageHorizontally(&out->Alpha);
    }
    return 0;
}

// A path takes precedence over a memory image, and the alpha memory image is kept only with a
// memory image. Base and AlphaBase stay null for the caller to fill.
GRAPH_RESTORE_SOURCE_ARGS RestoreArgsOf(const GRAPH_LOAD_REQUEST* r) {
    GRAPH_RESTORE_SOURCE_ARGS a{};
    if (r->Path) {
        a.Path = r->Path;
    } else if (r->MemImage) {
        a.MemImage = r->MemImage;
        a.MemSize = r->MemSize;
        a.AlphaMemImage = r->AlphaMemImage;
        a.AlphaMemSize = r->AlphaMemSize;
    }
    a.Mirror = r->MirrorFlag;
    a.LoadOption = r->Param.BaseImage.ConvertPremultipliedAlpha;
    a.ColorKeyOff = r->Param.ColorKeyOff;
    return a;
}

// Whether the file of a failed load is there at all.
bool FileOpens(const LOAD_GRAPH_PARAM& p, const char16_t* path) {
    // Uses the request's own stream functions; without an Open function the file counts as
    // missing.
    const STREAM_FUNCTION_TABLE& t = p.BaseImage.StreamFunctions;
    if (!t.Open) return false;
    const STREAM_HANDLE file = t.Open(path, 0, 1, 0);
    if (file == 0) return false;
    t.Close(file);
    return true;
}

// Tries the file or memory image as a movie shown in the graph.
int OpenGraphMovie(GRAPH_LOAD_REQUEST* r, int asyncThread) {
    int width = 0, height = 0;
    // Without an installed hook the movie counts as failed, and the load is logged as an
    // image-file error.
    const int movie = g_movieHooks.OpenMovieHandle
                          ? g_movieHooks.OpenMovieHandle(r->Graph, &r->Param.Movie, r->Path, r->MemImage, r->MemSize,
                                                         &width, &height, r->MovieOption, 0, asyncThread)
                          : -1;
    if (movie < 0) {
        AddLogFormatPlainW(u"Image File Load Error : %s \n", r->Path ? r->Path : u"");
        return -1;
    }
    GRAPH_SETUP_PARAM setup = r->Param.Setup;
    // A screen depth of 0 (before any mode is set) gives a 16-bit graph.
    setup.ColorBitDepth = ScreenSettings.ColorBitDepth == 0 ? 16 : ScreenSettings.ColorBitDepth;
    setup.AlphaChannel = r->Param.Movie.Alpha;
    // The texture-format settings the caller may have set (channels, cube map, mips, managed) are
    // cleared, because the movie decides the picture.
    setup.ChannelCount = setup.ChannelBits = setup.AlphaTest = setup.CubeMap = setup.Managed = setup.MipCount = 0;
    setup.UsageHint1 = 1;
    setup.UsageHint2 = 0;
    setup.MovieMarker = 1;
    const int rightHalf = r->Param.Movie.RightHalfAlpha;
    // Every movie that opens is decoded by the library's own decoder, whose
    // frames carry no alpha of their own: on Direct3D 9, or on a shader
    // device without right-half alpha, the graph becomes a draw target.
    if (GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D9 ||
        (!rightHalf && GraphicsSystemState.GraphicsShadersAvailable == 1)) {
        setup.DrawTarget = 1;
        setup.DrawTargetAlpha = setup.DrawTargetFloat = setup.DrawTargetDepthBuffer = 0;
        setup.DrawTargetMipCount = setup.DrawTargetChannelCount = 0;
        setup.MultiSampleCount = setup.MultiSampleQuality = 0;
    }
    // With right-half alpha the graph is half the movie's width and always has alpha. If setup
    // fails, the movie handle is deleted so it does not outlive the graph.
    if (SetupGraphSharedImage(&setup, r->Graph, rightHalf ? width / 2 : width, height, r->TransFlag,
                              rightHalf || setup.AlphaChannel, 0, 0, 0, -1, asyncThread) < 0) {
        AddLogFormatPlainW(u"Graph Handle Setup Error : %s", r->Path ? r->Path : u"");
        DeleteHandle(movie);
        return -1;
    }
    if (GRAPH_ENTRY* e = GetGraphEntry(r->Graph, 1)) e->Image->Movie = movie;
    return 0;
}

// Ends a job's step on its graphs. Failed graphs go with the step: the
// deletion is asked for before the count falls, so no waiter ever finds a
// failed graph alive, and it runs on the main thread (deleting touches
// the device and the draw state).
struct EndStepRequest {
    // Must stay the first member: RunEndStep casts the MAIN_THREAD_REQUEST pointer back to the
    // whole record.
    MAIN_THREAD_REQUEST Request;
    const int* Graphs;
    int Count;
    int Delete;
};

int RunEndStep(MAIN_THREAD_REQUEST* request) {
    const auto* r = reinterpret_cast<EndStepRequest*>(request);
    for (int i = 0; i < r->Count; ++i) {
        // The delete request is set before the count falls, in this order for each graph.
        if (r->Delete)
            if (HANDLE_ENTRY_HEADER* h = GetHandleEntry(r->Graphs[i])) h->DeleteRequest = 1;
        DecrementHandleASyncCount(r->Graphs[i]);
    }
    return 0;
}

// Goes through the main thread only when graphs are to be deleted and the caller is a load thread.
// Otherwise the step runs in place.
void EndJobStep(const int* graphs, int count, int deleteThem) {
    EndStepRequest r{};
    r.Request.Function = &RunEndStep;
    r.Graphs = graphs;
    r.Count = count;
    r.Delete = deleteThem;
    if (deleteThem && GetCurrentASyncLoadThreadIndex() >= 0) RequestMainThreadCall(&r.Request);
    else RunEndStep(&r.Request);
}

int LoadGraphJob(ASYNC_LOAD_JOB* job) {
    GRAPH_LOAD_REQUEST request;
    BASEIMAGE base, alpha;
    int cursor = 0;
    // base and alpha receive the picture records packed with the request.
    UnpackGraphLoadRequest(job->Params(), &cursor, &request, &base, &alpha);
    // Runs as the load thread (asyncThread 1), so no wait for an inactive window.
    const int result = LoadGraphNow(&request, 1);
    // A failed re-creation keeps the graph as it was: its result stays 0.
    const int lost = result < 0 && !request.ReCreate;
    // The graph's ASyncLoadResult lets waiters see -1 for a lost graph before EndJobStep deletes
    // it.
    if (GRAPH_ENTRY* e = GetGraphEntry(request.Graph, 1)) e->Header.ASyncLoadResult = lost ? -1 : 0;
    EndJobStep(&request.Graph, 1, lost);
    return 0;
}

// Queues the load, counted on `handleForCount`; the caller has made the
// handles. The job's index (as recorded on that handle: the job itself may
// have run and gone already; -1 when unknown), or -2 when it could not be
// queued.
int QueueLoad(GRAPH_LOAD_REQUEST* r, int handleForCount, ASYNC_LOAD_JOB_FUNCTION body, const int* handles,
              int handleCount) {
    // The job is packed with the full path, not the caller's pointer, so the queued copy does not
    // depend on the caller's string.
    FullPath full(r->Path);
    if (r->Path && !full.get()) return -2;
    GRAPH_LOAD_REQUEST packed = *r;
    packed.Path = full.get();
    const auto pack = [&](std::uint8_t* b, int* c) {
        // This r shadows the request. Results are OR-ed, so any failing pack step makes the whole
        // pack nonzero.
        int r = PackGraphLoadRequest(b, c, &packed, full.get());
        // handleCount * 4 bytes, one int each: 3 cell handles pack as 12 bytes.
        if (handles) r |= PutASyncParamData(b, c, handles, handleCount * 4);
        return r;
    };
    if (QueueHandleASyncLoadJob(handleForCount, pack, body) != 0) return -2;
    // The handle outlives the job's end until the main thread has run the
    // job's last request, so its record of the index can be read here.
    const HANDLE_ENTRY_HEADER* counted = GetHandleEntry(handleForCount);
    // -1 only when the counted handle is gone. Callers treat only -2 as a failure to queue.
    return counted ? counted->ASyncJobIndex : -1;
}

int MakeRequestHandle(GRAPH_LOAD_REQUEST* r) {
    // The handle takes the request's setup, so settings read into Param.Setup apply even to a load
    // that is queued.
    r->Graph = CreateGraphHandle(&r->Param.Setup, 0);
    return r->Graph;
}

// A request with the parameters given (null: the current settings).
void NewRequest(GRAPH_LOAD_REQUEST* r, const LOAD_GRAPH_PARAM* param, int reCreate, int graph, int transFlag,
                int mirrorFlag) {
    *r = {};
    // Without a param the current global settings are used, so two requests made at different
    // times may differ.
    if (param) r->Param = *param;
    else InitLoadGraphParam(&r->Param);
    r->ReCreate = reCreate;
    // A fresh request has no graph yet (-1); LoadGraphWithRequest makes one.
    r->Graph = reCreate ? graph : -1;
    r->SourceGraph = -1;
    r->TransFlag = transFlag;
    r->MirrorFlag = mirrorFlag;
}

}  // namespace

// ---- records ----

int InitLoadGraphParam(LOAD_GRAPH_PARAM* param) {
    if (!param) return -1;
    *param = {};
    InitLoadBaseImageParam(&param->BaseImage);
    if (g_movieHooks.FillMovieLoadSettings) g_movieHooks.FillMovieLoadSettings(&param->Movie);
    GetCurrentGraphSetupParam(&param->Setup);
    // These four flags come from GraphCreateSettings at this moment, not when the load runs.
    param->ColorKeyOff = GraphCreateSettings.ColorKeyOff;
    param->ColorKeyToAlpha = GraphCreateSettings.ColorKeyToAlpha;
    param->TopLeftKey = GraphCreateSettings.TopLeftKey;
    param->NoRestoreData = GraphCreateSettings.NoRestoreData;
    return 0;
}

// Null clears every hook, which turns the movie fallback off.
void SetGraphMovieHooks(const GRAPH_MOVIE_HOOKS* hooks) { g_movieHooks = hooks ? *hooks : GRAPH_MOVIE_HOOKS{}; }

// ---- the load core ----

int SetupGraphFromBaseImage(const GRAPH_SETUP_PARAM* setup, int graph, const BASEIMAGE* base,
                            const BASEIMAGE* alphaBase, int transFlag, int asyncThread) {
    // Refused before graphics start-up, or without a setup or base picture.
    if (!GraphicsSystemState.Started || !setup || !base) return -1;
    WaitWhileInactive(asyncThread);
    // An alpha picture must match the base size exactly; otherwise nothing is made.
    if (alphaBase && (alphaBase->Width != base->Width || alphaBase->Height != base->Height)) return -1;
    GRAPH_SETUP_PARAM s = *setup;
    s.CubeMap = base->CubeFlag != 0 ? 1 : 0;
    const COLOR_FORMAT& f = base->ColorFormat;
    const bool hardware = GraphicsSystemState.DeviceInUse != 0;
    // A palette graph needs an 8-bit, one-byte plain format with these masks and no separate alpha
    // picture. On the software renderer (DeviceInUse 0) it also needs no alpha width, and
    // NoPaletteGraph vetoes it.
    const bool palette = f.Kind == COLOR_FORMAT_KIND_PLAIN && f.ChannelCount == 0 && f.BytesPerPixel == 1 &&
                         f.Depth == 8 && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF &&
                         (hardware || f.AlphaWidth == 0) && !alphaBase && s.NoPaletteGraph == 0;
    // Channel formats set the draw-target fields for a draw target, else the texture channel
    // fields.
    if (f.ChannelCount != 0 && f.ChannelBits != 0) {
        if (s.DrawTarget) {
            s.DrawTargetChannelCount = f.ChannelCount;
            s.DrawTargetFloat = f.IsFloat;
        } else {
            s.ChannelCount = f.ChannelCount;
            s.ChannelBits = f.ChannelBits;
            s.FloatType = f.IsFloat;
        }
    }
    // Alpha comes from an alpha width, a fourth channel, or a separate alpha picture.
    const bool hasAlpha = f.AlphaWidth != 0 || (f.ChannelCount >= 4 && f.ChannelBits != 0) || alphaBase;
    // A MipCount of 0 or less is passed as -1; a palette graph passes 8 as its bit count.
    return SetupGraphSharedImage(&s, graph, base->Width, base->Height, transFlag, hasAlpha ? 1 : 0, palette ? 1 : 0,
                                 palette ? 8 : 0, f.Kind, base->MipCount > 0 ? base->MipCount : -1, asyncThread);
}

int CreateGraphFromBaseImageCore(const LOAD_GRAPH_PARAM* param, int reCreate, int graph, const BASEIMAGE* base,
                                 const BASEIMAGE* alphaBase, int transFlag, int asyncThread) {
    if (!param || !base) return -1;
    BASEIMAGE keyed{};
    bool ownKeyed = false;
    // A shallow copy of the record: UpdateUnusedBitMask below changes only this copy's format, and
    // the pixels stay shared with the caller.
    BASEIMAGE image = *base, alpha{};
    // Only a fresh graph turns its key colour into alpha. A re-creation transfers the picture as
    // it is into the existing graph.
    if (!reCreate && param->ColorKeyToAlpha && !param->ColorKeyOff) {
        if (MakeColorKeyAlphaImage(base, param->Setup.TransColor, &keyed) != 0) return -1;
        ownKeyed = true;
        image = keyed;
    }
    // Bits no channel uses are left out of both layouts.
    UpdateUnusedBitMask(&image.ColorFormat);
    if (alphaBase) {
        alpha = *alphaBase;
        UpdateUnusedBitMask(&alpha.ColorFormat);
    }
    const BASEIMAGE* alphaUsed = alphaBase ? &alpha : nullptr;
    GRAPH_SETUP_PARAM setup = param->Setup;
    std::uint32_t topLeft = 0;
    // The top-left pixel's colour replaces TransColor only when it can be read.
    if (param->TopLeftKey && GetTopLeftKeyColor(&image, &topLeft) == 0) setup.TransColor = topLeft;

    int result = -1;
    if (reCreate) {
        GRAPH_ENTRY* e = GetGraphEntry(graph, asyncThread);
        // A re-creation never resizes: a picture, or alpha picture, of another size than the
        // existing graph leaves result at -1.
        if (e && e->Width == image.Width && e->Height == image.Height &&
            (!alphaUsed || (alphaUsed->Width == image.Width && alphaUsed->Height == image.Height)))
            result = TransferBaseImageToGraphAt(&image, alphaUsed, 0, 0, graph, UseColorKey(param), asyncThread);
    } else if (SetupGraphFromBaseImage(&setup, graph, &image, alphaUsed, transFlag, asyncThread) == 0) {
        result = TransferBaseImageToGraphAt(&image, alphaUsed, 0, 0, graph, UseColorKey(param), asyncThread);
    }
    // The keyed copy exists only for the transfer and is released on success and on failure.
    if (ownKeyed) ReleaseBaseImage(&keyed);
    return result < 0 ? -1 : 0;
}

int LoadGraphNow(GRAPH_LOAD_REQUEST* r, int asyncThread) {
    RequestImages images;
    // Decoding that succeeds never falls back to the movie path, even when graph creation fails
    // afterwards.
    if (DecodeRequestImages(r, &images) == 0) {
        if (CreateGraphFromBaseImageCore(&r->Param, r->ReCreate, r->Graph, &images.Base, images.AlphaOrNull(),
                                         r->TransFlag, asyncThread) != 0)
            return -1;
        GRAPH_RESTORE_SOURCE_ARGS args = RestoreArgsOf(r);
        // For base-image and DIB requests the restore source is the picture itself, not a file or
        // memory block.
        if (!args.Path && !args.MemImage) {
            args.Base = r->Base;
            args.AlphaBase = r->AlphaBase;
            if (!r->Base) {  // a DIB is kept as the picture made from it
                // images is released when this function returns; SetGraphRestoreSource copies the
                // picture into its own block before that.
                args.Base = &images.Base;
                args.AlphaBase = images.AlphaOrNull();
            }
        }
        // A failure to keep the restore data fails the whole load, though the graph is already
        // filled.
        return SetGraphRestoreSource(r->Param.NoRestoreData, r->Graph, args, asyncThread) < 0 ? -1 : 0;
    }
    // Only a fresh load from a file or memory image is retried as a movie; base and DIB sources
    // and re-creations fail here.
    if (r->ReCreate || (!r->Path && !r->MemImage)) return -1;
    if (r->Path && !FileOpens(r->Param, r->Path)) {
        FullPath full(r->Path);
        // Logged with the full path when it can be built, else the path as given.
        AddLogFormatPlainW(u"画像ファイル %s がありません", full.get() ? full.get() : r->Path);
        return -1;
    }
    if (OpenGraphMovie(r, asyncThread) != 0) return -1;
    // The new movie graph is filled with zeros until frames arrive.
    return FillGraph(r->Graph, 0, 0, 0, 0, asyncThread);
}

int LoadGraphWithRequest(GRAPH_LOAD_REQUEST* r, int asyncFlag, int asyncThread) {
    WaitWhileInactive(asyncThread);
    if (r->ReCreate) {
        // On the calling thread a graph still loading cannot be re-created; a load thread is not
        // checked.
        if (!asyncThread && IsHandleASyncLoading(r->Graph) == 1) return -1;
        if (!GetGraphEntry(r->Graph, asyncThread)) return -1;
    } else if (MakeRequestHandle(r) < 0) {
        return -1;
    }
    if (asyncFlag && !asyncThread) {
        // Only -2 is a queue failure; -1 (index unknown) still counts as queued. A fresh handle
        // made above is deleted on failure.
        if (QueueLoad(r, r->Graph, LoadGraphJob, nullptr, 0) == -2) {
            if (!r->ReCreate) DeleteGraphHandle(r->Graph);
            return -1;
        }
        // A fresh graph's handle returns at once, before its job has loaded it; a re-creation
        // returns 0.
        return r->ReCreate ? 0 : r->Graph;
    }
    if (LoadGraphNow(r, asyncThread) != 0) {
        // The FromAnyThread form is used because this runs on a load thread too.
        if (!r->ReCreate) DeleteGraphHandleFromAnyThread(r->Graph);
        return -1;
    }
    return r->ReCreate ? 0 : r->Graph;
}

// ---- divided graphs ----

int CreateDivGraphFromGraphImage(const LOAD_GRAPH_PARAM* param, int reCreate, int sourceGraph, const BASEIMAGE* base,
                                 const BASEIMAGE* alphaBase, int count, int columns, int rows, int floatFlag,
                                 int cellWidth, float cellWidthF, int cellHeight, float cellHeightF, int stepX,
                                 float stepXF, int stepY, float stepYF, int* handles, int transFlag, int mirrorFlag,
                                 int asyncThread) {
    // The cell count is checked against columns × rows in 64 bits, so large grids cannot overflow:
    // 3 columns, 2 rows and 7 cells give -1.
    if (!param || !base || !handles || count < 1 || columns < 1 || rows < 1 ||
        std::int64_t{count} > std::int64_t{columns} * rows)
        return -1;
    // A step of 0 means cells touch, so the step equals the cell size.
    if (stepX == 0) stepX = cellWidth;
    if (stepY == 0) stepY = cellHeight;
    if (stepXF == 0.0f) stepXF = cellWidthF;
    if (stepYF == 0.0f) stepYF = cellHeightF;

    if (reCreate) {
        // A re-creation needs the picture to hold every step: 4 columns with a step of 32 need a
        // width of at least 128.
        if (std::int64_t{base->Width} < std::int64_t{columns} * stepX ||
            std::int64_t{base->Height} < std::int64_t{rows} * stepY)
            return -1;
        if (alphaBase && (alphaBase->Width != base->Width || alphaBase->Height != base->Height)) return -1;
        return ReloadDividedGraphs(base, alphaBase, count, columns, rows, floatFlag, cellWidth, cellWidthF,
                                   cellHeight, cellHeightF, stepX, stepXF, stepY, stepYF, handles, mirrorFlag,
                                   UseColorKey(param), asyncThread);
    }

    // The whole picture becomes sourceGraph first; every cell below is derived from it.
    if (CreateGraphFromBaseImageCore(param, 0, sourceGraph, base, alphaBase, transFlag, asyncThread) != 0) return -1;
    // Up to 64 cells are planned on the stack; more are allocated and freed at the end.
    DIVIDED_CELL stack[64];
    DIVIDED_CELL* cells = stack;
    if (count > 64) {
        cells = static_cast<DIVIDED_CELL*>(VD_ALLOC(sizeof(DIVIDED_CELL) * static_cast<std::size_t>(count)));
        if (!cells) return -1;
    }
    int result = PlanDividedCells(count, columns, rows, stepX, stepXF, stepY, stepYF, cellWidth, cellWidthF, cellHeight,
                                  cellHeightF, mirrorFlag, base->Width, base->Height,
                                  GraphCreateSettings.NoDivisionCheck == 0, cells);
    // -2 means the planned cells reach past the picture; it is logged, and no cell is derived.
    if (result == -2)
        AddLogW(u"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。"
                u" in CreateDivGraphFromGraphImage\n");
    // Deriving stops at the first cell that fails; later cells stay as they were.
    for (int i = 0; result == 0 && i < count; ++i) {
        if (DeriveGraphInto(handles[i], floatFlag, cells[i].X, cells[i].XF, cells[i].Y, cells[i].YF, cellWidth,
                            cellWidthF, cellHeight, cellHeightF, sourceGraph, asyncThread) != 0) {
            AddLogW(u"グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
            result = -1;
        }
    }
    if (cells != stack) VD_FREE(cells);
    return result < 0 ? -1 : 0;
}

int LoadDividedGraphsNow(GRAPH_LOAD_REQUEST* r, int asyncThread) {
    RequestImages images;
    const char16_t* name = r->Path ? r->Path : u"";
    if (DecodeRequestImages(r, &images) != 0) {
        AddLogFormatPlainW(u"画像ファイル %s のロードに失敗しました", name);
        return -1;
    }
    if (CreateDivGraphFromGraphImage(&r->Param, r->ReCreate, r->SourceGraph, &images.Base, images.AlphaOrNull(),
                                     r->CellCount, r->Columns, r->Rows, r->FloatFlag, r->CellWidth, r->CellWidthF,
                                     r->CellHeight, r->CellHeightF, r->StepX, r->StepXF, r->StepY, r->StepYF,
                                     r->Handles, r->TransFlag, r->MirrorFlag, asyncThread) != 0) {
        AddLogFormatPlainW(u"画像ファイル %s の分割読み込みに失敗しました", name);
        return -1;
    }
    // A re-creation keeps the restore sources the cells already have.
    if (r->ReCreate) return 0;
    GRAPH_RESTORE_SOURCE_ARGS args = RestoreArgsOf(r);
    if (!args.Path && !args.MemImage) {
        args.Base = r->Base ? r->Base : &images.Base;
        args.AlphaBase = r->Base ? r->AlphaBase : images.AlphaOrNull();
    }
    // Only the first cell holds a copy of the source.
    if (SetGraphRestoreSource(r->Param.NoRestoreData, r->Handles[0], args, asyncThread) < 0) return -1;
    for (int i = 1; i < r->CellCount; ++i) {
        GRAPH_RESTORE_SOURCE_ARGS share{};
        share.ShareFrom = r->Handles[0];
        // Every other cell shares the first cell's source by reference; a failure there is not
        // reported.
        SetGraphRestoreSource(r->Param.NoRestoreData, r->Handles[i], share, asyncThread);
    }
    return 0;
}

namespace {

void DeleteCells(GRAPH_LOAD_REQUEST* r) {
    for (int i = 0; i < r->CellCount; ++i) {
        // Works on a partly made set, because every slot not yet made is -1; each slot is set back
        // to -1.
        if (r->Handles[i] >= 0) DeleteGraphHandleFromAnyThread(r->Handles[i]);
        r->Handles[i] = -1;
    }
    if (r->SourceGraph >= 0) DeleteGraphHandleFromAnyThread(r->SourceGraph);
    r->SourceGraph = -1;
}

int LoadDividedGraphsJob(ASYNC_LOAD_JOB* job) {
    GRAPH_LOAD_REQUEST request;
    BASEIMAGE base, alpha;
    int cursor = 0;
    UnpackGraphLoadRequest(job->Params(), &cursor, &request, &base, &alpha);
    // The job's own copy of the handles: the caller's array may be gone.
    const void* packed = GetASyncParamData(job->Params(), &cursor);
    int stack[64];
    int* handles = request.CellCount <= 64 ? stack
                                           : static_cast<int*>(VD_ALLOC(sizeof(int) * static_cast<std::size_t>(request.CellCount)));
    if (!handles) return 0;
    std::memcpy(handles, packed, sizeof(int) * static_cast<std::size_t>(request.CellCount));
    request.Handles = handles;
    const int result = LoadDividedGraphsNow(&request, 1);
    const int lost = result < 0 && !request.ReCreate;
    for (int i = 0; i < request.CellCount; ++i)
        if (GRAPH_ENTRY* e = GetGraphEntry(handles[i], 1)) e->Header.ASyncLoadResult = lost ? -1 : 0;
    EndJobStep(handles, request.CellCount, lost);
    // The whole picture's handle served only the cutting.
    EndJobStep(&request.SourceGraph, 1, !request.ReCreate);
    if (handles != stack) VD_FREE(handles);
    return 0;
}

}  // namespace

int LoadDividedGraphsWithRequest(GRAPH_LOAD_REQUEST* r, int asyncFlag, int asyncThread) {
    WaitWhileInactive(asyncThread);
    // Refuses a missing handle array, an empty grid, or more cells than the grid holds.
    if (r->CellCount < 1 || !r->Handles || r->Columns < 1 || r->Rows < 1 ||
        std::int64_t{r->CellCount} > std::int64_t{r->Columns} * r->Rows)
        return -1;
    if (r->ReCreate) {
        for (int i = 0; i < r->CellCount; ++i)
            if (!asyncThread && IsHandleASyncLoading(r->Handles[i]) == 1) return -1;
    } else {
        GRAPH_SETUP_PARAM& s = r->Param.Setup;
        // Caller-chosen handles are used only when the list covers every cell; otherwise every
        // cell gets a handle of its own.
        const bool fromList = s.DividedHandles && s.DividedHandleCount >= r->CellCount;
        // All slots are set to -1 first, so DeleteCells after a failure deletes only the handles
        // made.
        for (int i = 0; i < r->CellCount; ++i) r->Handles[i] = -1;
        for (int i = 0; i < r->CellCount; ++i) {
            GRAPH_SETUP_PARAM cell = s;
            cell.UserHandle = fromList ? s.DividedHandles[i] : 0;
            r->Handles[i] = CreateGraphHandle(&cell, 0);
            if (r->Handles[i] < 0) {
                DeleteCells(r);
                return -1;
            }
        }
        GRAPH_SETUP_PARAM source = s;
        source.UserHandle = 0;
        // The source graph never takes a caller-chosen handle.
        r->SourceGraph = CreateGraphHandle(&source, 0);
        if (r->SourceGraph < 0) {
            DeleteCells(r);
            return -1;
        }
    }
    if (asyncFlag && !asyncThread) {
        // Every cell and the source wait for the one job. The cells are
        // counted before it is queued (it may end at once) and learn its
        // index afterwards.
        for (int i = 0; i < r->CellCount; ++i) IncrementHandleASyncCount(r->Handles[i], -1);
        // The job is counted on the source graph; the cells were counted above.
        const int job = QueueLoad(r, r->SourceGraph, LoadDividedGraphsJob, r->Handles, r->CellCount);
        if (job < 0) {
            // The counts taken above are undone before any fresh handles are deleted.
            for (int i = 0; i < r->CellCount; ++i) DecrementHandleASyncCount(r->Handles[i]);
            if (!r->ReCreate) DeleteCells(r);
            return -1;
        }
        for (int i = 0; i < r->CellCount; ++i)
            if (HANDLE_ENTRY_HEADER* h = GetHandleEntry(r->Handles[i])) h->ASyncJobIndex = job;
        // Returns 0, not a handle: the caller's array holds the cell handles, though they are not
        // loaded yet.
        return 0;
    }
    const int result = LoadDividedGraphsNow(r, asyncThread);
    if (r->ReCreate) return result;
    if (result != 0) {
        DeleteCells(r);
        return -1;
    }
    // On a synchronous fresh load the source graph is deleted once the cells are cut.
    DeleteGraphHandle(r->SourceGraph);
    r->SourceGraph = -1;
    return 0;
}

// ---- creators ----

int LoadGraphFromFile(const char* path, int transFlag) { return LoadGraphFromFileEx(path, transFlag == 0, 0, 0); }

int LoadGraphFromFileEx(const char* path, int transFlag, int mirrorFlag, int movieOption) {
    // A path that cannot be converted to UTF-16 fails with -1.
    WidePath wide(path);
    if (!wide.get()) return -1;
    return LoadGraphFromFileW(wide.get(), transFlag, mirrorFlag, movieOption);
}

int LoadGraphFromFileW(const char16_t* path, int transFlag, int mirrorFlag, int movieOption) {
    if (!path) return -1;
    GRAPH_LOAD_REQUEST r;
    NewRequest(&r, nullptr, 0, -1, transFlag, mirrorFlag);
    r.Path = path;
    r.MovieOption = movieOption;
    // Queued or not by the global asynchronous setting.
    return LoadGraphWithRequest(&r, IsASyncLoadEnabled(), 0);
}

int LoadBlendGraphImage(const char* path) {
    const int kept = GraphCreateSettings.BlendGraph;
    // BlendGraph is restored after the load, on failure too.
    GraphCreateSettings.BlendGraph = 1;
    const int graph = LoadGraphFromFileEx(path, 0, 0, 0);
    GraphCreateSettings.BlendGraph = kept;
    return graph;
}

int CreateGraphFromMemoryImage(const void* image, std::size_t size, const void* alphaImage, std::size_t alphaSize,
                               int transFlag, int mirrorFlag) {
    return CreateGraphFromMemoryImageWithParam(nullptr, 0, -1, image, size, alphaImage, alphaSize, transFlag,
                                               mirrorFlag, IsASyncLoadEnabled());
}

int CreateGraphFromMemoryImageWithParam(const LOAD_GRAPH_PARAM* param, int reCreate, int graph, const void* image,
                                        std::size_t size, const void* alphaImage, std::size_t alphaSize, int transFlag,
                                        int mirrorFlag, int asyncFlag) {
    // An empty memory image (null or size 0) is refused before a handle is made.
    if (!image || size == 0) return -1;
    GRAPH_LOAD_REQUEST r;
    NewRequest(&r, param, reCreate, graph, transFlag, mirrorFlag);
    r.MemImage = image;
    r.MemSize = size;
    r.AlphaMemImage = alphaImage;
    // Without an alpha pointer the alpha size is forced to 0.
    r.AlphaMemSize = alphaImage ? alphaSize : 0;
    return LoadGraphWithRequest(&r, asyncFlag, 0);
}

int ReloadGraphFromMem(const void* image, std::size_t size, int graph, const void* alphaImage, std::size_t alphaSize,
                       int transFlag, int mirrorFlag) {
    // Returns 0, not a handle, on success; graph must already exist.
    return CreateGraphFromMemoryImageWithParam(nullptr, 1, graph, image, size, alphaImage, alphaSize, transFlag,
                                               mirrorFlag, IsASyncLoadEnabled());
}

int ReloadGraphFromFile(const char* path, int graph, int mirrorFlag) {
    WidePath wide(path);
    if (!wide.get()) return -1;
    return ReloadGraphFromFileW(wide.get(), graph, mirrorFlag);
}

int ReloadGraphFromFileW(const char16_t* path, int graph, int mirrorFlag) {
    if (!path) return -1;
    GRAPH_LOAD_REQUEST r;
    // transFlag 0: a re-creation never sets the graph up again, so the flag is not used.
    NewRequest(&r, nullptr, 1, graph, 0, mirrorFlag);
    r.Path = path;
    return LoadGraphWithRequest(&r, IsASyncLoadEnabled(), 0);
}

// Bypasses the request path: always synchronous, no mirroring and no restore source.
int CreateGraphFromBaseImage(const BASEIMAGE* base, const BASEIMAGE* alphaBase, int transFlag, int asyncThread) {
    if (!base) return -1;
    LOAD_GRAPH_PARAM param;
    InitLoadGraphParam(&param);
    const int graph = CreateGraphHandle(&param.Setup, 0);
    if (graph < 0) return -1;
    if (CreateGraphFromBaseImageCore(&param, 0, graph, base, alphaBase, transFlag, asyncThread) != 0) {
        // The handle made above is deleted, so a failure leaves none.
        DeleteGraphHandleFromAnyThread(graph);
        return -1;
    }
    return graph;
}

int CreateGraphFromBaseImageWithParam(const LOAD_GRAPH_PARAM* param, int reCreate, int graph, const BASEIMAGE* base,
                                      const BASEIMAGE* alphaBase, int transFlag, int mirrorFlag, int asyncFlag,
                                      int asyncThread) {
    if (!base) return -1;
    GRAPH_LOAD_REQUEST r;
    NewRequest(&r, param, reCreate, graph, transFlag, mirrorFlag);
    r.Base = base;
    r.AlphaBase = alphaBase;
    return LoadGraphWithRequest(&r, asyncFlag, asyncThread);
}

int CreateGraphFromBaseImagePair(const BASEIMAGE* base, const BASEIMAGE* alphaBase, int transFlag, int mirrorFlag) {
    return CreateGraphFromBaseImageWithParam(nullptr, 0, -1, base, alphaBase, transFlag, mirrorFlag,
                                             IsASyncLoadEnabled(), 0);
}

// Transparent (transFlag 1) and not mirrored.
int CreateGraphFromBaseImageSimple(const BASEIMAGE* base) { return CreateGraphFromBaseImagePair(base, nullptr, 1, 0); }

int CreateDividedGraphsFromMem(const void* image, std::size_t size, int count, int columns, int rows, int cellWidth,
                               int cellHeight, int* handles, int transFlag, int mirrorFlag, const void* alphaImage,
                               std::size_t alphaSize) {
    if (!image || size == 0 || !handles) return -1;
    GRAPH_LOAD_REQUEST r;
    NewRequest(&r, nullptr, 0, -1, transFlag, mirrorFlag);
    r.MemImage = image;
    r.MemSize = size;
    r.AlphaMemImage = alphaImage;
    r.AlphaMemSize = alphaImage ? alphaSize : 0;
    r.CellCount = count;
    r.Columns = columns;
    r.Rows = rows;
    // Cells touch: the step is the cell size, so 32-pixel cells in 4 columns start at 0, 32, 64
    // and 96. The float fields repeat the integer sizes.
    r.CellWidth = r.StepX = cellWidth;
    r.CellHeight = r.StepY = cellHeight;
    r.CellWidthF = r.StepXF = static_cast<float>(cellWidth);
    r.CellHeightF = r.StepYF = static_cast<float>(cellHeight);
    r.Handles = handles;
    return LoadDividedGraphsWithRequest(&r, IsASyncLoadEnabled(), 0);
}

// ---- restore sources ----

int SetGraphRestoreSource(int noRestoreData, int graph, const GRAPH_RESTORE_SOURCE_ARGS& a, int asyncThread) {
    GRAPH_ENTRY* e = GetGraphEntry(graph, asyncThread);
    if (!e) return -1;
    // The old source is released first, so a failed call leaves the graph with none.
    ReleaseGraphRestoreSource(e->RestoreSource);
    e->RestoreSource = nullptr;
    if (noRestoreData) return 0;
    // A shared source is counted once more instead of copied. The entry is looked up again after
    // reading the other graph's.
    if (a.ShareFrom > 0) {
        GRAPH_ENTRY* from = GetGraphEntry(a.ShareFrom, asyncThread);
        e = GetGraphEntry(graph, asyncThread);
        if (!from || !e) return -1;
        e->RestoreSource = from->RestoreSource;
        AddGraphRestoreSourceRef(e->RestoreSource);
        return 0;
    }

    // The header is rounded up to 16 bytes; the data follows it in the same block.
    const std::size_t head = (sizeof(GRAPH_RESTORE_SOURCE) + 15) & ~std::size_t{15};
    std::size_t bytes = head;
    FullPath full(a.Path);
    std::size_t pathUnits = 0;
    const char16_t* failText = nullptr;
    std::int64_t baseBytes = 0, alphaBytes = 0;
    if (a.Path) {
        failText = u"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n";
        if (!full.get()) {
            AddLogW(failText);
            return -1;
        }
        while (full.get()[pathUnits]) ++pathUnits;
        bytes += (pathUnits + 1) * sizeof(char16_t);
    } else if (a.MemImage) {
        failText = u"転送する画像データを保存するメモリ領域の確保に失敗しました\n";
        constexpr std::size_t kIntMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
        // Sizes are stored as int, so a memory image over INT_MAX bytes is refused.
        if (a.MemSize > kIntMax || a.AlphaMemSize > kIntMax) {
            AddLogW(failText);
            return -1;
        }
        // The image is padded to 16 bytes before the alpha image: a 100-byte image takes 112
        // bytes, then the alpha bytes follow.
        bytes += ((a.MemSize + 15) & ~std::size_t{15}) + a.AlphaMemSize;
    } else if (a.Base) {
        failText = u"転送する基本イメージを保存するメモリ領域の確保に失敗しました\n";
        baseBytes = RestoreCopyBytes(a.Base);
        alphaBytes = a.AlphaBase ? RestoreCopyBytes(a.AlphaBase) : 0;
        if (baseBytes < 0 || alphaBytes < 0) {
            AddLogW(failText);
            return -1;
        }
        // Room for two records (base and alpha), then the base pixels padded to 16, then the alpha
        // pixels.
        const std::size_t records = (sizeof(BASEIMAGE) * 2 + 15) & ~std::size_t{15};
        bytes += records + ((static_cast<std::size_t>(baseBytes) + 15) & ~std::size_t{15}) +
                 static_cast<std::size_t>(alphaBytes);
    } else {
        // With no source at all the graph keeps no restore data, and the call still returns 0.
        return 0;
    }
    // A zeroed block leaves the pointers of unused parts null.
    auto* block = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(bytes));
    if (!block) {
        AddLogW(failText);
        return -1;
    }
    auto* s = reinterpret_cast<GRAPH_RESTORE_SOURCE*>(block);
    std::uint8_t* at = block + head;
    if (a.Path) {
        std::memcpy(at, full.get(), (pathUnits + 1) * sizeof(char16_t));
        s->FilePath = reinterpret_cast<const char16_t*>(at);
    } else if (a.MemImage) {
        std::memcpy(at, a.MemImage, a.MemSize);
        s->MemoryImage = at;
        s->MemoryImageSize = static_cast<int>(a.MemSize);
        if (a.AlphaMemImage && a.AlphaMemSize) {
            std::uint8_t* alphaAt = at + ((a.MemSize + 15) & ~std::size_t{15});
            std::memcpy(alphaAt, a.AlphaMemImage, a.AlphaMemSize);
            s->AlphaMemoryImage = alphaAt;
            s->AlphaMemoryImageSize = static_cast<int>(a.AlphaMemSize);
        }
    } else {
        auto* records = reinterpret_cast<BASEIMAGE*>(at);
        std::uint8_t* pixels = at + ((sizeof(BASEIMAGE) * 2 + 15) & ~std::size_t{15});
        CopyBaseImageInto(a.Base, &records[0], pixels);
        s->BaseImage = &records[0];
        if (a.AlphaBase) {
            CopyBaseImageInto(a.AlphaBase, &records[1], pixels + ((static_cast<std::size_t>(baseBytes) + 15) & ~std::size_t{15}));
            s->AlphaBaseImage = &records[1];
        }
    }
    s->Mirror = a.Mirror;
    s->BaseImageLoadOption = a.LoadOption;
    s->ColorKeyOff = a.ColorKeyOff;
    // Starts at one reference; sharing cells add theirs through AddGraphRestoreSourceRef.
    s->RefCount = 1;
    // The entry is looked up again after copying; if the graph has gone, the block is freed and
    // nothing is kept.
    e = GetGraphEntry(graph, asyncThread);
    if (!e) {
        VD_FREE(block);
        return -1;
    }
    e->RestoreSource = s;
    return 0;
}

// ---- built-in graphs ----

namespace {

// -1 until first asked for; each slot caches one built-in graph handle.
int g_whiteGraph = -1;
int g_randomVectorGraph = -1;

int MakeBuiltInGraph(int* slot, int (*makeImage)(BASEIMAGE*), int bitDepth) {
    // A cached handle is returned while it is still valid; otherwise the graph is built again.
    if (*slot >= 0 && IsGraphHandleValid(*slot)) return *slot;
    *slot = -1;
    BASEIMAGE image{};
    if (makeImage(&image) != 0) return -1;
    GRAPH_LOAD_REQUEST r;
    NewRequest(&r, nullptr, 0, -1, 1, 0);
    InitGraphSetupParam(&r.Param.Setup, bitDepth, 1, 0);
    r.Param.ColorKeyOff = 1;
    r.Param.ColorKeyToAlpha = 0;
    r.Param.TopLeftKey = 0;
    r.Param.NoRestoreData = 0;
    r.Base = &image;
    // Loaded synchronously (asyncFlag 0), so the handle is usable on return. The restore data
    // copies the picture, so the image can be released right after.
    const int graph = LoadGraphWithRequest(&r, 0, 0);
    ReleaseBaseImage(&image);
    if (graph < 0) return -1;
    SetGraphLostDeleteFlag(graph, 1);
    *slot = graph;
    // The slot is registered as the handle's lost-flag pointer; a later call rebuilds the graph
    // once its handle is no longer valid.
    SetHandleLostFlagPointer(graph, slot);
    return graph;
}

}  // namespace

// A 16-bit built-in graph made from MakeWhiteGraphImage.
int GetWhiteTextureGraph() { return MakeBuiltInGraph(&g_whiteGraph, MakeWhiteGraphImage, 16); }

// A 32-bit built-in graph made from MakeRandomVectorGraphImage.
int GetSSAORandomTextureGraph() { return MakeBuiltInGraph(&g_randomVectorGraph, MakeRandomVectorGraphImage, 32); }

}  // namespace VuDav
