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
    // Whether its own image, and its replacement image when it has one,
    // hold semi-transparent pixels.
    std::uint8_t SemiTransparent;
    std::uint8_t HasReplacement;
    std::uint8_t ReplacementSemiTransparent;
    int ReplacementGraph;  // with HasReplacement
    std::uint8_t NoImage;  // made without an image of its own
};

struct MODEL_MESH_BASE;
struct MODEL_MATERIAL_BASE;
struct MODEL_TRIANGLE_LIST_BASE;
struct MODEL_SHAPE_BASE;
struct MODEL_VERTEX_BUFFER;

// ---- what the renderer reads ----

// The vertex types of a triangle list.
enum MODEL_VERTEX_TYPE : std::uint16_t {
    MODEL_VERTEX_RIGID = 0,
    MODEL_VERTEX_SKIN_4BONE = 1,
    MODEL_VERTEX_SKIN_8BONE = 2,
    MODEL_VERTEX_SKIN_FREEBONE = 3,
};

// One vertex buffer and index buffer per layout kind (texture-coordinate
// slot 0-8, tangent flag, skin kind 0-2).
inline constexpr int kModelLayoutKinds = 54;
// Bone matrices one draw can hold (three shader registers each).
inline constexpr int kModelMaxUsedBones = 54;
inline constexpr int kModelMaxTexCoordSets = 8;
// A vertex-buffer record closes before it reaches these.
inline constexpr int kModelBufferVertexLimit = 0x60000;
inline constexpr int kModelBufferIndexLimit = 0xC0000;
// The draw-state refresh walks the hierarchy with a stack of this depth.
inline constexpr int kModelMaxFrameDepth = 1024;

inline constexpr int ModelLayoutKind(int slot, int tangent, int skinKind) { return slot + 9 * (tangent + 2 * skinKind); }

// Source vertex sizes by type (the free-bone size is the list's own).
inline constexpr int kModelRigidSourceSize = 32;
inline constexpr int kModelSkin4SourceSize = 48;
inline constexpr int kModelSkin8SourceSize = 64;
inline constexpr int kModelFreeBoneFirstPair = 32;

// The mesh vertex record: position and normal index, diffuse and specular
// as blue, green, red, alpha, a member the renderer does not read, then a
// u, v float pair per texture-coordinate set.
struct MODEL_MESH_VERTEX {
    std::int32_t PositionIndex;
    std::int32_t NormalIndex;
    std::uint8_t Diffuse[4];
    std::uint8_t Specular[4];
    std::uint32_t Unused;
    float UV[1][2];  // TexCoordCount pairs
};
inline constexpr int kModelMeshVertexHeader = 20;

// A 3x4 matrix row by row, the translation last in each row.
struct MODEL_MATRIX3X4 {
    float M[3][4];
};

// An entry of a model's skin matrix table, 96 bytes apart.
struct MODEL_SKIN_MATRIX {
    MODEL_MATRIX3X4 Matrix;
    std::uint8_t NotRead[48];
};
static_assert(sizeof(MODEL_SKIN_MATRIX) == 96);

// The change flags of a frame or mesh: the word holding its own bit, and
// the mask of that bit (Single) and, for a frame with a subtree, of the
// subtree's bits word by word from that word on.
struct MODEL_CHANGE_MASK {
    const std::uint32_t* Words;  // null: Single alone
    int WordCount;
    std::uint32_t Single;
};
struct MODEL_CHANGE_FLAGS {
    std::uint32_t* Words;
    const MODEL_CHANGE_MASK* Mask;
};

struct MODEL_FRAME_BASE {
    MODEL_OWNED_BLOCK Block;
    std::uint8_t RefreshOnDetach;

    int MeshCount;
    MODEL_MESH_BASE* MeshBases;  // the frame's first
    int BonePointerCount;
    int PositionCount;
    int PositionStride;  // bytes; the first 12 of an entry are x, y, z
    const void* Positions;
    int NormalCount;
    const float* Normals;  // normal, tangent, binormal: 9 floats an entry
    int ShapeCount;
    float BoxMin[3];
    float BoxMax[3];
    std::uint8_t NoCulling;
};

