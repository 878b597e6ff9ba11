// The parts of the model records that creation and deletion touch, the
// physics world's Bullet objects, and the steps the renderer fills in later.
// Each block a record allocated separately sits beside its owned flag: only
// owned blocks are freed, the rest belong to someone else.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/model/model.h"

class btCollisionConfiguration;
class btDispatcher;
class btBroadphaseInterface;
class btConstraintSolver;
class btDynamicsWorld;
class btOverlappingPairCallback;
class btCollisionShape;

namespace VuDav {

struct MODEL_OWNED_BLOCK {
    void* Data;
    int Owned;
};

// A chain of blocks, each starting with the link to the next.
struct MODEL_CHAIN_NODE {
    MODEL_CHAIN_NODE* Next;
};

// A block that lives while its in-use byte is set.
struct MODEL_AUX_BLOCK {
    void* Data;
    std::uint8_t InUse;
};

// A block with a chain of nodes hung on it.
struct MODEL_CHAINED_BLOCK {
    void* Block;
    MODEL_CHAIN_NODE* Nodes;
};

// ---- the base ----

struct MODEL_TEXTURE_BASE {
    MODEL_OWNED_BLOCK FileImages[3][2];  // three pairs of file images
    int Graph;
    void* Extra[2];
};

struct MODEL_FRAME_BASE {
    MODEL_OWNED_BLOCK Block;
    std::uint8_t RefreshOnDetach;
};

struct MODEL_MESH_BASE {
    MODEL_OWNED_BLOCK Block;
};

struct MODEL_TRIANGLE_LIST_BASE {
    MODEL_OWNED_BLOCK Blocks[2];
};

// The 16-byte shape records and the records of the last array.
struct MODEL_SHAPE_BASE {
    MODEL_OWNED_BLOCK Block;
};
struct MODEL_PHYSICS_BASE {
    MODEL_OWNED_BLOCK Blocks[2];
};

struct MODEL_BASE {
    HANDLE_ENTRY_HEADER Header;
    void* OwnBlock;
    int InstanceCount;
    MODEL* FirstInstance;
    MODEL* LastInstance;
    int UseCount;  // every MODEL holds one use

    int FrameCount;
    MODEL_FRAME_BASE* Frames;
    int MeshCount;
    MODEL_MESH_BASE* Meshes;
    int MaterialCount;
    int TextureCount;
    MODEL_TEXTURE_BASE* Textures;
    int TexturesOwned;
    int TriangleListCount;
    MODEL_TRIANGLE_LIST_BASE* TriangleLists;
    int ShapeCount;
    MODEL_SHAPE_BASE* Shapes;
    int RigidBodyCount;
    int JointCount;
    int PhysicsRecordCount;
    MODEL_PHYSICS_BASE* PhysicsRecords;

    void* VertexData;
    int VertexDataSize;  // the counts kept after the vertex data
    int VertexCount;

    MODEL_CHAIN_NODE* ExtraBlocks;
};

// ---- the instance ----

struct MODEL_FRAME {
    MODEL_AUX_BLOCK Aux[2][2];  // kind x variant
    MODEL_CHAINED_BLOCK Chain;
    std::uint8_t Animated;
    std::uint8_t Refresh;
    int ChangeFlags;
    void** SlotTable;  // one entry per attach slot
};

struct MODEL_MESH {
    MODEL_AUX_BLOCK Aux[2][2];
    MODEL_CHAINED_BLOCK Chain;
};

// A texture the instance loaded over its base's.
struct MODEL_TEXTURE {
    int LoadedIntoModel;
    void* Blocks[6];
    int Graph;
};

// One attached animation set: its block holds the frames it drives.
struct MODEL_ATTACH_SLOT {
    std::uint8_t InUse;
    void* Block;
    int TargetCount;
    MODEL_FRAME** Targets;  // inside Block
};

// A rigid body's own Bullet object (its collision shape) and its links;
// a set flag means someone else owns the object.
struct MODEL_RIGID_BODY {
    btCollisionShape* Shape;
    int Flag;
    void* Links[2];
};

struct MODEL_JOINT {
    int Flag;
    void* Link;
};

// Four auxiliary objects a creator makes for the world (collision
// configuration, dispatcher, broadphase, solver), the world, and one
// further object no creator fills yet.
struct PHYSICS_WORLD {
    btCollisionConfiguration* CollisionConfiguration;
    btDispatcher* Dispatcher;
    btBroadphaseInterface* Broadphase;
    btConstraintSolver* Solver;
    btDynamicsWorld* World;
    btOverlappingPairCallback* Further;
};

struct MODEL {
    HANDLE_ENTRY_HEADER Header;
    void* OwnBlock;
    MODEL* Next;
    MODEL* Prev;
    int BaseHandle;
    MODEL_BASE* Base;

    MODEL_FRAME* Frames;  // Base->FrameCount
    MODEL_MESH* Meshes;   // Base->MeshCount
    MODEL_TEXTURE* Textures;
    int TexturesOwned;

    int AttachSlotCount;
    int AttachedCount;
    MODEL_ATTACH_SLOT* AttachSlots;
    std::uint8_t Refresh;
    std::uint8_t AnimationState[2];

    MODEL_AUX_BLOCK Aux[2][2];
    MODEL_CHAINED_BLOCK Chain;

    int RigidBodyCount;
    MODEL_RIGID_BODY* RigidBodies;
    int JointCount;
    MODEL_JOINT* Joints;
    PHYSICS_WORLD Physics;
};

// The model of a valid handle of type 14 (its async load finished first), or null.
MODEL* GetModelEntry(int model);

int OnDeleteModelBase(HANDLE_ENTRY_HEADER* entry);
int OnDeleteModel(HANDLE_ENTRY_HEADER* entry);

int ReleaseModelPhysics(MODEL* model);
int DestroyPhysicsWorld(PHYSICS_WORLD* world);

// Marks a frame changed for the next draw.
void SetModelChangeFlags(MODEL_FRAME* frame);

// The renderer's steps; until it comes they have nothing to do.
int Model_SetupVertexBuffer(int base, int flag, int option);
int Model_TerminateVertexBuffer(int base);
int Model_TerminateShapeVertexBuffer(int model);
int Model_DeleteModelBase(int base);
int Model_ReleaseTriangleListWork(MODEL_TRIANGLE_LIST_BASE* list);
int Model_Terminate();
int DrawModelPass(MODEL* model);

// The built-in run-length TGA images.
struct MODEL_BUILTIN_IMAGE {
    const std::uint8_t* Data;
    std::size_t Size;
};
MODEL_BUILTIN_IMAGE GetToonTextureImage();
MODEL_BUILTIN_IMAGE GetNoTextureWhiteImage();
MODEL_BUILTIN_IMAGE GetNoTextureBlackImage();

}  // namespace VuDav
