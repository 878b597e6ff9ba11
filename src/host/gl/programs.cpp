// Shader objects from descriptors, compiled and linked on first use and
// cached by their pair.
#include <epoxy/gl.h>

#include <vector>

#include "host/gl/gl_internal.h"

namespace host::gl {
namespace internal {
namespace {

// Every stage source begins with this line, so the shaders are GLSL 3.30 core, the language of the
// 3.3 core context the service makes.
constexpr const char* kVersion = "#version 330 core\n";

// Reads the log of a program (`program` true) or of a shader object. The buffer is one byte longer
// than the reported length and zero-filled, so the text always ends. Trailing newlines and spaces
// are cut so the log fits on one line. A zero length gives an empty string.
std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, text.data())
            : glGetShaderInfoLog(object, length, nullptr, text.data());
    std::string s(text.data());
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Returns the compiled shader object, or 0 after logging why. A shader that fails to compile is
// deleted here, so callers only ever delete names that are not 0. The test hook refuses before any
// GL call is made.
GLuint CompileStage(GLenum stage, const std::string& source, const std::string& name) {
    if (CompileFailingByHook()) {
        Log("gl: program " + name + " did not compile: refused by the test hook");
        return 0;
    }
    const GLuint shader = VG(glCreateShader(stage));
    const char* text = source.c_str();
    VG(glShaderSource(shader, 1, &text, nullptr));
    VG(glCompileShader(shader));
    GLint ok = 0;
    VG(glGetShaderiv(shader, GL_COMPILE_STATUS, &ok));
    if (!ok) {
        Log("gl: program " + name + " did not compile: " + InfoLog(shader, false));
        VG(glDeleteShader(shader));
        return 0;
    }
    return shader;
}

std::string VertexSource(const std::string& body, Variant variant) {
    if (variant == kUpperLeft) return std::string(kVersion) + "#line 1\n" + body + "\n";
    // The vertex stage itself turns our conventions (y down on screen,
    // depth 0..1 where clip control does not) into GL's.
    const bool remapDepth = !Current()->info.clipControl;
    return std::string(kVersion) + "#define main vd_body_main\n#line 1\n" + body +
           "\n#undef main\nuniform vec2 vd_nudge;\nvoid main() {\n    vd_body_main();\n"
           "    gl_Position.y = -gl_Position.y;\n    gl_Position.xy += vd_nudge * gl_Position.w;\n" +
           (remapDepth ? "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n" : "") + "}\n";
}

// Returns whether the link succeeded; a failed link is logged with the program's log.
bool Link(GLuint program, const std::string& name) {
    VG(glLinkProgram(program));
    GLint ok = 0;
    VG(glGetProgramiv(program, GL_LINK_STATUS, &ok));
    if (!ok) Log("gl: program " + name + " did not link: " + InfoLog(program, true));
    return ok != 0;
}

Shader* FindShader(Handle h) {
    auto& m = Current()->shaders;
    const auto it = m.find(h);
    return it == m.end() ? nullptr : it->second.get();
}

// The shader object of a descriptor, compiled once per variant (pixel
// shaders have one); 0 when it failed.
GLuint ShaderObject(Shader& s, Variant variant) {
    // Pixel shaders always use slot 0, so a fragment stage is compiled once however many vertex
    // variants use it. A failure is remembered in `failed`, so a broken shader is neither compiled
    // again nor logged again on each request.
    const bool vertex = s.desc.stage == ShaderStage::Vertex;
    const int v = vertex ? variant : 0;
    if (s.object[v] || s.failed[v]) return s.object[v];
    s.object[v] = CompileStage(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                               vertex ? VertexSource(s.desc.body, variant)
                                      : std::string(kVersion) + "#line 1\n" + s.desc.body + "\n",
                               s.desc.name);
    s.failed[v] = s.object[v] == 0;
    return s.object[v];
}

// A texture array's sampler uniform gets consecutive units from its slot (slot 2, count 3 gives
// units 2, 3, 4). Uniforms or blocks the linker dropped are skipped. UseProgram comes first
// because glUniform writes to the current program.
void BindResources(GLuint program, const ShaderDescriptor& d) {
    for (const ShaderResource& r : d.resources) {
        if (r.kind == ShaderResourceKind::Texture) {
            const GLint location = VG(glGetUniformLocation(program, r.name.c_str()));
            if (location < 0) continue;
            std::vector<GLint> units(r.count);
            for (int i = 0; i < r.count; ++i) units[static_cast<std::size_t>(i)] = r.slot + i;
            UseProgram(program);
            VG(glUniform1iv(location, r.count, units.data()));
        } else {
            // Constant buffers and register ranges are uniform blocks bound at
            // their stage's constant slot (pixel slots follow the vertex ones).
            const GLuint index = VG(glGetUniformBlockIndex(program, r.name.c_str()));
            if (index != GL_INVALID_INDEX && r.slot < kMaxConstantSlots)
                VG(glUniformBlockBinding(program, index, ConstantBinding(d.stage, r.slot)));
        }
    }
}

}  // namespace

// Builds the service's own programs, always with the flipped vertex variant. The fragment stage is
// compiled only when the vertex stage compiled. Both shader objects are deleted whether or not the
// link worked. Returns 0 on any failure.
GLuint CompileProgram(const std::string& vertexBody, const std::string& fragmentBody, const std::string& name) {
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, VertexSource(vertexBody, kFlipped), name);
    const GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, std::string(kVersion) + fragmentBody, name) : 0;
    GLuint program = 0;
    if (vs && fs) {
        program = VG(glCreateProgram());
        VG(glAttachShader(program, vs));
        VG(glAttachShader(program, fs));
        if (!Link(program, name)) {
            VG(glDeleteProgram(program));
            program = 0;
        }
    }
    if (vs) VG(glDeleteShader(vs));
    if (fs) VG(glDeleteShader(fs));
    return program;
}