struct MODEL_MATERIAL_BASE {
    int Type;       // 1 and 2: the toon types
    int NormalMap;  // not 0: its lists use the tangent layouts
    int NormalMapTexture;
    float OutlineWidth;
    int SphereTexture;  // -1: none (the software toon shading reads it here)
};

struct MODEL_MESH_BASE {
    MODEL_OWNED_BLOCK Block;

    MODEL_FRAME_BASE* FrameBase;
    MODEL_MATERIAL_BASE* MaterialBase;
    int TriangleListCount;
    MODEL_TRIANGLE_LIST_BASE* TriangleLists;  // the mesh's first
    std::uint8_t HasShape;
    int TexCoordCount;  // 0-8
    int VertexCount;
    int VertexRecordSize;
    void* VertexRecords;
    std::uint8_t UseVertexDiffuse;
    std::uint8_t SemiTransparentVertex;
    std::uint8_t DrawLast;
    std::uint8_t UseVertexSpecular;
    std::uint8_t CullMode;  // 0 none, else the library's cull mode
};

struct MODEL_TRIANGLE_LIST_BASE {
    MODEL_OWNED_BLOCK Blocks[2];

    MODEL_MESH_BASE* MeshBase;
    std::uint16_t VertexType;  // MODEL_VERTEX_TYPE
    std::uint16_t FreeBoneStride;
    std::uint16_t CopyStride;
    int VertexCount;
    int MaxWeights;
    int UsedBoneCount;
    std::int32_t UsedBones[kModelMaxUsedBones];
    const std::int32_t* MeshVertexIndices;
    void* FixedFunctionCopy;
    void* OutlineVertices;  // Direct3D 11: free-bone work vertices
    std::uint8_t Skinned;   // Direct3D 11: a free-bone list skinned in this mesh draw
    void* SourceVertices;     // starts at the next 16-byte boundary
    std::uint16_t IndexCount;
    const std::uint16_t* Indices;
    std::uint16_t OutlineIndexCount;
    const std::uint16_t* OutlineIndices;
    int CopiesPerDraw;
    MODEL_VERTEX_BUFFER* VertexBuffer;
    int BaseVertex;
    int StartIndex;
    int OutlineStartIndex;
};

// A shape's effect on one mesh, and one vertex's deltas.
struct MODEL_SHAPE_DELTA {
    std::int32_t Vertex;
    float Position[3];
    float Normal[3];
};
struct MODEL_SHAPE_MESH {
    MODEL_MESH_BASE* MeshBase;
    int DeltaCount;
    const MODEL_SHAPE_DELTA* Deltas;
};

// The 16-byte shape records and the records of the last array.
struct MODEL_SHAPE_BASE {
    MODEL_OWNED_BLOCK Block;

    int MeshCount;
    const MODEL_SHAPE_MESH* Meshes;
};

// The buffers of one layout kind; chained records of a kind follow each
// other when one pair would grow past its limits. Objects: Direct3D 9
// {FVF code, vertex buffer, index buffer}; Direct3D 11 {vertex buffer,
// index buffer, unused}.
struct MODEL_VERTEX_BUFFER {
    int VertexCount;
    int IndexCount;
    void* VertexData;  // the system-memory contents during the set-up
    void* IndexData;
    int Stride;
    void** DeviceObjects;  // Objects
    MODEL_VERTEX_BUFFER* Next;
    MODEL_VERTEX_BUFFER* Prev;
    void* Objects[3];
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

    // ---- what the renderer reads ----
    int Instancing;
    int MatricesPerCopy;
    MODEL_MATERIAL_BASE* MaterialBases;
    int FrameMatrixOffset;
    int SortByMaterial;
    int VertexBufferCount;
    int VertexBuffersReady;
    int KindRecordCount[kModelLayoutKinds];
    MODEL_VERTEX_BUFFER* KindFirst[kModelLayoutKinds];
    MODEL_VERTEX_BUFFER* KindLast[kModelLayoutKinds];
};

// ---- the instance ----

struct MODEL_MESH;
struct MODEL_MATERIAL;

// A shape of a frame as the model holds it: mode 0 own weight plus the
// animations', 1 own weight only, anything else not applied.
struct MODEL_SHAPE_STATE {
    const MODEL_SHAPE_BASE* Shape;
    int Mode;
    float Weight;
};

