#include "platform/render/Gpu.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/loop/Log.h"
#include "platform/render/VertexBuffer.h"

namespace Platform::Gpu {
namespace {

struct Program {
    GLuint program = 0;
    GLint matrix = -1;
    GLint texture = -1;
    GLint color = -1;
};

struct State {
    bool attempted = false;
    bool ready = false;
    std::string reason;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    std::mutex releaseMutex;
    std::vector<GLuint> textures, framebuffers, renderbuffers;

    std::unordered_map<const Shader*, Program> programs;
    const Shader* boundShader = nullptr;
    int blend = -1;

    GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0, quadIndexBuffer = 0;
    size_t quadIndexCapacity = 0;  // quads the shared quad index buffer covers

    GLuint screenFramebuffer = 0, screenColor = 0, screenDepth = 0;
    int screenWidth = 0, screenHeight = 0;
};

State& S() {
    static State* state = new State;  // lives as long as the process's context
    return *state;
}

bool Fail(const std::string& reason) {
    State& s = S();
    s.reason = reason;
    if (s.display != EGL_NO_DISPLAY) eglTerminate(s.display);
    s.display = EGL_NO_DISPLAY;
    Log::Warning("Drawing is off: " + reason);
    return false;
}

bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)); at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

EGLDisplay OpenDisplay() {
#ifdef __ANDROID__
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
#else
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
    return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
#endif
}

bool SetUpContext();

bool MakeContext() {
    State& s = S();
    s.display = OpenDisplay();
    if (s.display == EGL_NO_DISPLAY) return Fail("no EGL display (the surfaceless platform is not available)");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(s.display, &major, &minor)) {
        s.display = EGL_NO_DISPLAY;
        return Fail("no EGL display (eglInitialize failed)");
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail("EGL cannot bind OpenGL ES");
    // Surfaceless configurations draw into framebuffer objects only: no window bit.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(s.display, configAttributes, &config, 1, &count) || count < 1)
        return Fail("EGL has no OpenGL ES 3 configuration");
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (s.context == EGL_NO_CONTEXT) return Fail("EGL cannot make an OpenGL ES 3 context");
    if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context))
        return Fail("EGL cannot make the context current without a surface");
    return SetUpContext();
}

// The state every drawing call expects, on the context current on this thread.
bool SetUpContext() {
    State& s = S();
    glGenVertexArrays(1, &s.vertexArray);
    glGenBuffers(1, &s.vertexBuffer);
    glGenBuffers(1, &s.indexBuffer);
    glGenBuffers(1, &s.quadIndexBuffer);
    glBindVertexArray(s.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
    const GLsizei stride = sizeof(UiVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    s.ready = true;
    return true;
}

GLuint Compile(GLenum stage, const char* source, const std::string& shaderName) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        Log::Error("Shader \"" + shaderName + "\" does not compile: " + log);
    }
    return shader;
}

const Program& ProgramOf(const Shader& shader) {
    State& s = S();
    auto found = s.programs.find(&shader);
    if (found != s.programs.end()) return found->second;
    Program p;
    p.program = glCreateProgram();
    GLuint vertex = Compile(GL_VERTEX_SHADER, shader.VertexSource(), shader.Name());
    GLuint fragment = Compile(GL_FRAGMENT_SHADER, shader.FragmentSource(), shader.Name());
    glAttachShader(p.program, vertex);
    glAttachShader(p.program, fragment);
    glLinkProgram(p.program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    p.matrix = glGetUniformLocation(p.program, "u_matrix");
    p.texture = glGetUniformLocation(p.program, "_MainTex");
    p.color = glGetUniformLocation(p.program, "_Color");
    glUseProgram(p.program);
    if (p.texture >= 0) glUniform1i(p.texture, 0);
    return s.programs.emplace(&shader, p).first->second;
}

void Release(std::vector<GLuint> State::*list, GLuint name) {
    if (name == 0) return;
    State& s = S();
    std::lock_guard lock(s.releaseMutex);
    (s.*list).push_back(name);
}

}  // namespace

bool Ready() {
    State& s = S();
    if (!s.attempted) {
        s.attempted = true;
        MakeContext();
    }
    return s.ready;
}

bool AdoptCurrentContext() {
    State& s = S();
    if (s.attempted) return false;
    s.attempted = true;
    return SetUpContext();
}

