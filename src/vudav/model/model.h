// The model services' life inside the library: the model base and model
// handle types (13 "ModelBase", 14 "Model", registered only while a device
// draws), the deferred model draw every draw-state change flushes, the
// device hooks around a device loss or reset, and the built-in toon and
// substitute textures the mesh renderers bind. Nothing in the library makes
// a model yet, so the tables stay empty; the services still start and end.
#pragma once
#include <cstdint>

namespace VuDav {

struct MODEL;

struct MODEL_SYSTEM_STATE {
    int Initialized;
    MODEL* PendingModel;  // the model whose draw is deferred, or null
    // The draw pass's shared mesh list (three pointers per mesh).
    void* MeshListBuffer;
    int MeshListCapacity;
    float SavedAddColor[3];
    int SemiTransDrawMode;  // 0 all meshes, 1 only semi-transparent, 2 only opaque
    int UseUserShaders;
    int ToonTexture[2];    // graph handles of toon textures -1 and -2, or -1
    int NoTextureWhite;    // the 8 x 8 substitutes, or -1
    int NoTextureBlack;
    void* WorkBlock;
    // Settings no operation reads yet.
    float DefaultAngle;
    std::uint32_t DefaultValue;
    std::uint8_t DefaultGroups[2][16];
};
extern MODEL_SYSTEM_STATE ModelSystemState;

// 0, also when it does nothing (already started, or no device draws).
int InitializeModelSystem();
int TerminateModelSystem();
// DeleteHandlesOfType's result for type 14 / 13 (-1 when not registered).
int DeleteAllModelHandles();
int DeleteAllModelBaseHandles();

// 0 when nothing is pending, else the deferred model's draw result.
int FlushPendingModelDraw();

// The device hooks: after a device is made or reset (-1 when the model
// types are not registered), and before it goes.
int SetupAllModelVertexBuffers(int option);
int TerminateAllModelVertexBuffers();

// Index -1: the four-band toon texture; -2: the 256-step gradation; any
// other index -1. Made on first use and again after the graph was deleted.
int GetDefaultToonTexture(int index);
int CreateToonGradationGraph();
// Makes the white and black substitute textures.
int SetupNoTextureGraphs();

// Per-model operations (a model handle, validated).
int DetachModelAnimation(int model, int slot);
int FreeModelAuxBlocks(int model, int frame, int kind, int variant, int mesh);
int FreeModelChainedBlock(int model, int frame, int mesh);

}  // namespace VuDav
