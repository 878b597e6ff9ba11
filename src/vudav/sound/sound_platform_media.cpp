// The media-framework sound decoders. MP3 through a decoding graph: the
// whole file is read into memory, offered to the graph by the library's
// memory source, decoded by the graph's MPEG audio decoder into the
// library's sample grabber, whose callback appends every sample to one PCM
// block; the graph's own renderer is swapped for a null renderer and the
// graph runs without a clock. Kind 4 then serves that block. The second
// framework's source reader reads through the library's byte stream,
// decoding into a carry-over buffer that the output buffer is filled from.
#include "vudav/base/com_call.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/media/media_foundation.h"
#include "vudav/media/mem_stream.h"
#include "vudav/media/mf_byte_stream.h"
#include "vudav/media/sample_grabber.h"
#include "vudav/base/win_api.h"
#include <atomic>
#include <cstring>
#include "vudav/sound/sound_convert_internal.h"

namespace VuDav {
namespace {

// Reads are never held back.
constexpr std::uint32_t kUnlimitedRate = 0xFFFFFFFFu;
// Growth step for the PCM block when a sample does not fit: 0x100000 bytes, added to the current
// capacity.
constexpr std::int64_t kPcmGrowth = 0x100000;
// Each WaitForCompletion call gives up after this many milliseconds. The message pump and the
// ProgramEnding test step are therefore checked at least that often while the graph runs.
constexpr long kWaitStepMs = 100;

// The step number a test asked to fail, compared by StepFails and set by
// SetMp3GraphStepFailureForTesting.
std::atomic<int> g_failStep{0};
// Optional pump, read once when the graph starts running and called before each wait step. A
// nonzero return ends the conversion as a program shutdown.
std::atomic<int (*)()> g_messagePump{nullptr};

// A test's refusal of one numbered step of the conversion.
bool StepFails(Mp3GraphStep step) { return g_failStep.load() == static_cast<int>(step); }

// Returns the null renderer as IUnknown holding one reference, or null when creation fails. The
// caller casts it to IBaseFilter because that interface was requested.
host::IUnknown* CreateNullRenderer() {
    host::IUnknown* filter = nullptr;
    const HRESULT hr = CallCoCreateInstance_ASync(&CLSID_NullRenderer, nullptr, host::CLSCTX_INPROC_SERVER,
                                                  &IID_IBaseFilter, reinterpret_cast<void**>(&filter), 0);
    return host::Failed(hr) ? nullptr : filter;
}

// Per-stream state of the graph-decoded MP3, placed in the convert data's decoder area: the
// finished PCM block, its allocated capacity, the bytes in use (whole frames only) and the next
// byte to serve.
struct GRAPH_MP3_DECODER {
    std::uint8_t* Pcm;
    std::int64_t Capacity;
    std::int64_t Bytes;
    std::int64_t ReadPosition;
};

// What the grabber's callback appends to, touched only by the callback
// until the graph completes.
struct PCM_COLLECTOR {
    std::uint8_t* Block;
    std::int64_t Capacity;
    std::int64_t Bytes;
    bool Lost;
};

// The grabber's callback returns S_OK in every case, so a failed append never stops the graph. A
// failed growth is recorded in Lost; every later sample is then ignored, and the loss is reported
// once the graph completes.
HRESULT AppendSample(IMediaSample* sample, REFERENCE_TIME*, REFERENCE_TIME*, host::BOOL, void* user) {
    auto* pcm = static_cast<PCM_COLLECTOR*>(user);
    if (pcm->Lost || !pcm->Block) return host::S_OK;
    std::uint8_t* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (length <= 0 || sample->GetPointer(&data) != host::S_OK || !data) return host::S_OK;
    // The GrowPcm test step forces this branch even when the sample fits, so the refused
    // allocation below is exercised.
    if (pcm->Bytes + length > pcm->Capacity || StepFails(Mp3GraphStep::GrowPcm)) {
        // One growth step, or as much as this sample needs when that is more.
        std::int64_t grown = pcm->Capacity + kPcmGrowth;
        // Example: with a capacity of 1,000,000, 999,000 bytes used and a 4,608-byte sample, the
        // block grows to 2,048,576. A 2,000,000-byte sample would instead make it exactly
        // 2,999,000.
        if (grown < pcm->Bytes + length) grown = pcm->Bytes + length;
        // Sizes past 0x7FFFFFFF are refused, which counts as a lost block.
        auto* block = grown <= 0x7FFFFFFF && !StepFails(Mp3GraphStep::GrowPcm)
                          ? static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(grown)))
                          : nullptr;
        if (!block) {
            // The old block is freed and dropped. The caller then finds Block null and reports
            // failure rather than serving a truncated stream.
            VD_FREE(pcm->Block);
            pcm->Block = nullptr;
            pcm->Lost = true;
            return host::S_OK;
        }
        // The old bytes move to the new block before the old one is freed; the sample is then
        // appended after them.
        std::memcpy(block, pcm->Block, static_cast<std::size_t>(pcm->Bytes));
        VD_FREE(pcm->Block);
        pcm->Block = block;
        pcm->Capacity = grown;
    }
    std::memcpy(pcm->Block + pcm->Bytes, data, static_cast<std::size_t>(length));
    pcm->Bytes += length;
    return host::S_OK;
}