// One attach slot's share in a frame, as the shape update reads it.
struct MODEL_FRAME_ATTACH {
    std::uint8_t InUse;
    float BlendRate;
    const float* ShapeRates;  // one per shape of the frame
};

// Own and combined colour scale, opacity and visibility, as frames and
// meshes inherit them down the hierarchy.
struct MODEL_DRAW_STATE {
    std::uint8_t Visible;
    std::uint8_t ColorScaleSet;
    float ColorScale[16];
    float Opacity;
    std::uint8_t CombinedVisible;
    std::uint8_t CombinedColorValid;
    float CombinedColorScale[16];
    float CombinedOpacity;
    std::uint8_t Extra;
};

struct MODEL_FRAME {
    MODEL_AUX_BLOCK Aux[2][2];  // kind x variant
    MODEL_CHAINED_BLOCK Chain;
    std::uint8_t Animated;
    std::uint8_t Refresh;
    int ChangeFlags;
    void** SlotTable;  // one entry per attach slot

    // ---- what the renderer reads ----
    MODEL* Model;
    MODEL_FRAME_BASE* FrameBase;
    MODEL_MATRIX3X4 World;
    std::uint8_t FixedMatrixValid;
    float FixedMatrix[4][4];
    MODEL_SKIN_MATRIX** BonePointers;
    MODEL_MESH* Meshes;
    MODEL_SHAPE_STATE* ShapeStates;
    std::uint8_t ShapesChanged;
    MODEL_FRAME* Parent;
    MODEL_FRAME* FirstChild;
    MODEL_FRAME* NextSibling;
    MODEL_CHANGE_FLAGS Change;
    MODEL_DRAW_STATE Draw;
    MODEL_FRAME_ATTACH* AttachEntries;  // one per attach slot
    // The texture-coordinate matrix, row-major, used when the flag is set.
    std::uint8_t TexCoordMatrixSet;
    float TexCoordMatrix[4][4];
};

struct MODEL_MATERIAL {
    MODEL_MATERIAL_BASE* MaterialBase;
    float OutlineWidth;
    float OutlineDotWidth;
    float OutlineColor[4];
    float DiffuseAlpha;
    int TextureCount;
    int FirstTexture;  // texture indices are the model's textures
    int BlendMode;
    int BlendParam;
    // Colours as red, green, blue (alpha): the diffuse alpha is DiffuseAlpha.
    float Diffuse[3];
    float Ambient[4];
    float Specular[4];
    float Emissive[4];
    float Power;
    float AmbientValue[4];  // the draw state's ambient colour while drawn
    int SecondTexture;
    int SecondBlendType;
    int SpecularMap;  // not 0: SpecularMapTexture is used
    int SpecularMapTexture;
    int ToonDiffuseTexture;   // -1: built in
    int ToonSpecularTexture;  // -1: built in
    int SphereTexture;        // -1: none
    int ToonDiffuseBlendType;
    int ToonSpecularBlendType;
    int SphereMode;
    int AlphaTestEnable;
    int AlphaFunc;
    int AlphaRef;
    float AddColor[3];
};

// Per model and triangle-list base. Holder: Direct3D 9 {vertex buffer};
// Direct3D 11 {deformed free-bone positions, vertex buffer}.
struct MODEL_TRIANGLE_LIST_HOLDER {
    float* Positions;
    void* Buffer;
};
struct MODEL_TRIANGLE_LIST {
    MODEL_FRAME* Frame;
    void* DeformedSource;  // a copy of the source vertices, 16-byte aligned
    MODEL_TRIANGLE_LIST_HOLDER* Holder;
};

struct MODEL_MESH {
    MODEL_AUX_BLOCK Aux[2][2];
    MODEL_CHAINED_BLOCK Chain;

    // ---- what the renderer reads ----
    MODEL_FRAME* Frame;
    MODEL_MESH_BASE* MeshBase;
    MODEL_MATERIAL* Material;
    float* DeformedVertices;  // position and normal per mesh-base vertex
    MODEL_TRIANGLE_LIST* TriangleLists;
    MODEL_CHANGE_FLAGS Change;
    MODEL_DRAW_STATE Draw;
    std::uint8_t SemiTransparentKnown;
    std::uint8_t SemiTransparent;
    int BlendModeOverride;  // -1: the material's
    int BlendParamOverride;
};

