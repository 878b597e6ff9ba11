// The media-framework sound decoders. MP3 through a decoding graph: the
// whole file is read into memory and offered to the graph by the library's
// memory source; the graph's own null renderer and filter graph come from
// the host's object creation. The second framework's source reader reads
// through the library's byte stream. Neither framework is part of this
// host, so both set-ups refuse: the graph's with the line of the object it
// could not make, the reader's without a line.
#include "vudav/base/com_call.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/media/media_foundation.h"
#include "vudav/media/mem_stream.h"
#include "vudav/sound/sound_convert_internal.h"

namespace VuDav {
namespace {

// Reads are never held back.
constexpr std::uint32_t kUnlimitedRate = 0xFFFFFFFFu;

host::IUnknown* CreateNullRenderer() {
    host::IUnknown* filter = nullptr;
    const HRESULT hr = CallCoCreateInstance_ASync(&CLSID_NullRenderer, nullptr, host::CLSCTX_INPROC_SERVER,
                                                  &IID_IBaseFilter, reinterpret_cast<void**>(&filter), 0);
    return host::Failed(hr) ? nullptr : filter;
}

}  // namespace

int OpenGraphMp3Decoder(SOUND_CONVERT_DATA* c) {
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_END);
    const std::int64_t size = c->Stream.Tell(c->StreamData);
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    if (size <= 0 || size > 0x7FFFFFFF) return -1;
    auto* file = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(size)));
    if (!file) return -1;
    if (c->Stream.Read(file, 1, static_cast<std::uint32_t>(size), c->StreamData) != static_cast<std::size_t>(size)) {
        VD_FREE(file);
        return -1;
    }
    int result = -1;
    D_CMemReader* reader = nullptr;
    host::IUnknown* nullRenderer = nullptr;
    D_CMemStream* stream = NewMemStream(file, size, kUnlimitedRate);
    if (!stream) {
        AddLogW(u"MP3変換用 D_CMemStream の作成に失敗しました");
    } else {
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Stream;
        type.subtype = MEDIASUBTYPE_MPEG1Audio;
        HRESULT hr = host::S_OK;
        reader = NewMemReader(stream, &type, &hr);
        if (!reader) {
            AddLogW(u"MP3変換用 D_CMemReader の作成に失敗しました");
        } else {
            nullRenderer = CreateNullRenderer();
            if (!nullRenderer) {
                // Object creation may fail only because this thread has not
                // set up COM: set it up and try once more.
                InitializeComOnThisThread();
                nullRenderer = CreateNullRenderer();
            }
            if (!nullRenderer) {
                AddLogW(u"MP3変換用 NullRender の作成に失敗しました");
            } else {
                host::IUnknown* graph = nullptr;
                const HRESULT made = CallCoCreateInstance_ASync(&CLSID_FilterGraph, nullptr,
                                                                host::CLSCTX_INPROC_SERVER, &IID_IGraphBuilder,
                                                                reinterpret_cast<void**>(&graph), 0);
                if (host::Failed(made) || !graph) {
                    AddLogW(u"MP3変換用 IGraphBuilder の作成に失敗しました");
                } else {
                    // The library's memory source is no filter object a graph
                    // of this host could take, so nothing can be rendered.
                    graph->Release();
                    AddLogW(u"グラフの構築に失敗しました");
                }
            }
        }
    }
    if (nullRenderer) nullRenderer->Release();
    DeleteBaseFilter(reader);
    DeleteMemStream(stream);
    VD_FREE(file);
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    return result;
}

int OpenMediaFoundationSoundDecoder(SOUND_CONVERT_DATA*) {
    if (!HasMediaFoundationSoundEntryPoints()) return -1;
    if (StartMediaFoundationOnce() != host::S_OK) return -1;
    // The source reader's objects are not part of any host this library
    // runs on: refused like a file the reader cannot read.
    return -1;
}

}  // namespace VuDav