template <class T>
void ReleaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The first filter whose pins are inputs only: the renderer the graph
// chose. Its input pin, held, or null.
IPin* FindChosenRendererInput(IGraphBuilder* graph) {
    host::IEnumFilters* filters = nullptr;
    if (host::Failed(graph->EnumFilters(&filters)) || !filters) return nullptr;
    IPin* found = nullptr;
    IBaseFilter* filter = nullptr;
    host::ULONG got = 0;
    // Stops at the first filter that has an input pin and no output pin, or when the enumerator
    // runs out. Each filter visited is released.
    while (!found && filters->Next(1, &filter, &got) == host::S_OK && got == 1 && filter) {
        IPin* in = FindFilterPinByDirection(filter, PINDIR_INPUT);
        IPin* out = FindFilterPinByDirection(filter, PINDIR_OUTPUT);
        // That input pin is returned still held, and the caller releases it. Every other pin found
        // here is released.
        if (in && !out) found = in;
        else if (in) in->Release();
        if (out) out->Release();
        filter->Release();
        filter = nullptr;
    }
    filters->Release();
    return found;
}

// Swaps the renderer the graph chose for the null renderer: the output
// pin that fed it now feeds the null renderer's input.
bool SwapInNullRenderer(IGraphBuilder* graph, IBaseFilter* nullRenderer) {
    // The SwapRenderer test step fails here before anything in the graph changes.
    if (StepFails(Mp3GraphStep::SwapRenderer)) return false;
    IPin* rendererIn = FindChosenRendererInput(graph);
    if (!rendererIn) return false;
    IPin* feeding = nullptr;
    // The pin feeding the found input. Without a connection the swap fails and nothing is
    // disconnected.
    bool ok = rendererIn->ConnectedTo(&feeding) == host::S_OK && feeding;
    if (ok) {
        // Both ends are disconnected, because the graph's Disconnect breaks the link only on the
        // pin it is given. The feeding pin must be free before Connect can join it to the null
        // renderer.
        graph->Disconnect(rendererIn);
        graph->Disconnect(feeding);
    }
    IPin* nullIn = ok ? FindFilterPinByDirection(nullRenderer, PINDIR_INPUT) : nullptr;
    ok = nullIn && graph->Connect(feeding, nullIn) == host::S_OK;
    ReleaseCom(nullIn);
    ReleaseCom(feeding);
    rendererIn->Release();
    return ok;
}

// The graph of the conversion, each object released in reverse order of
// making whatever step failed.
struct Mp3Graph {
    D_CMemStream* Stream = nullptr;
    D_CMemReader* Reader = nullptr;
    IBaseFilter* NullRenderer = nullptr;
    IGraphBuilder* Graph = nullptr;
    D_CSampleGrabber* Grabber = nullptr;
    host::IMediaFilter* Filter = nullptr;
    IMediaControl* Control = nullptr;
    host::IMediaEvent* Event = nullptr;

    ~Mp3Graph() {
        // The graph is stopped before anything is released, so it stops streaming into the
        // grabber's callback first.
        if (Control) Control->Stop();
        ReleaseCom(Event);
        ReleaseCom(Control);
        ReleaseCom(Filter);
        // The graph first: it disconnects and stops every filter it holds.
        ReleaseCom(Graph);
        ReleaseCom(NullRenderer);
        // The grabber, reader and stream are the library's own objects, freed through its delete
        // functions rather than Release.
        DeleteBaseFilter(Grabber);
        DeleteBaseFilter(Reader);
        DeleteMemStream(Stream);
    }
};

