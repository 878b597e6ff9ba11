// What the sweeps of the generated program packs share: a headless OpenGL
// context with one pack decoded, and the linking of one slice of (vertex
// entry, pixel entry) pairs, each program compiled once for all the pairs of
// its slice.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/gl/gl.h"
#include "host/gl/gl_internal.h"
#include "host/testing.h"
#include "vudav/device_common/shader_pack.h"

namespace d3d11_programs_test {

class PackSweep : public ::testing::TestWithParam<int> {
protected:
    // Called from the sweep's own set-up with its pack.
    void Open(const char* packText, int entryCount) {
        host::ResetGlHooksForTesting();
        host::TakeGlLogForTesting();
        const host::gl::Status s = host::gl::CreateContext(nullptr);
        ASSERT_EQ(s, host::gl::Status::Ok) << "no headless OpenGL 3.3 core context (" << host::gl::StatusText(s)
                                           << "); install libegl1, libegl-mesa0 and libgl1-mesa-dri";
        // The text is decoded in place: a copy of our own.
        std::string text(packText);
        ASSERT_EQ(VuDav::ReadShaderTablePack(text.data(), text.size(), entryCount, &pack_), 0);
    }
    void TearDown() override {
        VuDav::ReleaseShaderPack(&pack_);
        host::gl::DestroyContext();
        host::ResetGlHooksForTesting();
    }
    // Links the pairs of this test's slice (of `slices`); the first three
    // failures are reported with the drawing service's log.
    void LinkSlice(const std::vector<std::pair<int, int>>& pairs, int slices) {
        namespace gl = host::gl;
        const std::size_t from = pairs.size() * static_cast<std::size_t>(GetParam()) / static_cast<std::size_t>(slices);
        const std::size_t to = pairs.size() * static_cast<std::size_t>(GetParam() + 1) / static_cast<std::size_t>(slices);
        std::map<int, gl::Handle> shaders;
        auto shader = [&](int entry) {
            auto [it, added] = shaders.emplace(entry, 0);
            if (added) {
                const VuDav::SHADER_CODE_SLOT& slot = pack_.Slots[entry];
                EXPECT_NE(slot.Code, nullptr) << "entry " << entry << " is absent";
                if (slot.Code) {
                    EXPECT_EQ(gl::CreateShader(slot.Code, static_cast<std::size_t>(slot.Size), &it->second),
                              gl::Status::Ok)
                        << entry;
                }
            }
            return it->second;
        };
        int failed = 0;
        for (std::size_t i = from; i < to; ++i) {
            const auto [vertex, pixel] = pairs[i];
            const gl::Handle vs = shader(vertex), ps = shader(pixel);
            if (!vs || !ps) continue;
            gl::internal::Program* program = nullptr;
            const gl::Status s = gl::internal::LinkedProgram(vs, ps, gl::internal::kFlipped, &program);
            if (s != gl::Status::Ok && ++failed <= 3) {
                std::string log;
                for (const auto& line : host::TakeGlLogForTesting()) log += line + "\n";
                ADD_FAILURE() << "vertex entry " << vertex << " with pixel entry " << pixel << ": "
                              << gl::StatusText(s) << "\n" << log;
            }
        }
        EXPECT_EQ(failed, 0);
        for (const auto& [entry, handle] : shaders)
            if (handle) gl::DestroyShader(handle);
    }
    VuDav::SHADER_PACK pack_{};
};

}  // namespace d3d11_programs_test
