// A temporary folder that is the host's current directory for one test.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/utf.h"
#include "vudav/base/win_api.h"

namespace vudav_file_test {

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vdfileXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        char16_t old[4096];
        VuDav::CallGetCurrentDirectoryW(4096, old);
        oldCwd_ = old;
        ASSERT_TRUE(VuDav::CallSetCurrentDirectoryW(Root16().c_str()));
    }
    void TearDown() override {
        VuDav::CallSetCurrentDirectoryW(oldCwd_.c_str());
        std::filesystem::remove_all(root_);
    }
    std::u16string Root16() const { return host::Utf8ToUtf16(root_); }
    void Put(const std::string& rel, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(root_ + "/" + rel).parent_path());
        std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
    }
    std::string Get(const std::string& rel) const {
        std::ifstream in(root_ + "/" + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Bytes that differ at every offset, so a misplaced read shows.
    static std::string Pattern(std::size_t size) {
        std::string s(size, '\0');
        std::uint32_t x = 12345;
        for (char& c : s) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 16);
        }
        return s;
    }
    std::string root_;
    std::u16string oldCwd_;
};

}  // namespace vudav_file_test