// Builds and runs the graph over the file image; true with the PCM block
// (the caller's) and its format.
bool ConvertMp3ByDirectShow(const std::uint8_t* file, std::int64_t size, PCM_COLLECTOR* pcm,
                            host::WAVEFORMATEX* format) {
    EnsureWinApiTable();
    Mp3Graph g;
    // The memory stream serves the file image with no rate limit.
    g.Stream = StepFails(Mp3GraphStep::MemStream) ? nullptr : NewMemStream(file, size, kUnlimitedRate);
    if (!g.Stream) {
        AddLogW(u"MP3変換用 D_CMemStream の作成に失敗しました");
        return false;
    }
    // Labels the reader's output as an MPEG-1 audio byte stream, the type Render starts its path
    // from.
    AM_MEDIA_TYPE streamType{};
    streamType.majortype = MEDIATYPE_Stream;
    streamType.subtype = MEDIASUBTYPE_MPEG1Audio;
    HRESULT hr = host::S_OK;
    g.Reader = StepFails(Mp3GraphStep::MemReader) ? nullptr : NewMemReader(g.Stream, &streamType, &hr);
    if (!g.Reader) {
        AddLogW(u"MP3変換用 D_CMemReader の作成に失敗しました");
        return false;
    }
    // When the test fails this step, NullRenderer stays null and the check below reports it.
    if (!StepFails(Mp3GraphStep::NullRenderer)) {
        host::IUnknown* made = CreateNullRenderer();
        if (!made) {
            // Object creation may fail only because this thread has not
            // set up COM: set it up and try once more.
            InitializeComOnThisThread();
            made = CreateNullRenderer();
        }
        g.NullRenderer = static_cast<IBaseFilter*>(made);
    }
    if (!g.NullRenderer) {
        AddLogW(u"MP3変換用 NullRender の作成に失敗しました");
        return false;
    }
    // The creation result is not kept; success is judged by Graph being set.
    if (!StepFails(Mp3GraphStep::Graph))
        CallCoCreateInstance_ASync(&CLSID_FilterGraph, nullptr, host::CLSCTX_INPROC_SERVER, &IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&g.Graph), 0);
    if (!g.Graph) {
        AddLogW(u"MP3変換用 IGraphBuilder の作成に失敗しました");
        return false;
    }
    g.Grabber = StepFails(Mp3GraphStep::Grabber) ? nullptr : NewSampleGrabber(nullptr, &hr);
    if (!g.Grabber) {
        AddLogW(u"MP3変換用 D_CSampleGrabber の作成に失敗しました");
        return false;
    }
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Audio;
    wanted.subtype = MEDIASUBTYPE_PCM;
    // The grabber accepts only PCM audio. It can therefore join the path Render builds from the
    // reader only where decoded audio flows.
    if (StepFails(Mp3GraphStep::AcceptedType) || g.Grabber->SetAcceptedMediaType(&wanted) != host::S_OK) {
        AddLogW(u"サンプルグラバフィルタのメディアタイプの設定に失敗しました");
        return false;
    }
    // The grabber and the reader are both added before Render, so Render builds its path from the
    // reader's output with filters already in the graph.
    if (StepFails(Mp3GraphStep::AddGrabber) || g.Graph->AddFilter(g.Grabber, u"SampleGrabber") != host::S_OK) {
        AddLogW(u"サンプルグラバフィルタのグラフへの追加に失敗しました");
        return false;
    }
    if (StepFails(Mp3GraphStep::AddReader) || g.Graph->AddFilter(g.Reader, u"MemFile") != host::S_OK) {
        AddLogW(u"メモリファイルフィルタのグラフへの追加に失敗しました");
        return false;
    }
    if (StepFails(Mp3GraphStep::Render) || host::Failed(g.Graph->Render(&g.Reader->Output))) {
        AddLogW(u"グラフの構築に失敗しました");
        return false;
    }
    // The null renderer has to be in the graph before the swap can connect to it.
    if (StepFails(Mp3GraphStep::AddNullRenderer) || g.Graph->AddFilter(g.NullRenderer, u"File Renderer") != host::S_OK) {
        AddLogW(u"ヌルレンダラーフィルタのグラフへの追加に失敗しました");
        return false;
    }
    if (!SwapInNullRenderer(g.Graph, g.NullRenderer)) {
        AddLogW(u"既存レンダラーをNullレンダラーと交換する処理が失敗しました");
        return false;
    }
    AM_MEDIA_TYPE connected{};
    if (StepFails(Mp3GraphStep::ConnectedType) || g.Grabber->GetConnectedMediaType(&connected) != host::S_OK) {
        AddLogW(u"音声が含まれていないか、オーディオフォーマットの取得に失敗しました。");
        return false;
    }
    host::WAVEFORMATEX wave{};
    // Only a WAVEFORMATEX format block of at least 16 bytes is accepted, which covers the fields
    // up to wBitsPerSample. Those 16 bytes are copied, and the media type's format block is freed
    // on both paths.
    const bool waveFormat = !StepFails(Mp3GraphStep::FormatType) &&
                            !IsGuidDifferent(&connected.formattype, &FORMAT_WaveFormatEx) && connected.pbFormat &&
                            connected.cbFormat >= 16;
    if (waveFormat) std::memcpy(&wave, connected.pbFormat, 16);
    FreeMediaTypeFormat(&connected);
    if (!waveFormat) {
        AddLogW(u"サポート外のストリームフォーマットです。");
        return false;
    }
    // Tag 1 is PCM. A zero channel count or block align would make the divisions below and the
    // callers' frame arithmetic divide by zero.
    if (StepFails(Mp3GraphStep::FormatTag) || wave.wFormatTag != 1 || wave.nChannels == 0 || wave.nBlockAlign == 0 ||
        !IsSoundRateAndChannelsValid(wave.nSamplesPerSec, wave.nChannels)) {
        AddLogW(u"サポート外のオーディオフォーマットです。");
        return false;
    }
    *format = host::WAVEFORMATEX{};
    // The output format is rebuilt from the grabbed one. Example: block align 4 and 2 channels at
    // 44,100 Hz give 4 × 44,100 = 176,400 bytes per second and 4 × 8 / 2 = 16 bits.
    format->wFormatTag = 1;
    format->nChannels = wave.nChannels;
    format->nSamplesPerSec = wave.nSamplesPerSec;
    format->nBlockAlign = wave.nBlockAlign;
    format->nAvgBytesPerSec = static_cast<host::DWORD>(wave.nBlockAlign) * wave.nSamplesPerSec;
    format->wBitsPerSample = static_cast<host::WORD>(wave.nBlockAlign * 8 / wave.nChannels);
    // The callback writes to pcm, which the caller owns. The graph is destroyed when this function
    // returns, before the caller frees or keeps the block.
    if (StepFails(Mp3GraphStep::Callback) || g.Grabber->SetCallback(&AppendSample, pcm) != host::S_OK) {
        AddLogW(u"コールバック関数を設定できません");
        return false;
    }
    // Ten times the file holds most MP3s' PCM without growing.
    const std::int64_t capacity = size * 10;
    // Example: a 4,000,000-byte file starts with a 40,000,000-byte block. A file over 214,748,364
    // bytes makes the capacity exceed 0x7FFFFFFF and is refused.
    pcm->Block = StepFails(Mp3GraphStep::AllocatePcm) || capacity > 0x7FFFFFFF
                     ? nullptr
                     : static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(capacity)));
    if (!pcm->Block) {
        AddLogW(u"PCMデータを格納するメモリ領域の確保に失敗しました");
        return false;
    }
    pcm->Capacity = capacity;
    if (StepFails(Mp3GraphStep::MediaFilter) ||
        host::Failed(g.Graph->QueryInterface(host::IID_IMediaFilter, reinterpret_cast<void**>(&g.Filter))) || !g.Filter) {
        AddLogW(u"IMediaFilter の取得に失敗しました");
        return false;
    }
    // With no sync source the graph has no clock. Samples are delivered as soon as they are
    // decoded rather than at playback speed.
    g.Filter->SetSyncSource(nullptr);
    if (StepFails(Mp3GraphStep::MediaControl) ||
        host::Failed(g.Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g.Control))) || !g.Control) {
        AddLogW(u"IMediaControl の取得に失敗しました");
        return false;
    }
    if (StepFails(Mp3GraphStep::MediaEvent) ||
        host::Failed(g.Graph->QueryInterface(host::IID_IMediaEvent, reinterpret_cast<void**>(&g.Event))) || !g.Event) {
        AddLogW(u"IMediaEvent の取得に失敗しました");
        return false;
    }
    // Run's result is not checked; a graph that fails to run is caught by the event wait below.
    g.Control->Run();
    int (*pump)() = g_messagePump.load();
    for (;;) {
        // The pump is checked before each wait, so it is called at least once even when the graph
        // completes within the first wait.
        if ((pump && pump() != 0) || StepFails(Mp3GraphStep::ProgramEnding)) {
            AddLogW(u"MP3変換の途中でソフトが終了しました");
            return false;
        }
        long code = 0;
        const HRESULT waited = g.Event->WaitForCompletion(kWaitStepMs, &code);
        // Any other event code, or a wait that timed out, goes around the loop again.
        if (waited == host::S_OK && code == host::EC_COMPLETE) break;
        if (waited == host::S_OK && code == host::EC_ERRORABORT) {
            AddLogW(u"MP3変換の途中でエラーが発生しました");
            return false;
        }
    }
    // Lost is set when a growth failed during the run; by then the block has already been freed.
    if (pcm->Lost || !pcm->Block) {
        AddLogW(u"PCMデータを格納するメモリ領域の再確保に失敗しました");
        return false;
    }
    return true;
}

}  // namespace