// A texture the instance loaded over its base's.
struct MODEL_TEXTURE {
    int LoadedIntoModel;
    void* Blocks[6];
    int Graph;
    int SetGraph;  // a graph set in its place, -1 for none
    std::uint8_t SemiTransparent;  // of the image loaded into the model
    // Model texture i stands on base texture i.
    std::uint8_t NoSphere;         // the loaded image is not for sphere use
    int AddressU, AddressV;
    float ScaleU, ScaleV;
    int FilterMode;  // 0 point, 1 linear, 2 anisotropic
};

// One attached animation set: its block holds the frames it drives.
struct MODEL_ATTACH_SLOT {
    std::uint8_t InUse;
    void* Block;
    int TargetCount;
    MODEL_FRAME** Targets;  // inside Block
    std::uint8_t NoShapes;  // not 0: the slot drives no shapes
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

    // ---- what the renderer reads ----
    MODEL_SKIN_MATRIX* SkinMatrices;
    int SkinMatrixCount;
    int QueuedInstanceCount;
    const MODEL_MATRIX3X4* InstanceMatrices;
    std::uint8_t ShapeVerticesDirty;
    std::uint8_t ShapesOff;
    MODEL_TRIANGLE_LIST* TriangleLists;
    MODEL_MATERIAL* Materials;
    MODEL_FRAME* FirstTopFrame;
    std::uint8_t MultiplyAlphaToColor;
    int MainPassOff;
    int OutlineOff;
    int DepthEnable, DepthWrite, DepthFunc, DepthBias;
    std::uint8_t Wireframe;
    int MaxAnisotropy;
    std::uint32_t* ChangeWords;
    int ChangeWordCount;
    MODEL_DRAW_STATE Draw;  // the top frames' parent
};

// The model of a valid handle of type 14 (its async load finished first), or null.
MODEL* GetModelEntry(int model);

int OnDeleteModelBase(HANDLE_ENTRY_HEADER* entry);
int OnDeleteModel(HANDLE_ENTRY_HEADER* entry);

int ReleaseModelPhysics(MODEL* model);
int DestroyPhysicsWorld(PHYSICS_WORLD* world);

// Marks a frame changed for the next draw.
void SetModelChangeFlags(MODEL_FRAME* frame);
void SetModelChangeFlags(MODEL_CHANGE_FLAGS* flags);
void ClearModelChangeFlags(MODEL_CHANGE_FLAGS* flags);
inline bool ModelChangeFlagsSet(const MODEL_CHANGE_FLAGS& f) {
    return f.Words && f.Mask && (f.Words[0] & f.Mask->Single) != 0;
}

// ---- the renderer ----

// The limits the renderer relies on. 0 when the records keep them, else -1
// with `what` naming the first one broken.
int CheckModelRecords(const MODEL_BASE* base, const MODEL* model, const char** what);

// The skinning rule: weight0 x bone0 plus each further non-zero weight x
// its bone; a first weight of exactly 1.0 takes bone 0 alone. Positions
// with translation, normals with the 3x3 part, not renormalised.
void BlendModelSkinMatrix(const MODEL_MATRIX3X4* const* bones, const float* weights, int count,
                          MODEL_MATRIX3X4* out);
void BlendModelSkinMatrix(const double (*const* bones)[4], const double* weights, int count, double out[3][4]);
void TransformModelPosition(const MODEL_MATRIX3X4& m, const float in[3], float out[3]);
void TransformModelNormal(const MODEL_MATRIX3X4& m, const float in[3], float out[3]);

// The renderer's device: which one the buffers are written for (1
// Direct3D 9, 2 Direct3D 11, 0 none).
int ModelDeviceType();

// Vertex buffers of a base (async flag passed to every device call).
void Model_SetupVertexBuffer(int base, int asyncThread);
int Model_SetupVertexBuffer(int base, int flag, int option);
int Model_TerminateVertexBuffer(int base);
int Model_DeleteModelBase(int base);
int Model_ReleaseTriangleListWork(MODEL_TRIANGLE_LIST_BASE* list);
int Model_Terminate();
// The device stride of a kind's vertex.
int ModelKindStride(int deviceType, int kind);

