// Scratch folders for tests: made fresh by mkdtemp under $TMPDIR (else /tmp)
// and removed with all they hold, so two runs at once, or runs by different
// users, never meet in one folder.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/file/file.h"
#include "host/kernel/settings.h"
#include "host/utf.h"
#include "test_support/read_file.h"

namespace test_support {

// A fresh folder. Failing to make one throws, which fails the test that
// wanted it rather than letting it write elsewhere.
class TempDir {
public:
    explicit TempDir(const char* prefix = "vdtest") : path_(MakeFolder(prefix)) {}
    ~TempDir() {
        if (owner_) std::filesystem::remove_all(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::u16string Path16() const { return host::Utf8ToUtf16(path_); }

    // Writes `bytes` to `rel` (making its folders) and returns the full name.
    std::string Put(const std::string& rel, const void* bytes, std::size_t size) const {
        const std::string full = path_ + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary).write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        return full;
    }
    std::string Put(const std::string& rel, const std::string& bytes) const {
        return Put(rel, bytes.data(), bytes.size());
    }
    std::string Put(const std::string& rel, const std::vector<std::uint8_t>& bytes) const {
        return Put(rel, bytes.data(), bytes.size());
    }
    std::string Get(const std::string& rel) const { return ReadWholeFile(path_ + "/" + rel); }

protected:
    TempDir(std::string path, bool owner) : path_(std::move(path)), owner_(owner) {}

    static std::string MakeFolder(const char* prefix) {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = (tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp"));
        if (tmpl.back() != '/') tmpl += '/';
        tmpl += std::string(prefix) + "XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder " + tmpl);
        return tmpl;
    }

private:
    std::string path_;
    bool owner_ = true;
};

// The scratch folder of a test with death tests in the thread-safe style,
// where the child runs the test again from the start in a new process: the
// parent makes the folder and hands its name down through the environment,
// so the child writes where the parent looks, and only the parent removes it.
class DeathTestTempDir : public TempDir {
public:
    explicit DeathTestTempDir(const char* prefix = "vdtest") : TempDir(Inherit(prefix), !Inherited()) {
        if (!Inherited()) ::setenv(kVariable, Path().c_str(), 1);
    }
    ~DeathTestTempDir() {
        if (!inherited_) ::unsetenv(kVariable);
    }

private:
    static constexpr const char* kVariable = "VUDAV_DEATH_TEST_DIR";
    static bool Inherited() { return std::getenv(kVariable) != nullptr; }
    static std::string Inherit(const char* prefix) { return Inherited() ? std::getenv(kVariable) : MakeFolder(prefix); }
    bool inherited_ = Inherited();
};

// A test whose scratch folder is also the host's current directory, so
// relative names resolve inside it.
class CurrentDirTest : public ::testing::Test {
protected:
    explicit CurrentDirTest(const char* prefix = "vdtest") : dir_(prefix), root_(dir_.Path()) {}

    void SetUp() override {
        char16_t old[4096];
        host::GetCurrentDirectoryW(4096, old);
        oldCwd_ = old;
        ASSERT_TRUE(host::SetCurrentDirectoryW(Root16().c_str()));
    }
    void TearDown() override { host::SetCurrentDirectoryW(oldCwd_.c_str()); }

    std::u16string Root16() const { return dir_.Path16(); }
    void Put(const std::string& rel, const std::string& bytes) const { dir_.Put(rel, bytes); }
    std::string Get(const std::string& rel) const { return dir_.Get(rel); }

    // A death test in the thread-safe style runs the test again in a child
    // that ends without removing what it made: it must reuse this folder.
    DeathTestTempDir dir_;
    const std::string root_;
    std::u16string oldCwd_;
};

}  // namespace test_support