void SetSoundConvertMessagePump(int (*pump)()) { g_messagePump = pump; }
void SetMp3GraphStepFailureForTesting(Mp3GraphStep step) { g_failStep = static_cast<int>(step); }

int OpenGraphMp3Decoder(SOUND_CONVERT_DATA* c) {
    // The file's size comes from seeking to the end and reading the position. The stream is then
    // rewound so the whole file can be read.
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_END);
    const std::int64_t size = c->Stream.Tell(c->StreamData);
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    // Empty files and files over 0x7FFFFFFF bytes are refused before any allocation.
    if (size <= 0 || size > 0x7FFFFFFF) return -1;
    auto* file = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(size)));
    if (!file) return -1;
    if (c->Stream.Read(file, 1, static_cast<std::uint32_t>(size), c->StreamData) != static_cast<std::size_t>(size)) {
        VD_FREE(file);
        return -1;
    }
    PCM_COLLECTOR pcm{};
    host::WAVEFORMATEX format{};
    const bool done = ConvertMp3ByDirectShow(file, size, &pcm, &format);
    // The file image is freed once the conversion returns, by which time its graph has been
    // released. The stream is rewound on both paths.
    VD_FREE(file);
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    if (!done) {
        // On failure the collector's block, if any, is freed here; on success it is handed to the
        // decoder state.
        if (pcm.Block) VD_FREE(pcm.Block);
        return -1;
    }
    // Built in place in the decoder area with ReadPosition at zero. CloseGraphMp3Decoder frees the
    // block.
    auto* d = new (c->DecoderArea) GRAPH_MP3_DECODER{};
    d->Pcm = pcm.Block;
    d->Capacity = pcm.Capacity;
    // Whole sample frames only.
    d->Bytes = pcm.Bytes / format.nBlockAlign * format.nBlockAlign;
    c->OutFormat = format;
    // Each output step holds one second of audio. Because that size and Bytes are both multiples
    // of the block align, every step serves whole frames.
    c->OutputBufferSize = format.nAvgBytesPerSec;
    c->DataSize = d->Bytes;
    c->DecoderKind = SOUND_DECODER_MP3_DSHOW;
    return 0;
}

