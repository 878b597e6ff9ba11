// An archive opened from a file (kept open, or read whole into memory) and
// walked; then the same file read as a folder through the stream table.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive_walk.h"
#include "fuzz_input.h"
#include "host/file/file.h"
#include "host/utf.h"
#include "vudav/base/charcode.h"
#include "vudav/file/stream.h"

namespace {

// One scratch folder for the run, with the archive beside its folder name.
const std::string& Folder() {
    static const std::string folder = fuzz::ScratchFolder("fuzzarc");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const int form = in.U8();
    const std::vector<std::uint8_t> image = in.Rest();
    const std::string path = Folder() + "/Data.vda";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!image.empty()) std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    const std::u16string wide = host::Utf8ToUtf16(path);
    VuDav::VDA_ARCHIVE a;
    VuDav::InitializeArchiveRecord(&a);
    const int opened = (form & 1) ? VuDav::OpenArchiveFromFileToMem(&a, wide.c_str(), nullptr, 0)
                                  : VuDav::OpenArchiveFromFile(&a, wide.c_str(), nullptr);
    if (opened == 0) {
        fuzz::WalkArchive(&a);
        VuDav::CloseArchiveRecord(&a);
    }
    VuDav::TerminateArchiveRecord(&a);

    // The folder view: a member path, a search, each handled by the set.
    static const bool setUp = [] {
        VuDav::SetCharCharcode(VuDav::CHARCODE_UTF8);
        VuDav::InstallArchiveStreamFunctions();
        VuDav::SetArchiveExtension("vda");
        return true;
    }();
    (void)setUp;
    const VuDav::STREAM_FUNCTION_TABLE* t = VuDav::GetStreamFunctionTable();
    const std::u16string folder = host::Utf8ToUtf16(Folder()) + u"/Data/";
    const VuDav::STREAM_HANDLE h = t->Open((folder + u"a.txt").c_str(), 0, 1, 0);
    if (h != 0) {
        std::uint8_t buffer[512];
        while (t->Read(buffer, 1, sizeof buffer, h) > 0) {
        }
        t->Close(h);
    }
    VuDav::FILE_INFOW info{};
    const VuDav::FIND_HANDLE find = t->FindFirst((folder + u"*").c_str(), &info);
    if (find != -1) {
        for (int n = 0; n < 256 && t->FindNext(find, &info) == 0; ++n) {
        }
        t->FindClose(find);
    }
    VuDav::CloseUnusedArchives();
    return 0;
}