bool Attempted() { return S().attempted; }
const std::string& FailureReason() { return S().reason; }

void ReleaseTexture(unsigned name) { Release(&State::textures, name); }
void ReleaseFramebuffer(unsigned name) { Release(&State::framebuffers, name); }
void ReleaseRenderbuffer(unsigned name) { Release(&State::renderbuffers, name); }

void Collect() {
    State& s = S();
    if (!s.ready) return;
    std::lock_guard lock(s.releaseMutex);
    if (!s.textures.empty()) glDeleteTextures(GLsizei(s.textures.size()), s.textures.data());
    if (!s.framebuffers.empty()) glDeleteFramebuffers(GLsizei(s.framebuffers.size()), s.framebuffers.data());
    if (!s.renderbuffers.empty()) glDeleteRenderbuffers(GLsizei(s.renderbuffers.size()), s.renderbuffers.data());
    s.textures.clear();
    s.framebuffers.clear();
    s.renderbuffers.clear();
}

void UseShader(const Shader& shader, const Mat4& matrix, unsigned texture, const Color& color) {
    State& s = S();
    const Program& p = ProgramOf(shader);
    if (s.boundShader != &shader) {
        glUseProgram(p.program);
        s.boundShader = &shader;
    }
    glUniformMatrix4fv(p.matrix, 1, GL_FALSE, &matrix[0][0]);
    if (p.color >= 0) glUniform4f(p.color, color.r, color.g, color.b, color.a);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    const int blend = static_cast<int>(shader.Blend());
    if (blend != s.blend) {
        s.blend = blend;
        switch (shader.Blend()) {
            case BlendMode::Alpha:
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case BlendMode::Additive:
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                break;
            case BlendMode::Opaque: glDisable(GL_BLEND); break;
        }
    }
}

unsigned UploadTexture(const unsigned char* rgba, int width, int height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int row = 0; row < height; ++row)  // top row last: t = 0 is the image's bottom
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height - 1 - row, width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        rgba + rowBytes * static_cast<size_t>(row));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

void BindUiVertexLayout() {
    State& s = S();
    glBindVertexArray(s.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
}

void DrawTriangles(const void* vertices, size_t vertexCount, const unsigned* indices, size_t indexCount) {
    if (vertexCount == 0 || indexCount == 0) return;
    State& s = S();
    BindUiVertexLayout();
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount * sizeof(UiVertex)), vertices, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount * sizeof(unsigned)), indices, GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT, nullptr);
}

void DrawQuads(const void* vertices, size_t quadCount) {
    if (quadCount == 0) return;
    State& s = S();
    BindUiVertexLayout();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.quadIndexBuffer);
    if (quadCount > s.quadIndexCapacity) {
        size_t capacity = std::max<size_t>(1024, s.quadIndexCapacity);
        while (capacity < quadCount) capacity *= 2;
        std::vector<GLuint> indices(capacity * 6);
        for (size_t q = 0; q < capacity; ++q) {
            const GLuint v = GLuint(q * 4);
            const GLuint quad[6] = {v, v + 1, v + 2, v + 2, v + 3, v};
            std::copy(quad, quad + 6, indices.begin() + std::ptrdiff_t(q * 6));
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLuint)), indices.data(), GL_STATIC_DRAW);
        s.quadIndexCapacity = capacity;
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadCount * 4 * sizeof(UiVertex)), vertices, GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, GLsizei(quadCount * 6), GL_UNSIGNED_INT, nullptr);
}

unsigned ScreenFramebuffer(int width, int height) {
    State& s = S();
    if (s.screenFramebuffer && s.screenWidth == width && s.screenHeight == height) return s.screenFramebuffer;
    if (!s.screenFramebuffer) {
        glGenFramebuffers(1, &s.screenFramebuffer);
        glGenRenderbuffers(1, &s.screenColor);
        glGenRenderbuffers(1, &s.screenDepth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, s.screenColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, s.screenDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, s.screenFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.screenColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.screenDepth);
    s.screenWidth = width;
    s.screenHeight = height;
    return s.screenFramebuffer;
}

void BindTarget(unsigned framebuffer, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
}

void SetScissor(bool on, int x, int y, int width, int height) {
    if (!on) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, std::max(width, 0), std::max(height, 0));
}

void ReadPixels(int x, int y, int width, int height, void* rgba) {
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace Platform::Gpu