// Copies the next run of the PCM block into the output buffer, and returns -1 once the read
// position has reached the end.
int DecodeGraphMp3Block(SOUND_CONVERT_DATA* c) {
    GRAPH_MP3_DECODER* d = SoundDecoderState<GRAPH_MP3_DECODER>(c);
    if (d->ReadPosition >= d->Bytes) return -1;
    std::int64_t n = d->Bytes - d->ReadPosition;
    if (n > c->OutputBufferSize) n = c->OutputBufferSize;
    std::memcpy(c->OutputBuffer, d->Pcm + d->ReadPosition, static_cast<std::size_t>(n));
    c->AvailableBytes = n;
    d->ReadPosition += n;
    return 0;
}

int SeekGraphMp3Decoder(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    GRAPH_MP3_DECODER* d = SoundDecoderState<GRAPH_MP3_DECODER>(c);
    // Before the start is the start; past the end the next step simply
    // reports the end.
    if (sample < 0) sample = 0;
    // Example: sample 1,000 at a block align of 4 reads from byte 4,000. Positions past the end
    // clamp to Bytes.
    const std::int64_t at = sample * c->OutFormat.nBlockAlign;
    d->ReadPosition = at < d->Bytes ? at : d->Bytes;
    ResetSoundOutputAt(c, sample);
    return 0;
}

// Frees the block and zeros the state, so a second close frees nothing.
int CloseGraphMp3Decoder(SOUND_CONVERT_DATA* c) {
    GRAPH_MP3_DECODER* d = SoundDecoderState<GRAPH_MP3_DECODER>(c);
    if (d->Pcm) VD_FREE(d->Pcm);
    *d = GRAPH_MP3_DECODER{};
    return 0;
}

// The size in bytes of the PCM block being served, whole frames only.
std::int64_t GetGraphMp3OutputSize(SOUND_CONVERT_DATA* c) { return SoundDecoderState<GRAPH_MP3_DECODER>(c)->Bytes; }