// Programs are cached by (vertex, pixel, variant), and failures are cached as well, so `*out`
// always points at the map entry. Attribute and output locations are bound before linking because
// they only take effect at link time. After a good link the shaders are detached, because the
// shader objects belong to the Shader records and are reused by other programs.
Status LinkedProgram(Handle vertex, Handle pixel, Variant variant, Program** out) {
    *out = nullptr;
    Context* c = Current();
    Shader* vs = FindShader(vertex);
    Shader* ps = FindShader(pixel);
    if (!vs || !ps || vs->desc.stage != ShaderStage::Vertex || ps->desc.stage != ShaderStage::Pixel)
        return Status::BadParameter;
    const auto key = std::make_tuple(vertex, pixel, static_cast<int>(variant));
    if (const auto it = c->programs.find(key); it != c->programs.end()) {
        *out = &it->second;
        return it->second.failed ? Status::CompileFailed : Status::Ok;
    }
    Program p;
    const GLuint vo = ShaderObject(*vs, variant);
    const GLuint po = ShaderObject(*ps, variant);
    if (vo && po) {
        p.name = VG(glCreateProgram());
        VG(glAttachShader(p.name, vo));
        VG(glAttachShader(p.name, po));
        for (const auto& in : vs->desc.inputs) VG(glBindAttribLocation(p.name, in.location, in.name.c_str()));
        for (const auto& o : ps->desc.outputs) VG(glBindFragDataLocation(p.name, o.location, o.name.c_str()));
        if (Link(p.name, vs->desc.name + "+" + ps->desc.name)) {
            VG(glDetachShader(p.name, vo));
            VG(glDetachShader(p.name, po));
            BindResources(p.name, vs->desc);
            BindResources(p.name, ps->desc);
            p.nudgeLocation = VG(glGetUniformLocation(p.name, "vd_nudge"));
        } else {
            VG(glDeleteProgram(p.name));
            p.name = 0;
        }
    }
    p.failed = p.name == 0;
    DrainErrors("LinkedProgram");
    const auto placed = c->programs.emplace(key, p).first;
    *out = &placed->second;
    // A lost context outranks a compile failure.
    if (c->lost) return Status::Lost;
    return p.failed ? Status::CompileFailed : Status::Ok;
}

// Does nothing when the program has no vd_nudge uniform (the upper-left variant declares none) or
// when the value is unchanged. It leaves `p` as the current program.
void SetNudge(Program& p, float x, float y) {
    if (p.nudgeLocation < 0 || (p.nudge[0] == x && p.nudge[1] == y)) return;
    UseProgram(p.name);
    VG(glUniform2f(p.nudgeLocation, x, y));
    p.nudge[0] = x;
    p.nudge[1] = y;
}

// Does nothing without clip control. Depth is always 0..1 here. The shadow copy saves repeating
// the call when the origin is unchanged.
void SetClipOrigin(bool upperLeft) {
    Context* c = Current();
    if (!c->info.clipControl || c->shadow.upperLeft == upperLeft) return;
    VG(glClipControl(upperLeft ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE));
    c->shadow.upperLeft = upperLeft;
}

// When the context is not usable, the names are only forgotten and no GL call is made.
void ReleasePrograms(Context& c, bool usable) {
    if (usable) {
        for (auto& [key, p] : c.programs)
            if (p.name) glDeleteProgram(p.name);
        for (auto& [h, s] : c.shaders)
            for (GLuint object : s->object)
                if (object) glDeleteShader(object);
    }
    c.programs.clear();
    c.shaders.clear();
}

}  // namespace internal

using namespace internal;

// `*shader` is set to 0 first, so any failure leaves it at 0. Only the descriptor is parsed here;
// the stages are compiled when a program first links them.
Status CreateShader(const void* descriptor, std::size_t size, Handle* shader) {
    if (shader) *shader = 0;
    const Status s = Enter();
    if (s != Status::Ok) return s;
    if (!shader) return Status::BadParameter;
    auto record = std::make_unique<Shader>();
    std::string error;
    if (!ParseShaderDescriptor(descriptor, size, &record->desc, &error)) {
        Log("gl: shader descriptor refused: " + error);
        return Status::BadParameter;
    }
    const Handle h = NewHandle();
    Current()->shaders.emplace(h, std::move(record));
    *shader = h;
    return Status::Ok;
}

// If the context is lost, the records are dropped without GL calls. If Enter fails for any other
// reason, nothing is touched. Every cached program that uses this shader in either stage is
// removed, and it is unbound first if it is current.
void DestroyShader(Handle shader) {
    Context* c = Current();
    if (!c) return;
    const bool usable = Enter() == Status::Ok;
    if (!usable && !c->lost) return;
    const auto it = c->shaders.find(shader);
    if (it == c->shaders.end()) return;
    for (auto p = c->programs.begin(); p != c->programs.end();) {
        if (std::get<0>(p->first) == shader || std::get<1>(p->first) == shader) {
            if (usable && p->second.name) {
                if (c->shadow.program == p->second.name) UseProgram(0);
                VG(glDeleteProgram(p->second.name));
            }
            p = c->programs.erase(p);
        } else {
            ++p;
        }
    }
    for (GLuint object : it->second->object)
        if (usable && object) VG(glDeleteShader(object));
    c->shaders.erase(it);
}

}  // namespace host::gl
