// Fuzz target: model records made by the test factory from fuzzed
// descriptions (frame hierarchies, meshes, materials, triangle lists of
// every vertex type with fuzzed indices, bones and copies, shapes), then
// the record check, the vertex-buffer set-up on the null back end standing
// in for either device (with a fuzzed failing buffer step), and, for
// records the check passes, a draw pass and a shape update; then deletion.
#include <cstddef>
#include <cstdint>

#include "../tests/test_support/model_factory.h"
#include "fuzz_input.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"

namespace {

// Runs once per process. It selects the null back end with model buffers on and sets the Direct3D
// 11 type before the model system starts. It succeeds only if the system reports itself
// initialized.
bool StartModels() {
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    if (VuDav::SetGraphicsBackend(VuDav::GetNullGraphicsBackend()) != 0) return false;
    VuDav::NullGraphicsBackend_SetModelBuffers(1);
    VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_D3D11;
    return VuDav::InitializeModelSystem() == 0 && VuDav::ModelSystemState.Initialized;
}

// Reads the description bytes in a fixed order, so one input always yields the same model. Every
// count is bounded by a modulo. Many references can land one past the last valid item, so the
// record check sees bad links.
test_support::ModelDesc Describe(fuzz::Input& in) {
    using test_support::ModelDesc;
    ModelDesc d;
    const std::uint8_t flags = in.U8();
    d.instancing = flags & 1;
    d.sortByMaterial = flags & 2;
    d.matricesPerCopy = in.U8() % 64;
    d.frameMatrixOffset = in.U8() % 4;
    d.attachSlots = in.U8() % 3;
    // There is always at least one frame. Meshes, lists and shapes below may number zero.
    d.frames.resize(1 + in.U8() % 6);
    const int frames = static_cast<int>(d.frames.size());
    for (test_support::ModelFrameDesc& f : d.frames) {
        // The parent ranges from -1 to frames - 1; for 3 frames, byte 7 gives 7 % 4 - 1 = 2.
        f.parent = in.U8() % (frames + 1) - 1;
        f.positions = in.U8() % 12;
        f.normals = in.U8() % 12;
        f.bonePointers = in.U8() % 10;
        const std::uint8_t bits = in.U8();
        f.noCulling = bits & 1;
        f.visible = !(bits & 2);
        f.opacity = bits & 4 ? 0.5f : 1.0f;
    }
    d.materials.resize(1 + in.U8() % 4);
    for (test_support::ModelMaterialDesc& m : d.materials) {
        const std::uint8_t bits = in.U8();
        m.type = bits % 3;
        m.normalMap = bits & 4;
        m.blendMode = bits & 8 ? 2 : 1;
        m.blendParam = bits & 16 ? 128 : 255;
    }
    const int materials = static_cast<int>(d.materials.size());
    d.meshes.resize(in.U8() % 6);
    const int meshes = static_cast<int>(d.meshes.size());
    for (test_support::ModelMeshDesc& m : d.meshes) {
        // Ranges over 0..frames, so the value equal to the frame count names no frame. The
        // material and mesh picks below work the same way.
        m.frame = in.U8() % (frames + 1);
        m.material = in.U8() % (materials + 1);
        m.texCoords = in.U8() % 10;
        m.vertices = in.U8() % 24;
        const std::uint8_t bits = in.U8();
        m.hasShape = bits & 1;
        m.drawLast = bits & 2;
        m.useVertexDiffuse = bits & 4;
        m.blendModeOverride = bits & 8 ? 3 : -1;
    }
    d.lists.resize(in.U8() % 8);
    for (test_support::ModelListDesc& l : d.lists) {
        l.mesh = in.U8() % (meshes + 1);
        l.type = in.U8() % 5;
        l.vertices = in.U8() % 48;
        l.indices.resize(in.U8() % 24);
        // An index may go up to vertices + 1, two past the last vertex; with 5 vertices, byte 200
        // gives 200 % 7 = 4.
        for (std::uint16_t& i : l.indices) i = static_cast<std::uint16_t>(in.U8() % (l.vertices + 2));
        l.outline.resize(in.U8() % 8);
        for (std::uint16_t& i : l.outline) i = static_cast<std::uint16_t>(in.U8() % (l.vertices + 2));
        l.usedBones.resize(in.U8() % 12);
        for (int& b : l.usedBones) b = in.U8() % 12;
        l.copies = in.U8() % 8;
        l.maxWeights = in.U8() % 6;
        const std::uint8_t stride = in.U8();
        // Bytes below 128 give a stride of 0, and the rest give 0 to 127.
        l.freeBoneStride = stride < 128 ? 0 : stride - 128;
        const std::uint8_t bone = in.U8();
        // Only bytes 200 to 255 set an override, from 0 to 55; all others give -1.
        l.boneOverride = bone < 200 ? -1 : bone - 200;
        l.firstWeight = in.U8() & 1 ? 1.0f : 0.5f;
        l.meshVertices.resize(in.U8() % 4);
        for (int& v : l.meshVertices) v = in.U8() % 30;
    }
    d.shapes.resize(in.U8() % 4);
    for (test_support::ModelShapeDesc& s : d.shapes) {
        s.frame = in.U8() % (frames + 1);
        s.deltas.resize(in.U8() % 8);
        for (test_support::ModelShapeDesc::Delta& delta : s.deltas) {
            delta.mesh = in.U8() % (meshes + 1);
            delta.vertex = in.U8() % 30;
            delta.position[0] = static_cast<float>(in.U8());
            // Only the x of the position and the y of the normal are set.
            delta.normal[1] = 1.0f;
        }
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = StartModels();
    if (!started) return 0;
    fuzz::Input in(data, size);
    // Bit 0 picks Direct3D 9, bit 1 turns shaders off, bit 2 sets the no-vertex-buffers result,
    // and bits 4 to 7 pick the buffer step that fails.
    const std::uint8_t run = in.U8();
    const test_support::ModelDesc d = Describe(in);
    test_support::MadeModel made;
    if (!test_support::MakeModel(d, &made)) return 0;
    // The API type is switched after the model is made, so the factory always builds under
    // Direct3D 11.
    VuDav::GRAPHICS_API_TYPE = run & 1 ? VuDav::GRAPHICS_API_TYPE_D3D9 : VuDav::GRAPHICS_API_TYPE_D3D11;
    VuDav::GraphicsSystemState.GraphicsShadersAvailable = run & 2 ? 0 : 1;
    VuDav::NullGraphicsBackend_SetResult("Graphics_Platform_Model_NoVertexBuffers", run & 4 ? 1 : 0);
    VuDav::NullGraphicsBackend_FailModelBufferStep(run >> 4);
    const char* what = nullptr;
    // The check's result only decides whether drawing runs; the vertex-buffer set-up below runs
    // either way, under the chosen failing step.
    const bool sound = VuDav::CheckModelRecords(made.Base(), made.Model(), &what) == 0;
    VuDav::Model_SetupVertexBuffer(made.base, 0);
    // Resets the failing step so that the draw pass and later inputs are unaffected.
    VuDav::NullGraphicsBackend_FailModelBufferStep(0);
    if (sound) {
        VuDav::MODEL& m = *made.Model();
        // Sets every shape to full weight and marks each frame, the shape vertices and the first
        // change word as changed, so the draw pass and the shape update have work to do.
        for (int f = 0; f < made.Base()->FrameCount; ++f) {
            for (int s = 0; s < made.Base()->Frames[f].ShapeCount; ++s)
                m.Frames[f].ShapeStates[s].Weight = 1.0f;
            m.Frames[f].ShapesChanged = 1;
        }
        m.ShapeVerticesDirty = 1;
        if (m.ChangeWords) m.ChangeWords[0] |= 1u;
        for (int f = 0; f < made.Base()->FrameCount; ++f) VuDav::SetModelChangeFlags(&m.Frames[f].Change);
        VuDav::DrawModelPass(&m);
        VuDav::Model_UpdateShapeVertices(made.model);
        for (int i = 0; i < made.Base()->MeshCount; ++i) VuDav::IsModelMeshSemiTransparent(made.model, i);
    }
    // Vertex buffers are released before the model is deleted. The result is then reset, so the
    // next input starts without the no-vertex-buffers result.
    VuDav::Model_TerminateVertexBuffer(made.base);
    test_support::DeleteMadeModel(&made);
    VuDav::NullGraphicsBackend_SetResult("Graphics_Platform_Model_NoVertexBuffers", 0);
    // The shared work buffer goes with the Direct3D 11 end.
    VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_D3D11;
    VuDav::Model_Terminate();
    return 0;
}