namespace {

using MF_CREATE_MEDIA_TYPE_FUNCTION = HRESULT (*)(host::IMFMediaType** type);
using MF_CREATE_READER_FROM_BYTE_STREAM_FUNCTION = HRESULT (*)(host::IMFByteStream* stream,
                                                               host::IMFAttributes* attributes,
                                                               host::IMFSourceReader** reader);
using MF_CREATE_WAVE_FORMAT_FUNCTION = HRESULT (*)(host::IMFMediaType* type, host::WAVEFORMATEX** format,
                                                   std::uint32_t* size, std::uint32_t flags);

// Starting size of the carry-over buffer, the headroom added when it grows, and the base of the
// output buffer size.
constexpr std::int64_t kCarryStart = 4096;

// Per-stream state of the source-reader decoder: the reader and its types, the byte stream over
// the caller's stream, the source length in bytes, the media source's duration, and a carry-over
// that holds one decoded sample plus the offset already served from it.
struct MF_SOUND_DECODER {
    host::IMFSourceReader* Reader;
    host::IMFMediaType* CurrentType;
    host::IMFMediaType* RequestedType;
    D_SoundConvertMFByteStream* ByteStream;
    MF_BYTE_STREAM_SOURCE Source;  // what the byte stream reads through
    std::int64_t Length;
    std::int64_t Duration;  // 100 ns
    std::int64_t CarryCapacity;
    std::uint8_t* Carry;
    std::int64_t CarryOffset;
    std::int64_t CarryLength;
};

template <class T>
void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Releases the reader before its types and the byte stream it reads through. Each member is
// nulled, so the function can run on a half-built reader and run again later.
void DropReader(MF_SOUND_DECODER* d) {
    ReleaseInterface(d->Reader);
    ReleaseInterface(d->CurrentType);
    ReleaseInterface(d->RequestedType);
    if (d->ByteStream) d->ByteStream->Release();
    d->ByteStream = nullptr;
}

// A byte stream over the source and a reader over it, asked for PCM from
// the first audio stream, which is selected.
bool BuildReader(MF_SOUND_DECODER* d) {
    // The 64-bit source length is passed as its low and high 32-bit halves.
    d->ByteStream = NewSoundConvertMFByteStream(&d->Source, static_cast<std::uint32_t>(d->Length),
                                                static_cast<std::uint32_t>(static_cast<std::uint64_t>(d->Length) >> 32));
    if (!d->ByteStream) return false;
    if (d->ByteStream->Initialize() != host::S_OK) return false;
    auto* create = reinterpret_cast<MF_CREATE_READER_FROM_BYTE_STREAM_FUNCTION>(WinAPIData.MFCreateSourceReaderFromByteStream);
    // A failure at any step leaves what was already made in the members; callers clear them with
    // DropReader.
    if (host::Failed(create(d->ByteStream, nullptr, &d->Reader))) return false;
    auto* createType = reinterpret_cast<MF_CREATE_MEDIA_TYPE_FUNCTION>(WinAPIData.MFCreateMediaType);
    if (host::Failed(createType(&d->RequestedType))) return false;
    d->RequestedType->SetGUID(host::MF_MT_MAJOR_TYPE, host::MFMediaType_Audio);
    d->RequestedType->SetGUID(host::MF_MT_SUBTYPE, host::MFAudioFormat_PCM);
    // Asks for PCM output from the first audio stream. The type the reader settles on is read back
    // below.
    if (host::Failed(d->Reader->SetCurrentMediaType(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, d->RequestedType)))
        return false;
    if (host::Failed(d->Reader->GetCurrentMediaType(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, &d->CurrentType)))
        return false;
    return !host::Failed(d->Reader->SetStreamSelection(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, host::TRUE));
}

// Positions are in 100 ns units; a null time-format GUID selects that unit. The callers in decode
// and seek do not check the result.
bool SetReaderPosition(MF_SOUND_DECODER* d, std::int64_t position) {
    host::PROPVARIANT at{};
    at.vt = host::VT_I8;
    at.uhVal = static_cast<std::uint64_t>(position);
    return !host::Failed(d->Reader->SetCurrentPosition(host::MF_GUID_NULL, at));
}

// The PCM format the current type describes, or false.
bool ReadFormat(MF_SOUND_DECODER* d, host::WAVEFORMATEX* out) {
    auto* make = reinterpret_cast<MF_CREATE_WAVE_FORMAT_FUNCTION>(WinAPIData.MFCreateWaveFormatExFromMFMediaType);
    host::WAVEFORMATEX* format = nullptr;
    std::uint32_t size = 0;
    // The framework allocates the structure. Only its leading WAVEFORMATEX part is copied before
    // it is freed with CoTaskMemFree.
    if (host::Failed(make(d->CurrentType, &format, &size, 0)) || !format) return false;
    *out = *format;
    host::CoTaskMemFree(format);
    return true;
}

}  // namespace

