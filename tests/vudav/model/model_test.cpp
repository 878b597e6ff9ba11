// The model services without a running library: records, deletion, the
// physics teardown, the deferred draw and the device hooks.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"

namespace {

using namespace VuDav;

// The model types registered as on a device, and gone again after.
class ModelTypes : public ::testing::Test {
protected:
    // Both asserts must hold before a test body runs, so a failed registration stops the test
    // before the helpers below create handles of unregistered types.
    void SetUp() override {
        ASSERT_EQ(InitializeModelSystem(), 0);
        ASSERT_EQ(ModelSystemState.Initialized, 1);
    }
    // Unregistering the model types here means the next test, including those of the ModelSystem
    // suite that run without this fixture, starts with no model types.
    void TearDown() override { TerminateModelSystem(); }

    // Creates a base handle, writes it through the out pointer before the entry is looked up, and
    // gives the base an owned 64-byte block so the deletion path has something of the base's own
    // to free.
    static MODEL_BASE* NewBase(int* handle) {
        *handle = CreateHandle(HANDLE_TYPE_MODEL_BASE, 0, -1);
        auto* b = reinterpret_cast<MODEL_BASE*>(GetHandleEntry(*handle));
        b->OwnBlock = VD_ALLOC(64);
        return b;
    }
    // Appends the model to the base's doubly linked instance list and counts it twice. For
    // example, two calls on a base whose UseCount is 1 leave InstanceCount at 2 and UseCount at 3.
    static MODEL* NewModel(int baseHandle, MODEL_BASE* base, int* handle) {
        *handle = CreateHandle(HANDLE_TYPE_MODEL, 0, -1);
        auto* m = reinterpret_cast<MODEL*>(GetHandleEntry(*handle));
        m->OwnBlock = VD_ALLOC(32);
        m->BaseHandle = baseHandle;
        m->Base = base;
        // The new model goes at the tail. Its Prev is the old tail, or null on an empty list.
        m->Prev = base->LastInstance;
        // On an empty list the model also becomes the head, so FirstInstance and LastInstance both
        // point at it.
        if (base->LastInstance) base->LastInstance->Next = m;
        else base->FirstInstance = m;
        base->LastInstance = m;
        ++base->InstanceCount;
        // Each model holds one use of its base. The base may only go once every use, the owner's
        // included, has been released.
        ++base->UseCount;
        return m;
    }
};

// Each built-in image must have its stated byte size, end in a TGA footer and decode from memory
// to the stated size, with the stated colours down its first and last columns.
TEST(ModelBuiltInImages, HaveTheirSizesAndDecodeThroughTheTgaReader) {
    struct Case {
        MODEL_BUILTIN_IMAGE image;
        std::size_t size;
        int width, height;
        std::uint32_t left, right;  // 0xAARRGGBB of the first and last column
    };
    const Case cases[] = {
        {GetToonTextureImage(), 172, 256, 8, 0xFF000000u, 0xFFFFFFFFu},
        {GetNoTextureWhiteImage(), 84, 8, 8, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {GetNoTextureBlackImage(), 76, 8, 8, 0xFF000000u, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.image.Size, c.size);
        // A TGA 2.0 footer ends in the 17-character signature and its terminating NUL, so
        // comparing 18 bytes checks the terminator too.
        EXPECT_EQ(std::memcmp(c.image.Data + c.image.Size - 18, "TRUEVISION-XFILE.", 18), 0);
        BASEIMAGE image{};
        // With no file name, the decoder reads the image from the data pointer and the size given.
        ASSERT_EQ(DecodeImageSourceDefault(nullptr, c.image.Data, c.image.Size, 1, 0, 0, 1, &image, nullptr, nullptr),
                  0);
        EXPECT_EQ(image.Width, c.width);
        EXPECT_EQ(image.Height, c.height);
        for (int y = 0; y < c.height; ++y) {
            // ORing in a full alpha byte leaves only the colour channels to compare, whatever
            // alpha the decoder reports.
            EXPECT_EQ(GetBaseImagePixelARGB(&image, 0, y) | 0xFF000000u, c.left);
            EXPECT_EQ(GetBaseImagePixelARGB(&image, c.width - 1, y) | 0xFF000000u, c.right);
        }
        ReleaseBaseImage(&image);
    }
}

// With no model types registered, each hook answers without touching a table: setup, the auxiliary
// frees, the detach and the toon texture lookup give -1, while the terminate and the flush give 0.
TEST(ModelSystem, WithoutItsTypesTheHooksDoNothing) {
    EXPECT_EQ(SetupAllModelVertexBuffers(0), -1);
    EXPECT_EQ(TerminateAllModelVertexBuffers(), 0);
    EXPECT_EQ(FlushPendingModelDraw(), 0);
    EXPECT_EQ(DetachModelAnimation(0x38000001, 0), -1);
    EXPECT_EQ(FreeModelAuxBlocks(-1, -1, 0, 0, -1), -1);
    EXPECT_EQ(FreeModelChainedBlock(-1, -1, -1), -1);
    // Index 0 and a negative index are both refused while the types are absent.
    EXPECT_EQ(GetDefaultToonTexture(0), -1);
    EXPECT_EQ(GetDefaultToonTexture(-3), -1);
}

TEST_F(ModelTypes, HooksWalkEmptyTablesAndTheFlushEmptiesTheSlot) {
    EXPECT_EQ(SetupAllModelVertexBuffers(0), 0);
    EXPECT_EQ(TerminateAllModelVertexBuffers(), 0);
    EXPECT_EQ(FlushPendingModelDraw(), 0);
    // A zero-initialised local MODEL put in the pending slot must be flushed with result 0, and
    // the slot must be left null.
    MODEL stand{};
    ModelSystemState.PendingModel = &stand;
    EXPECT_EQ(FlushPendingModelDraw(), 0);
    EXPECT_EQ(ModelSystemState.PendingModel, nullptr);
    // The model system's default angle must be set to this fixed value once the types are
    // registered.
    EXPECT_FLOAT_EQ(ModelSystemState.DefaultAngle, 1.5620697f);
}

// The use count on this base runs as follows. It starts at 1, becomes 3 after the two models, then
// 2 after the owner's delete and 1 after the first model's. It reaches 0, and the base is deleted,
// only with the second model.
TEST_F(ModelTypes, TheBaseGoesWithItsLastUse) {
    int baseHandle = -1, first = -1, second = -1;
    MODEL_BASE* base = NewBase(&baseHandle);
    base->UseCount = 1;  // the owner's
    NewModel(baseHandle, base, &first);
    NewModel(baseHandle, base, &second);
    // A block without its owned flag is someone else's and stays.
    static int foreign = 0;
    // Only the first shape's block carries the owned flag. After the base is deleted that block's
    // pointer must be null, while the second still points at the static.
    MODEL_SHAPE_BASE shapes[2] = {{{VD_ALLOC(16), 1}, 0, nullptr}, {{&foreign, 0}, 0, nullptr}};
    base->Shapes = shapes;
    base->ShapeCount = 2;
    base->VertexData = VD_ALLOC(128);
    base->VertexCount = 3;
    base->TextureCount = 1;
    // The texture array is zeroed and marked as owned, so the base's deletion frees it along with
    // the owned file-image block inside it.
    base->Textures = static_cast<MODEL_TEXTURE_BASE*>(VD_ALLOC_ZEROED(sizeof(MODEL_TEXTURE_BASE)));
    base->TexturesOwned = 1;
    // A Graph of -1 marks the texture as having no graphic handle to delete.
    base->Textures[0].Graph = -1;
    base->Textures[0].FileImages[0][0] = {VD_ALLOC(8), 1};
    auto* chain = static_cast<MODEL_CHAIN_NODE*>(VD_ALLOC(sizeof(MODEL_CHAIN_NODE)));
    // A single chain node with a null Next ends the walk over the extra blocks after one free.
    chain->Next = nullptr;
    base->ExtraBlocks = chain;

    EXPECT_EQ(DeleteHandle(baseHandle), 0);  // the owner lets go; two uses stay
    ASSERT_NE(GetHandleEntry(baseHandle), nullptr);
    EXPECT_EQ(DeleteHandle(first), 0);
    ASSERT_NE(GetHandleEntry(baseHandle), nullptr);
    // Deleting the first model unlinks it, leaving the second as both head and tail of the list.
    EXPECT_EQ(base->FirstInstance, base->LastInstance);
    EXPECT_EQ(base->InstanceCount, 1);
    EXPECT_EQ(DeleteHandle(second), 0);  // the last use: the base goes here
    EXPECT_EQ(GetHandleEntry(baseHandle), nullptr);
    EXPECT_EQ(shapes[0].Block.Data, nullptr);
    EXPECT_EQ(shapes[1].Block.Data, &foreign);
}

TEST_F(ModelTypes, PerModelBlocksAreFreedByOwnerAndRefusedOutsideTheCounts) {
    int baseHandle = -1, model = -1;
    MODEL_BASE* base = NewBase(&baseHandle);
    // Only the second frame base asks for a refresh on detach. The detach further down must
    // therefore mark frames[1] and leave frames[0] alone.
    MODEL_FRAME_BASE frameBases[2] = {};
    frameBases[1].RefreshOnDetach = 1;
    base->Frames = frameBases;
    base->FrameCount = 2;
    // These counts bound the indices the free and detach calls accept. Frames run 0 to 1 and
    // meshes only 0.
    base->MeshCount = 1;
    MODEL* m = NewModel(baseHandle, base, &model);
    MODEL_FRAME frames[2] = {};
    MODEL_MESH meshes[1] = {};
    m->Frames = frames;
    m->Meshes = meshes;
    frames[0].Aux[1][0] = {VD_ALLOC(8), 1};
    meshes[0].Aux[0][1] = {VD_ALLOC(8), 1};
    m->Aux[0][0] = {VD_ALLOC(8), 1};
    auto* node = static_cast<MODEL_CHAIN_NODE*>(VD_ALLOC(sizeof(MODEL_CHAIN_NODE)));
    node->Next = nullptr;
    frames[1].Chain = {VD_ALLOC(8), node};
    // These arguments free frames[0].Aux[1][0], the one block set on that frame.
    EXPECT_EQ(FreeModelAuxBlocks(model, 0, 1, 0, -1), 0);
    EXPECT_EQ(frames[0].Aux[1][0].Data, nullptr);
    // Frame index 2 equals FrameCount and is refused.
    EXPECT_EQ(FreeModelAuxBlocks(model, 2, 0, 0, -1), -1);
    // Mesh index 1 equals MeshCount and is refused.
    EXPECT_EQ(FreeModelAuxBlocks(model, -1, 0, 0, 1), -1);
    // Auxiliary index 2 lies outside the Aux table's first dimension and is refused.
    EXPECT_EQ(FreeModelAuxBlocks(model, -1, 2, 0, -1), -1);
    // Frees the chained block of frame 1 and must leave its Block pointer null.
    EXPECT_EQ(FreeModelChainedBlock(model, 1, -1), 0);
    EXPECT_EQ(frames[1].Chain.Block, nullptr);
    // Mesh index 3 lies beyond MeshCount 1 and is refused.
    EXPECT_EQ(FreeModelChainedBlock(model, -1, 3), -1);

    // An attached animation: detaching frees its block and marks frames.
    void* slotTable0[1] = {&frames[0]};
    void* slotTable1[1] = {&frames[1]};
    // Each frame's slot table points back at the frame. The detach must clear the entry of the
    // frame it releases.
    frames[0].SlotTable = slotTable0;
    frames[1].SlotTable = slotTable1;
    // One allocated array holding frames[0] fills both pointer fields of the attach slot, so the
    // detach frees one block.
    auto* block = static_cast<MODEL_FRAME**>(VD_ALLOC(sizeof(MODEL_FRAME*)));
    block[0] = &frames[0];
    frames[0].Animated = 1;
    m->AttachSlots = static_cast<MODEL_ATTACH_SLOT*>(VD_ALLOC_ZEROED(sizeof(MODEL_ATTACH_SLOT)));
    m->AttachSlotCount = 1;
    m->AttachSlots[0] = {1, block, 1, block, 0};
    m->AttachedCount = 1;
    // Slot 1 equals AttachSlotCount and is refused.
    EXPECT_EQ(DetachModelAnimation(model, 1), -1);
    // Detaching slot 0 must clear Animated on frames[0], set its change flags and clear its
    // slot-table entry. It must also set Refresh only on the frame whose base asks for it, and
    // drop AttachedCount to 0.
    EXPECT_EQ(DetachModelAnimation(model, 0), 0);
    EXPECT_EQ(frames[0].Animated, 0);
    EXPECT_NE(frames[0].ChangeFlags, 0);
    EXPECT_EQ(slotTable0[0], nullptr);
    EXPECT_EQ(frames[1].Refresh, 1);
    EXPECT_EQ(frames[0].Refresh, 0);
    EXPECT_EQ(m->AttachedCount, 0);
    // No owner use was added to this base, so the model's own use is the last, and deleting the
    // model also deletes the base.
    EXPECT_EQ(DeleteHandle(model), 0);  // the rest goes with the model, the base with it
    EXPECT_EQ(GetHandleEntry(baseHandle), nullptr);
}

// A world built the way a creator would: bodies with motion states and
// shapes, a constraint between two of them; the middle record's shape
// belongs to someone else (its flag is set).
TEST(ModelPhysics, TheWorldGoesAndKeptShapesStay) {
    MODEL m{};
    PHYSICS_WORLD& w = m.Physics;
    // A world with no Bullet objects in it is refused with -1.
    EXPECT_EQ(DestroyPhysicsWorld(&w), -1);
    auto* configuration = new btDefaultCollisionConfiguration();
    w.CollisionConfiguration = configuration;
    auto* dispatcher = new btCollisionDispatcher(configuration);
    w.Dispatcher = dispatcher;
    w.Broadphase = new btDbvtBroadphase();
    auto* solver = new btSequentialImpulseConstraintSolver();
    w.Solver = solver;
    auto* world = new btDiscreteDynamicsWorld(dispatcher, w.Broadphase, solver, configuration);
    w.World = world;
    MODEL_RIGID_BODY records[3] = {};
    btRigidBody* bodies[3] = {};
    for (int i = 0; i < 3; ++i) {
        records[i].Shape = new btSphereShape(1.0f);
        // Only record 1 has its flag set. Its shape must survive the release, while the shapes of
        // records 0 and 2 are deleted and nulled.
        records[i].Flag = i == 1 ? 1 : 0;
        // Each record links to itself so the release can be seen clearing the link.
        records[i].Links[0] = &records[i];
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(static_cast<btScalar>(i * 3), 0, 0));
        auto* motion = new btDefaultMotionState(at);
        bodies[i] = new btRigidBody(1.0f, motion, records[i].Shape);
        world->addRigidBody(bodies[i]);
    }
    // The world holds a point-to-point constraint between bodies 0 and 2 when it is released.
    world->addConstraint(new btPoint2PointConstraint(*bodies[0], *bodies[2], btVector3(1, 0, 0), btVector3(-1, 0, 0)));
    MODEL_JOINT joints[1] = {{0, &records[0]}};
    m.RigidBodies = records;
    m.RigidBodyCount = 3;
    m.Joints = joints;
    m.JointCount = 1;
    // One step of 1/60 s means the world has been used, with its broadphase updated, before
    // teardown.
    world->stepSimulation(1.0f / 60.0f);

    // The release must null every world object pointer, each deleted shape pointer and each record
    // link, along with the joint's link.
    EXPECT_EQ(ReleaseModelPhysics(&m), 0);
    EXPECT_EQ(records[0].Shape, nullptr);
    EXPECT_EQ(records[0].Links[0], nullptr);
    EXPECT_EQ(records[2].Shape, nullptr);
    ASSERT_NE(records[1].Shape, nullptr);  // kept: its owner frees it
    EXPECT_EQ(joints[0].Link, nullptr);
    EXPECT_EQ(w.World, nullptr);
    EXPECT_EQ(w.CollisionConfiguration, nullptr);
    EXPECT_EQ(w.Dispatcher, nullptr);
    EXPECT_EQ(w.Broadphase, nullptr);
    EXPECT_EQ(w.Solver, nullptr);
    // The kept shape stays the test's to delete.
    delete records[1].Shape;
}

}  // namespace
