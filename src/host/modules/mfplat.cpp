// Exports of "Mfplat.dll" and "Mfreadwrite.dll": the media framework over
// FFmpeg. Neither module loads where FFmpeg's libraries are missing.
#include "host/media/media.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> MfplatExports() {
    static const ModuleExport exports[] = {
        {"MFStartup", Export(&MFStartup)},
        {"MFShutdown", Export(&MFShutdown)},
        {"MFCreateMediaType", Export(&MFCreateMediaType)},
        {"MFCreateAttributes", Export(&MFCreateAttributes)},
        {"MFCreateAsyncResult", Export(&MFCreateAsyncResult)},
        {"MFInvokeCallback", Export(&MFInvokeCallback)},
        {"MFCreateWaveFormatExFromMFMediaType", Export(&MFCreateWaveFormatExFromMFMediaType)},
    };
    return exports;
}

std::span<const ModuleExport> MfreadwriteExports() {
    static const ModuleExport exports[] = {
        {"MFCreateSourceReaderFromURL", Export(&MFCreateSourceReaderFromURL)},
        {"MFCreateSourceReaderFromByteStream", Export(&MFCreateSourceReaderFromByteStream)},
    };
    return exports;
}

}  // namespace host