int OpenMediaFoundationSoundDecoder(SOUND_CONVERT_DATA* c) {
    EnsureWinApiTable();
    // Refuses when the framework's entry points are not loaded, before any state is made.
    if (!HasMediaFoundationSoundEntryPoints()) return -1;
    const std::int64_t length = SoundSourceLength(c);
    if (length <= 0 || length == INT64_MAX) return -1;
    if (StartMediaFoundationOnce() != host::S_OK) return -1;
    // The state is built in place in the decoder area. refuse clears the reader and the
    // carry-over, leaving the other fields as set.
    auto* d = new (c->DecoderArea) MF_SOUND_DECODER{};
    d->Source.Callbacks = c->Stream;
    d->Source.Data = c->StreamData;
    d->Length = length;
    host::WAVEFORMATEX format{};
    auto refuse = [&]() {
        DropReader(d);
        if (d->Carry) VD_FREE(d->Carry);
        d->Carry = nullptr;
        return -1;
    };
    if (!BuildReader(d) || !ReadFormat(d, &format)) return refuse();
    // One sample read: a reader that changes its type on the first sample
    // tells the type it really gives.
    host::DWORD flags = 0;
    host::IMFSample* sample = nullptr;
    if (host::Failed(d->Reader->ReadSample(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, nullptr, &sample)))
        return refuse();
    if (sample) sample->Release();
    if (flags & host::MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
        ReleaseInterface(d->CurrentType);
        if (host::Failed(d->Reader->GetCurrentMediaType(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, &d->CurrentType)) ||
            !ReadFormat(d, &format))
            return refuse();
    }
    // Rewinds after the probe read so decoding starts at the first sample.
    if (!SetReaderPosition(d, 0)) return refuse();
    host::PROPVARIANT duration{};
    if (host::Failed(d->Reader->GetPresentationAttribute(host::MF_SOURCE_READER_MEDIASOURCE, host::MF_PD_DURATION, &duration)))
        return refuse();
    // The duration is in 100 ns units.
    d->Duration = static_cast<std::int64_t>(duration.uhVal);
    // Bits per sample must be whole bytes, because the output format is given in bytes per sample.
    if (format.wBitsPerSample == 0 || format.wBitsPerSample % 8 != 0 ||
        !IsSoundRateAndChannelsValid(format.nSamplesPerSec, format.nChannels))
        return refuse();
    d->Carry = static_cast<std::uint8_t*>(VD_ALLOC(kCarryStart));
    if (!d->Carry) return refuse();
    d->CarryCapacity = kCarryStart;
    SetSoundPcmFormat(&c->OutFormat, format.nChannels, format.nSamplesPerSec, format.wBitsPerSample / 8);
    const std::int64_t block = c->OutFormat.nBlockAlign;
    // Example: a block align of 6 gives (4,096 + 5) / 6 × 6 = 4,098, the smallest multiple of 6
    // not under 4,096.
    c->OutputBufferSize = (kCarryStart + block - 1) / block * block;
    // Example: 176,400 bytes per second over a duration of 30,000,000 (three seconds) gives
    // 529,200 bytes. The 128-bit product keeps long durations from overflowing.
    c->DataSize = static_cast<std::int64_t>(static_cast<__int128>(c->OutFormat.nAvgBytesPerSec) * d->Duration / 10000000);
    c->DecoderKind = SOUND_DECODER_MEDIA_FOUNDATION;
    return 0;
}

