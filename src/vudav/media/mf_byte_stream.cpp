/*
 * Adapts a source given as read, seek and tell callbacks to the media framework's byte stream,
 * serving synchronous reads on the caller's thread and asynchronous ones on a worker thread.
 * BeginRead records the buffer, size and async result under the lock and signals an event; the
 * worker wakes, reads without the lock, stores the count and invokes the callback; the framework
 * then calls EndRead, which returns the count and clears the pending read. Initialize must succeed
 * before asynchronous reads, and Close stops the worker. The object counts references and frees
 * itself on the last Release.
 */
#include "vudav/media/mf_byte_stream.h"

#include <new>

#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"

namespace VuDav {

D_SoundConvertMFByteStream::D_SoundConvertMFByteStream(MF_BYTE_STREAM_SOURCE* source, std::int64_t length)
    : source_(source), length_(length) {
    EnsureWinApiTable();
    if (auto* create = reinterpret_cast<MF_CREATE_ATTRIBUTES_FUNCTION>(WinAPIData.MFCreateAttributes))
        create(&attributes_, 0);
}

D_SoundConvertMFByteStream::~D_SoundConvertMFByteStream() {
    // Close runs first so the worker has ended before the async result it may still use is
    // released.
    Close();
    if (attributes_) attributes_->Release();
    if (asyncResult_) asyncResult_->Release();
    attributes_ = nullptr;
    asyncResult_ = nullptr;
}

HRESULT D_SoundConvertMFByteStream::Initialize() {
    EnsureWinApiTable();
    // An auto-reset event, initially unsignalled: each SetEvent wakes the worker for one read.
    readEvent_ = WinAPIData.CreateEventA(nullptr, host::FALSE, host::FALSE, nullptr);
    if (!readEvent_) return host::E_FAIL;
    worker_ = WinAPIData.CreateThread(nullptr, 0, &D_SoundConvertMFByteStream::WorkerEntry, this, 0, nullptr);
    if (!worker_) {
        WinAPIData.CloseHandle(readEvent_);
        readEvent_ = nullptr;
        return host::E_FAIL;
    }
    return host::S_OK;
}

host::DWORD D_SoundConvertMFByteStream::WorkerEntry(void* self) {
    static_cast<D_SoundConvertMFByteStream*>(self)->Worker();
    return 0;
}

void D_SoundConvertMFByteStream::Worker() {
    for (;;) {
        host::DWORD wait = host::WAIT_TIMEOUT;
        for (;;) {
            // The 16 ms timeout lets the worker notice endRequest_ even when no read is signalled.
            wait = WinAPIData.WaitForSingleObject(readEvent_, 16);
            if (wait != host::WAIT_TIMEOUT || endRequest_.load()) break;
        }
        std::uint8_t* buffer = nullptr;
        host::ULONG count = 0;
        IMFAsyncResult* result = nullptr;
        {
            std::lock_guard guard(lock_);
            // Checked again under the lock: an end request, or a wake with no pending read, ends
            // the loop and so the worker.
            if (wait != host::WAIT_OBJECT_0 || endRequest_.load() || !readPending_) break;
            buffer = readBuffer_;
            count = readSize_;
            result = asyncResult_;
        }
        // The read runs without the lock; reads and seeks of other threads
        // are refused or ignored while it is pending.
        bytesRead_ = static_cast<host::ULONG>(source_->Callbacks.Read(buffer, 1, count, source_->Data));
        if (auto* invoke = reinterpret_cast<MF_INVOKE_CALLBACK_FUNCTION>(WinAPIData.MFInvokeCallback)) invoke(result);
    }
    // Close spins on this flag, so it is the worker's last write to the object.
    workerEnded_ = 1;
}

HRESULT D_SoundConvertMFByteStream::QueryInterface(const host::IID& iid, void** object) {
    if (!object) return host::E_INVALIDARG;
    if (iid == IID_IMFByteStream) {
        AddRef();
        *object = static_cast<IMFByteStream*>(this);
        return host::S_OK;
    }
    // IMFAttributes is answered with the separate attribute store, not with this object.
    if (iid == IID_IMFAttributes && attributes_) {
        attributes_->AddRef();
        *object = attributes_;
        return host::S_OK;
    }
    // IUnknown included: the stream answers only for its two interfaces.
    *object = nullptr;
    return host::E_NOINTERFACE;
}

host::ULONG D_SoundConvertMFByteStream::AddRef() { return ++references_; }

host::ULONG D_SoundConvertMFByteStream::Release() {
    const host::ULONG left = --references_;
    if (left == 0) {
        this->~D_SoundConvertMFByteStream();
        // The object lives in a VD_ALLOC block from NewSoundConvertMFByteStream, so it is
        // destroyed in place and freed with VD_FREE rather than delete.
        VD_FREE(this);
    }
    return left;
}

HRESULT D_SoundConvertMFByteStream::GetCapabilities(host::DWORD* capabilities) {
    if (!capabilities) return host::E_POINTER;
    *capabilities = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
    return host::S_OK;
}

HRESULT D_SoundConvertMFByteStream::GetLength(std::uint64_t* length) {
    if (!length) return host::E_POINTER;
    *length = static_cast<std::uint64_t>(length_);
    return host::S_OK;
}

HRESULT D_SoundConvertMFByteStream::GetCurrentPosition(std::uint64_t* position) {
    if (!position) return host::E_POINTER;
    std::lock_guard guard(lock_);
    // While the worker reads, the stream's position is the worker's: the
    // position the read was asked at answers instead.
    *position = static_cast<std::uint64_t>(readPending_ ? readPosition_ : source_->Callbacks.Tell(source_->Data));
    return host::S_OK;
}

HRESULT D_SoundConvertMFByteStream::SetCurrentPosition(std::uint64_t position) {
    return Seek(MF_SEEK_BEGIN, static_cast<std::int64_t>(position), 0, nullptr);
}

HRESULT D_SoundConvertMFByteStream::IsEndOfStream(host::BOOL* end) {
    if (!end) return host::E_POINTER;
    std::lock_guard guard(lock_);
    const std::int64_t at = readPending_ ? readPosition_ : source_->Callbacks.Tell(source_->Data);
    *end = at >= length_ ? 1 : 0;
    return host::S_OK;
}

HRESULT D_SoundConvertMFByteStream::Read(std::uint8_t* buffer, host::ULONG count, host::ULONG* read) {
    std::lock_guard guard(lock_);
    // A synchronous read is refused while an asynchronous one holds the source.
    if (readPending_) return host::E_FAIL;
    const std::size_t got = source_->Callbacks.Read(buffer, 1, count, source_->Data);
    if (read) *read = static_cast<host::ULONG>(got);
    return host::S_OK;
}

HRESULT D_SoundConvertMFByteStream::BeginRead(std::uint8_t* buffer, host::ULONG count, IMFAsyncCallback* callback,
                                              host::IUnknown* state) {
    std::lock_guard guard(lock_);
    if (readPending_) return host::E_FAIL;
    auto* create = reinterpret_cast<MF_CREATE_ASYNC_RESULT_FUNCTION>(WinAPIData.MFCreateAsyncResult);
    if (!create) return host::E_FAIL;
    // The created result carries callback and state; asyncResult_ keeps it until EndRead releases
    // it.
    const HRESULT hr = create(nullptr, callback, state, &asyncResult_);
    if (host::Failed(hr)) return hr;
    readBuffer_ = buffer;
    readSize_ = count;
    readPending_ = 1;
    // Taken before the worker moves the source, so GetCurrentPosition and IsEndOfStream can answer
    // meanwhile.
    readPosition_ = source_->Callbacks.Tell(source_->Data);
    bytesRead_ = 0;
    WinAPIData.SetEvent(readEvent_);
    return host::S_OK;
}

HRESULT D_SoundConvertMFByteStream::EndRead(IMFAsyncResult* result, host::ULONG* read) {
    std::lock_guard guard(lock_);
    // Only the result handed out by the current BeginRead is accepted.
    if (!readPending_ || result != asyncResult_) return host::E_FAIL;
    if (read) *read = bytesRead_;
    if (asyncResult_) asyncResult_->Release();
    asyncResult_ = nullptr;
    readPending_ = 0;
    return host::S_OK;
}

HRESULT D_SoundConvertMFByteStream::Seek(int origin, std::int64_t offset, host::DWORD, std::uint64_t* position) {
    std::lock_guard guard(lock_);
    if (origin != MF_SEEK_BEGIN && origin != MF_SEEK_CURRENT) return host::E_INVALIDARG;
    // During a pending read the seek is skipped yet S_OK is answered, and *position is not
    // written.
    if (!readPending_) {
        source_->Callbacks.Seek(source_->Data, offset, origin == MF_SEEK_BEGIN ? STREAM_SEEKTYPE_SET
                                                                               : STREAM_SEEKTYPE_CUR);
        if (position) *position = static_cast<std::uint64_t>(source_->Callbacks.Tell(source_->Data));
    }
    return host::S_OK;
}

HRESULT D_SoundConvertMFByteStream::Close() {
    // Without a worker, because Initialize was not called or failed, there is nothing to stop.
    if (!worker_) return host::S_OK;
    {
        std::lock_guard guard(lock_);
        endRequest_ = 1;
    }
    // Polls every 2 ms; the worker notices the request within its 16 ms wait or after its current
    // read.
    while (!workerEnded_.load()) {
        if (WinAPIData.Sleep) WinAPIData.Sleep(2);
    }
    WinAPIData.CloseHandle(readEvent_);
    WinAPIData.CloseHandle(worker_);
    readEvent_ = nullptr;
    worker_ = nullptr;
    return host::S_OK;
}

D_SoundConvertMFByteStream* NewSoundConvertMFByteStream(MF_BYTE_STREAM_SOURCE* source, std::uint32_t lengthLow,
                                                        std::uint32_t lengthHigh) {
    void* block = VD_ALLOC_ZEROED(sizeof(D_SoundConvertMFByteStream));
    if (!block) return nullptr;
    const std::int64_t length =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(lengthHigh) << 32 | lengthLow);
    return new (block) D_SoundConvertMFByteStream(source, length);
}

}  // namespace VuDav