// Shapes of a model.
int Model_SetupShapeVertexBuffer(int model, int asyncThread);
void Model_UpdateShapeVertices(int model);
int Model_TerminateShapeVertexBuffer(int model);

// The draw pass and its platform entries.
int DrawModelPass(MODEL* model);
void RefreshModelDrawState(MODEL_FRAME* frame, MODEL_MESH* mesh);
int IsModelMeshSemiTransparent(int model, int mesh);
int Model_BeginDraw(MODEL* model);
void Model_DrawMesh(MODEL_MESH* mesh, int list);
int Model_EndDraw();

// Direct3D 11's shared work buffer and vertex writer.
int Graphics_D3D11_Model_SetupWorkBuffer(int size);
void* Graphics_D3D11_Model_WorkBuffer();
int Graphics_D3D11_Model_WorkBufferSize();
int Graphics_D3D11_Model_GetVertexStride(int tangent, int skinKind);
void Graphics_D3D11_Model_WriteVertex(std::uint8_t** cursor, const float* position, const float* normal,
                                      const std::uint8_t* diffuse, const std::uint8_t* specular, const float* uv0,
                                      const float* uv1, const float* tangent, const float* binormal,
                                      const int* bones0, const float* weights0, const int* bones1,
                                      const float* weights1);

// ---- Direct3D 9 resources of a mesh ----

struct D3D9_BLEND_INFO;

// The four model-shader variant indices a mesh draw starts from the
// variant bases and the material set-up completes.
struct MODEL_D3D9_SHADER_INDICES {
    int Vertex, Pixel, AltVertex, AltPixel;
};

// Material, lighting switches, blend record and the material's share of
// the shader indices; false (nothing changed) when the diffuse alpha after
// the colour scale is 0.0000001 or less.
bool Graphics_D3D9_Model_SetupMaterial(MODEL_D3D9_SHADER_INDICES* indices, D3D9_BLEND_INFO* blend,
                                       const MODEL_MESH* mesh, int* specular);
// Texture stages of the main pass, shader road (1) or fixed function (0).
void Graphics_D3D9_Model_SetupTextureStages(const MODEL_BASE* base, D3D9_BLEND_INFO* blend, const MODEL_MESH* mesh,
                                            int shaderPath, int specular);
// The fixed-function vertex copy and outline vertices of a list, made once;
// false without memory.
bool Graphics_D3D9_Model_MakeVertexCopy(MODEL_TRIANGLE_LIST_BASE* list);
bool Graphics_D3D9_Model_MakeOutlineVertices(MODEL_TRIANGLE_LIST_BASE* list);
void Graphics_D3D9_Model_SetupOutlineStages(const MODEL_BASE* base, D3D9_BLEND_INFO* blend, const MODEL_MESH* mesh,
                                            int shaderPath);
int Graphics_D3D9_Model_SetupOutlineMaterial(D3D9_BLEND_INFO* blend, const MODEL_MESH* mesh, float width);
// Software toon shading of a list's vertex copy (world: a row-major 4x4
// matrix, or null when the copy is already in world space).
void Graphics_D3D9_Model_ShadeToonVertices(MODEL_TRIANGLE_LIST_BASE* list, int normalise, const float (*world)[4]);

// The colour scaled so its largest channel is 1 and its spread kept; a
// colour without spread (or black) gives (1, 1, 1).
void RGBToMaxValueRGB(float r, float g, float b, float* outR, float* outG, float* outB);
// result = second after first as affine maps (12 doubles each, rows with
// the translation last); result must not share storage with either.
double* MultiplyMatrix3x4Double(double* result, const double* first, const double* second);

// The built-in run-length TGA images.
struct MODEL_BUILTIN_IMAGE {
    const std::uint8_t* Data;
    std::size_t Size;
};
MODEL_BUILTIN_IMAGE GetToonTextureImage();
MODEL_BUILTIN_IMAGE GetNoTextureWhiteImage();
MODEL_BUILTIN_IMAGE GetNoTextureBlackImage();

}  // namespace VuDav