// Serves from the carry-over first. Only when it is used up is the next decoded sample read into
// it, skipping samples that carry a type change or start before the output position.
int DecodeMediaFoundationBlock(SOUND_CONVERT_DATA* c) {
    MF_SOUND_DECODER* d = SoundDecoderState<MF_SOUND_DECODER>(c);
    const std::int64_t block = c->OutFormat.nBlockAlign;
    // The carry-over is used up: its indices are reset and one sample is read to refill it.
    if (d->CarryOffset >= d->CarryLength) {
        d->CarryOffset = d->CarryLength = 0;
        bool rebuilt = false;
        for (;;) {
            if (!d->Reader) return -1;
            host::DWORD flags = 0;
            std::int64_t time = 0;
            host::IMFSample* sample = nullptr;
            if (host::Failed(d->Reader->ReadSample(host::MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time,
                                                   &sample))) {
                // One new reader over the same source, at the place reached.
                if (rebuilt) return -1;
                rebuilt = true;
                DropReader(d);
                if (!BuildReader(d)) return -1;
                // The frame reached is the output position plus what was last served, converted to
                // 100 ns for the new reader. Example: 176,400 bytes at block align 4 and 44,100 Hz
                // is frame 44,100, which is 10,000,000.
                const std::int64_t at = (c->OutputPosition + c->AvailableBytes) / block;
                SetReaderPosition(d, static_cast<std::int64_t>(static_cast<__int128>(at) * 10000000 / c->OutFormat.nSamplesPerSec));
                continue;
            }
            // End of stream, or a read that gave no sample, ends decoding with -1.
            if ((flags & host::MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
                if (sample) sample->Release();
                return -1;
            }
            // The sample's place in bytes, to the nearest sample frame: its
            // time stamp is truncated to 100 ns, and taken as it is it would
            // fall a byte short of the position and drop every other sample.
            const std::int64_t frames = static_cast<std::int64_t>(
                (static_cast<__int128>(time) * c->OutFormat.nSamplesPerSec + 5000000) / 10000000);
            // Example: at 44,100 Hz, frame 1,000 is stamped 226,757, which gives 999.998 frames
            // and rounds to 1,000. A sample that starts before the output position, as after a
            // seek that lands early, is dropped whole.
            if ((flags & host::MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) || frames * block < c->OutputPosition) {
                sample->Release();
                continue;
            }
            host::IMFMediaBuffer* buffer = nullptr;
            std::uint8_t* data = nullptr;
            host::DWORD length = 0;
            if (host::Failed(sample->ConvertToContiguousBuffer(&buffer)) || host::Failed(buffer->Lock(&data, nullptr, &length))) {
                if (buffer) buffer->Release();
                sample->Release();
                return -1;
            }
            // An empty buffer ends decoding rather than being skipped.
            if (length == 0) {
                buffer->Unlock();
                buffer->Release();
                sample->Release();
                return -1;
            }
            // The carry-over grows to the sample's length plus kCarryStart. Its old bytes are not
            // kept, because the whole sample replaces them.
            if (length > d->CarryCapacity) {
                auto* grown = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(length) + kCarryStart));
                if (!grown) {
                    buffer->Unlock();
                    buffer->Release();
                    sample->Release();
                    return -1;
                }
                VD_FREE(d->Carry);
                d->Carry = grown;
                d->CarryCapacity = static_cast<std::int64_t>(length) + kCarryStart;
            }
            std::memcpy(d->Carry, data, length);
            d->CarryLength = length;
            buffer->Unlock();
            buffer->Release();
            sample->Release();
            break;
        }
    }
    std::int64_t n = d->CarryLength - d->CarryOffset;
    if (n > c->OutputBufferSize) n = c->OutputBufferSize;
    // Example: with 10 bytes left at block align 4, n rounds up to 12 and the cap below cuts it to
    // 8. The remaining 2 bytes then round to 0, so that remnant is dropped and -1 is returned.
    n = (n + block - 1) / block * block;
    // Never past what the carry-over holds or the output buffer takes.
    if (n > d->CarryLength - d->CarryOffset) n = (d->CarryLength - d->CarryOffset) / block * block;
    if (n <= 0) {
        d->CarryOffset = d->CarryLength;
        return -1;
    }
    std::memcpy(c->OutputBuffer, d->Carry + d->CarryOffset, static_cast<std::size_t>(n));
    c->AvailableBytes = n;
    d->CarryOffset += n;
    return 0;
}

int SeekMediaFoundationDecoder(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    MF_SOUND_DECODER* d = SoundDecoderState<MF_SOUND_DECODER>(c);
    if (!d->Reader) return -1;
    // Seeks the reader to the sample's time in 100 ns and discards the carry-over. The next decode
    // then reads fresh samples and skips those before the output position.
    SetReaderPosition(d, static_cast<std::int64_t>(static_cast<__int128>(sample) * 10000000 / c->OutFormat.nSamplesPerSec));
    d->CarryOffset = d->CarryLength = 0;
    ResetSoundOutputAt(c, sample);
    return 0;
}

int CloseMediaFoundationDecoder(SOUND_CONVERT_DATA* c) {
    MF_SOUND_DECODER* d = SoundDecoderState<MF_SOUND_DECODER>(c);
    DropReader(d);
    if (d->Carry) VD_FREE(d->Carry);
    d->Carry = nullptr;
    // Zeroed so a second close frees nothing.
    d->CarryCapacity = d->CarryOffset = d->CarryLength = 0;
    return 0;
}

std::int64_t GetMediaFoundationOutputSize(SOUND_CONVERT_DATA* c) {
    MF_SOUND_DECODER* d = SoundDecoderState<MF_SOUND_DECODER>(c);
    // The same duration product that set DataSize at open.
    return static_cast<std::int64_t>(static_cast<__int128>(c->OutFormat.nAvgBytesPerSec) * d->Duration / 10000000);
}

}  // namespace VuDav
