/*
 * Routes the drawing calls to one process-wide backend, picked the first time Backend() runs:
 * GlBackend when a context can be made, NullBackend otherwise. GlBackend mirrors part of the GL
 * state in its own fields (bound framebuffer, scissor, shader, blend), so code that changes one of
 * these in GL has to keep its field in step. Released names wait in mutex-guarded lists until
 * Collect() hands them to the backend. Adopting a window's context, or choosing not to draw, works
 * only before the first call that reaches Backend(), and the GL calls belong on the thread where
 * the context is current.
 */
#include "platform/render/Gpu.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/loop/Log.h"
#include "platform/render/VertexBuffer.h"

namespace Platform::Gpu {
namespace {

// What the drawing code asks of the GPU; one backend serves the whole process.
class GpuBackend {
public:
    virtual ~GpuBackend() = default;
    virtual void Delete(const std::vector<unsigned>& textures, const std::vector<unsigned>& framebuffers,
                        const std::vector<unsigned>& renderbuffers) = 0;
    virtual void UseShader(const Shader& shader, const Mat4& matrix, unsigned texture, const Color& color) = 0;
    virtual unsigned MakeTexture(int width, int height, TextureFormat format, TextureFilter filter) = 0;
    // The caller passes textureHeight because the backend keeps no record of texture sizes, and
    // the height is needed to turn the rows over.
    virtual void UploadFromTop(unsigned texture, TextureFormat format, int textureHeight, int left, int top,
                               int width, int height, const void* pixels, size_t rowBytes) = 0;
    virtual RenderTarget MakeRenderTarget(int width, int height, bool withDepth) = 0;
    virtual void DrawTriangles(const void* vertices, size_t vertexCount, const unsigned* indices,
                               size_t indexCount) = 0;
    virtual void DrawQuads(const void* vertices, size_t quadCount) = 0;
    virtual unsigned ScreenFramebuffer(int width, int height) = 0;
    virtual void BindTarget(unsigned framebuffer, int width, int height) = 0;
    virtual void SetScissor(bool on, int x, int y, int width, int height) = 0;
    virtual void Clear(bool clearColor, const Color& color, bool clearDepth) = 0;
    virtual bool ReadPixels(int x, int y, int width, int height, void* rgba) = 0;
    virtual void BlitScreenToWindow(int screenWidth, int screenHeight, int windowWidth, int windowHeight) = 0;
};

// No context: every call is accepted and does nothing; every name is 0.
class NullBackend final : public GpuBackend {
public:
    void Delete(const std::vector<unsigned>&, const std::vector<unsigned>&, const std::vector<unsigned>&) override {}
    void UseShader(const Shader&, const Mat4&, unsigned, const Color&) override {}
    unsigned MakeTexture(int, int, TextureFormat, TextureFilter) override { return 0; }
    void UploadFromTop(unsigned, TextureFormat, int, int, int, int, int, const void*, size_t) override {}
    RenderTarget MakeRenderTarget(int, int, bool) override { return {}; }
    void DrawTriangles(const void*, size_t, const unsigned*, size_t) override {}
    void DrawQuads(const void*, size_t) override {}
    unsigned ScreenFramebuffer(int, int) override { return 0; }
    void BindTarget(unsigned, int, int) override {}
    void SetScissor(bool, int, int, int, int) override {}
    void Clear(bool, const Color&, bool) override {}
    bool ReadPixels(int, int, int, int, void*) override { return false; }
    void BlitScreenToWindow(int, int, int, int) override {}
};

// Matches whole names in a space-separated list, so a name that is only the start of a longer one
// does not count. Looking for "EGL_A" in "EGL_AB EGL_A", the first hit is followed by 'B' and
// skipped; the second has a space before it and the end of the string after it, and matches. A
// null list holds nothing.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)); at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

// On the desktop the surfaceless platform is used only after the client extensions, queried
// without a display, name it. An EGL that cannot answer that query returns null, which
// HasExtension takes as absent, so the result is EGL_NO_DISPLAY and MakeContext reports it.
EGLDisplay OpenDisplay() {
#ifdef __ANDROID__
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
#else
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
    return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
#endif
}

// OpenGL ES 3 on the context current on the drawing thread.
class GlBackend final : public GpuBackend {
public:
    // Makes a headless context through EGL and sets it up; false with the reason when it cannot.
    bool MakeContext(std::string& reason) {
        // The steps depend on each other: display, initialisation, API, configuration, context,
        // current. Each failure leaves through Fail, which gives the display back, so the caller
        // only has to delete this object.
        m_Display = OpenDisplay();
        if (m_Display == EGL_NO_DISPLAY)
            return Fail(reason, "no EGL display (the surfaceless platform is not available)");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(m_Display, &major, &minor)) {
            // Forgotten before Fail runs, so that Fail does not call eglTerminate on a display
            // that was never initialised.
            m_Display = EGL_NO_DISPLAY;
            return Fail(reason, "no EGL display (eglInitialize failed)");
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail(reason, "EGL cannot bind OpenGL ES");
        // Surfaceless configurations draw into framebuffer objects only: no window bit.
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig succeeds even when nothing matches, so the count has to be checked as
        // well as the result.
        if (!eglChooseConfig(m_Display, configAttributes, &config, 1, &count) || count < 1)
            return Fail(reason, "EGL has no OpenGL ES 3 configuration");
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_Context == EGL_NO_CONTEXT) return Fail(reason, "EGL cannot make an OpenGL ES 3 context");
        // A context is current on one thread only, so the thread that first reaches Backend()
        // becomes the drawing thread.
        if (!eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
            return Fail(reason, "EGL cannot make the context current without a surface");
        SetUpContext();
        return true;
    }

    // The state every drawing call expects, on the context current on this thread.
    void SetUpContext() {
        // Also run on an adopted context, so it must not touch m_Display or m_Context, which stay
        // unset there.
        glGenVertexArrays(1, &m_VertexArray);
        glGenBuffers(1, &m_VertexBuffer);
        glGenBuffers(1, &m_IndexBuffer);
        glGenBuffers(1, &m_QuadIndexBuffer);
        glBindVertexArray(m_VertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
        // The attribute numbers are a contract with the vertex shaders: 0 is the position, 1 the
        // colour, 2 the uv. Colour bytes are normalised, so 255 arrives as 1.0. Each pointer call
        // records the buffer bound at that moment in the vertex array; later glBufferData calls
        // refill the same buffer name, so this layout is set only once.
        const GLsizei stride = sizeof(UiVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
        // With the depth test off, what is drawn later covers what was drawn earlier, so the order
        // of the draw calls decides what is on top.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glClearDepthf(1.0f);
        // Rows in client memory are packed without padding: a one-byte-a-pixel row 3 pixels wide
        // takes 3 bytes, where GL's default alignment would round it up to 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }

    void Delete(const std::vector<unsigned>& textures, const std::vector<unsigned>& framebuffers,
                const std::vector<unsigned>& renderbuffers) override {
        if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
        if (!framebuffers.empty()) glDeleteFramebuffers(GLsizei(framebuffers.size()), framebuffers.data());
        // Deleting the bound framebuffer binds the default one.
        if (std::find(framebuffers.begin(), framebuffers.end(), m_BoundFramebuffer) != framebuffers.end())
            m_BoundFramebuffer = 0;
        if (!renderbuffers.empty()) glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
    }

    void UseShader(const Shader& shader, const Mat4& matrix, unsigned texture, const Color& color) override {
        // Has to come before the test below: on a shader's first use ProgramOf links the program,
        // makes it current and sets m_BoundShader itself, so glUseProgram is then skipped. The
        // uniform calls write to the current program, so they must follow both.
        const Program& p = ProgramOf(shader);
        if (m_BoundShader != &shader) {
            glUseProgram(p.program);
            m_BoundShader = &shader;
        }
        glUniformMatrix4fv(p.matrix, 1, GL_FALSE, &matrix[0][0]);
        if (p.color >= 0) glUniform4f(p.color, color.r, color.g, color.b, color.a);
        glActiveTexture(GL_TEXTURE0);
        // Bound on every call, not cached, because MakeTexture and UploadFromTop also bind
        // textures and would make a remembered name wrong.
        glBindTexture(GL_TEXTURE_2D, texture);
        const int blend = static_cast<int>(shader.Blend());
        // Blend state is changed only when the mode differs from the last one set here, so nothing
        // else may change blending without also resetting m_Blend.
        if (blend != m_Blend) {
            m_Blend = blend;
            switch (shader.Blend()) {
                case BlendMode::Alpha:
                    glEnable(GL_BLEND);
                    // Alpha has its own factors so that the target's coverage builds up properly:
                    // 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. With the colour factors it
                    // would be 0.5 * 0.5 + 0.5 * 0.5 = 0.5, and a render target would come out too
                    // transparent.
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                    break;
                case BlendMode::Additive:
                    glEnable(GL_BLEND);
                    // Adds light to the colour and leaves the target's alpha as it was.
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                    break;
                case BlendMode::Opaque: glDisable(GL_BLEND); break;
            }
        }
    }

    unsigned MakeTexture(int width, int height, TextureFormat format, TextureFilter filter) override {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        if (format == TextureFormat::Rgba8)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        const GLint sample = filter == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST;
        // GL's default minifying filter expects mipmaps. None are made here, so without this line
        // the texture would be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sample);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sample);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return name;
    }

    void UploadFromTop(unsigned texture, TextureFormat format, int textureHeight, int left, int top, int width,
                       int height, const void* pixels, size_t rowBytes) override {
        if (!texture || width <= 0 || height <= 0) return;
        const GLenum layout = format == TextureFormat::Rgba8 ? GL_RGBA : GL_RED;
        const auto* rows = static_cast<const unsigned char*>(pixels);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Sent one row at a time because the order is reversed and rowBytes may be larger than the
        // row itself, as when the rectangle is cut from a wider image. With textureHeight 256 and
        // top 10, row 0 goes to texture row 245 and row 1 to 244.
        for (int row = 0; row < height; ++row)  // image row r is texture row textureHeight - 1 - r
            glTexSubImage2D(GL_TEXTURE_2D, 0, left, textureHeight - 1 - (top + row), width, 1, layout,
                            GL_UNSIGNED_BYTE, rows + rowBytes * static_cast<size_t>(row));
    }

    RenderTarget MakeRenderTarget(int width, int height, bool withDepth) override {
        RenderTarget target;
        target.color = MakeTexture(width, height, TextureFormat::Rgba8, TextureFilter::Linear);
        glGenFramebuffers(1, &target.framebuffer);
        // Bound directly rather than through BindTarget, so m_BoundFramebuffer still names the
        // caller's target and can be restored at the end. The viewport needs no change, because
        // glClear ignores it.
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
        if (withDepth) {
            glGenRenderbuffers(1, &target.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
        }
        // Made while something draws (a texture's first use): all of it cleared, then what was
        // bound is bound again.
        if (m_Scissor) glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | (withDepth ? GL_DEPTH_BUFFER_BIT : 0));
        if (m_Scissor) glEnable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, m_BoundFramebuffer);
        return target;
    }

    void DrawTriangles(const void* vertices, size_t vertexCount, const unsigned* indices, size_t indexCount) override {
        if (vertexCount == 0 || indexCount == 0) return;
        // The vertex array has to be bound before the index buffer, because the element buffer
        // binding is part of the vertex array's state.
        BindVertexLayout();
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount * sizeof(UiVertex)), vertices, GL_STREAM_DRAW);
        // Kept apart from the quad index buffer: streaming into that one would overwrite the
        // indices DrawQuads expects to find there.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount * sizeof(unsigned)), indices, GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT, nullptr);
    }

    void DrawQuads(const void* vertices, size_t quadCount) override {
        if (quadCount == 0) return;
        BindVertexLayout();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
        // The quad indices follow one fixed pattern, so they are uploaded only when a batch
        // outgrows them. The capacity starts at 1024 quads, doubles and never shrinks: a first
        // batch of 1500 quads makes 2048, which is 12288 indices.
        if (quadCount > m_QuadIndexCapacity) {
            size_t capacity = std::max<size_t>(1024, m_QuadIndexCapacity);
            while (capacity < quadCount) capacity *= 2;
            std::vector<GLuint> indices(capacity * 6);
            for (size_t q = 0; q < capacity; ++q) {
                const GLuint v = GLuint(q * 4);
                // Two triangles around the quad, sharing the diagonal from its first corner to its
                // third, so the four vertices must come in order around the edge. Quad 1 gets 4,
                // 5, 6, 6, 7, 4.
                const GLuint quad[6] = {v, v + 1, v + 2, v + 2, v + 3, v};
                std::copy(quad, quad + 6, indices.begin() + std::ptrdiff_t(q * 6));
            }
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLuint)), indices.data(),
                         GL_STATIC_DRAW);
            m_QuadIndexCapacity = capacity;
        }
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadCount * 4 * sizeof(UiVertex)), vertices, GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, GLsizei(quadCount * 6), GL_UNSIGNED_INT, nullptr);
    }

    unsigned ScreenFramebuffer(int width, int height) override {
        // The same size returns at once and keeps the picture. Another size gives the buffers new
        // storage, whose contents are undefined until drawn, while the framebuffer's name stays
        // the same.
        if (m_Screen && m_ScreenWidth == width && m_ScreenHeight == height) return m_Screen;
        if (!m_Screen) {
            glGenFramebuffers(1, &m_Screen);
            glGenRenderbuffers(1, &m_ScreenColor);
            glGenRenderbuffers(1, &m_ScreenDepth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, m_ScreenColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, m_ScreenDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Screen);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ScreenColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_ScreenDepth);
        // Setting up the screen does not select it as the target; the caller does that with
        // BindTarget.
        glBindFramebuffer(GL_FRAMEBUFFER, m_BoundFramebuffer);
        m_ScreenWidth = width;
        m_ScreenHeight = height;
        return m_Screen;
    }

    void BindTarget(unsigned framebuffer, int width, int height) override {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
        // Recorded so that code which binds another framebuffer for a moment can put this one
        // back.
        m_BoundFramebuffer = framebuffer;
    }

    void SetScissor(bool on, int x, int y, int width, int height) override {
        // MakeRenderTarget reads this flag to lift the scissor and restore it. The rectangle needs
        // no copy, since GL keeps it while the test is disabled.
        m_Scissor = on;
        if (!on) {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        // GL refuses a negative size and would keep the previous rectangle. A width of -5, as from
        // two clip areas that do not overlap, becomes 0, so nothing is drawn.
        glScissor(x, y, std::max(width, 0), std::max(height, 0));
    }

    void Clear(bool clearColor, const Color& color, bool clearDepth) override {
        GLbitfield mask = 0;
        if (clearColor) {
            // Set on every colour clear, because the clear colour is shared context state and
            // MakeRenderTarget changes it too.
            glClearColor(color.r, color.g, color.b, color.a);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (clearDepth) mask |= GL_DEPTH_BUFFER_BIT;
        if (mask) glClear(mask);
    }

    bool ReadPixels(int x, int y, int width, int height, void* rgba) override {
        // Fills width * height * 4 bytes, which the caller must provide: a 2 by 3 region needs 24.
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return true;
    }

    void BlitScreenToWindow(int screenWidth, int screenHeight, int windowWidth, int windowHeight) override {
        // The sizes have to be those the frame was drawn with; a different one makes
        // ScreenFramebuffer replace the storage, and the picture is lost before the copy. The call
        // may also rebind both the read and the draw framebuffer, so the window is bound for
        // drawing only after it.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, ScreenFramebuffer(screenWidth, screenHeight));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // A blit is clipped by the scissor of the framebuffer it writes to, so a rectangle left by
        // the last pass would cut the picture. It stays off afterwards.
        SetScissor(false, 0, 0, 0, 0);
        const bool same = windowWidth == screenWidth && windowHeight == screenHeight;
        glBlitFramebuffer(0, 0, screenWidth, screenHeight, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                          same ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_BoundFramebuffer = 0;
    }

private:
    // A location of -1 means that the linked program does not use that uniform; GL ignores writes
    // to such a location.
    struct Program {
        GLuint program = 0;
        GLint matrix = -1;
        GLint texture = -1;
        GLint color = -1;
    };

    bool Fail(std::string& reason, const char* why) {
        reason = why;
        // Terminating the display also releases a context already made on it.
        if (m_Display != EGL_NO_DISPLAY) eglTerminate(m_Display);
        m_Display = EGL_NO_DISPLAY;
        return false;
    }

    static GLuint Compile(GLenum stage, const char* source, const std::string& shaderName) {
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // A log longer than 511 characters is cut off, since GL counts the closing zero within
            // the size it is given.
            char log[512] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            Log::Error("Shader \"" + shaderName + "\" does not compile: " + log);
        }
        return shader;
    }

    // Programs are linked on first use and kept under the Shader's address. Entries are never
    // removed, so a Shader has to stay at its address for as long as the backend is used. The
    // returned reference stays valid while the map grows, as unordered_map does not move its
    // elements.
    const Program& ProgramOf(const Shader& shader) {
        auto found = m_Programs.find(&shader);
        if (found != m_Programs.end()) return found->second;
        Program p;
        p.program = glCreateProgram();
        GLuint vertex = Compile(GL_VERTEX_SHADER, shader.VertexSource(), shader.Name());
        GLuint fragment = Compile(GL_FRAGMENT_SHADER, shader.FragmentSource(), shader.Name());
        glAttachShader(p.program, vertex);
        glAttachShader(p.program, fragment);
        glLinkProgram(p.program);
        // A shader that is still attached is only marked here; GL frees it together with the
        // program.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        p.matrix = glGetUniformLocation(p.program, "u_matrix");
        p.texture = glGetUniformLocation(p.program, "_MainTex");
        p.color = glGetUniformLocation(p.program, "_Color");
        // glUniform1i below writes to the current program, so this one is made current and
        // m_BoundShader follows. The sampler's unit is kept in the program, so setting it once is
        // enough; 0 matches the GL_TEXTURE0 that UseShader binds to.
        glUseProgram(p.program);
        m_BoundShader = &shader;
        if (p.texture >= 0) glUniform1i(p.texture, 0);
        return m_Programs.emplace(&shader, p).first->second;
    }

    void BindVertexLayout() {
        glBindVertexArray(m_VertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
    }

    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;

    std::unordered_map<const Shader*, Program> m_Programs;
    const Shader* m_BoundShader = nullptr;
    // Stands for no mode chosen yet, so that the first UseShader sets the blend state instead of
    // assuming it.
    int m_Blend = -1;

    GLuint m_VertexArray = 0, m_VertexBuffer = 0, m_IndexBuffer = 0, m_QuadIndexBuffer = 0;
    size_t m_QuadIndexCapacity = 0;  // quads the shared quad index buffer covers

    GLuint m_Screen = 0, m_ScreenColor = 0, m_ScreenDepth = 0;
    int m_ScreenWidth = 0, m_ScreenHeight = 0;
    GLuint m_BoundFramebuffer = 0;  // as BindTarget left it
    bool m_Scissor = false;
};

struct State {
    GpuBackend* backend = nullptr;  // chosen once; lives as long as the process's context
    bool drawing = false;
    std::string reason;

    // Guards the three lists of names below, and nothing else in this struct.
    std::mutex releaseMutex;
    std::vector<unsigned> textures, framebuffers, renderbuffers;
};

State& S() {
    // Never destroyed, so a texture released by a static object's destructor at exit still finds
    // the mutex and the lists.
    static State* state = new State;  // lives as long as the process's context
    return *state;
}

void ChooseNull(const std::string& reason) {
    State& s = S();
    // Leaves drawing false, which is how Ready() tells this backend from the GL one.
    s.backend = new NullBackend;
    s.reason = reason;
    Log::Warning("Drawing is off: " + reason);
}

// The backend, chosen on first use: GL when a headless context can be made, null otherwise.
GpuBackend& Backend() {
    State& s = S();
    if (!s.backend) [[unlikely]] {
        auto* gl = new GlBackend;
        std::string reason;
        if (gl->MakeContext(reason)) {
            s.backend = gl;
            s.drawing = true;
        } else {
            // Fail has already given the display back, so deleting the object is all that remains
            // before falling back.
            delete gl;
            ChooseNull(reason);
        }
    }
    return *s.backend;
}

// The member pointer picks which list of State receives the name. Only the list is touched, with
// no GL call and no choice of backend, which is what lets threads without the context call it.
// Name 0, as from the null backend or a target without depth, is dropped.
void Release(std::vector<unsigned> State::*list, unsigned name) {
    if (name == 0) return;
    State& s = S();
    std::lock_guard lock(s.releaseMutex);
    (s.*list).push_back(name);
}

}  // namespace

bool Ready() {
    Backend();
    return S().drawing;
}

bool AdoptCurrentContext() {
    State& s = S();
    // Refused once a backend exists, because names already handed out belong to its context. Even
    // Ready() or Collect() makes that choice, so a window has to call this before either.
    if (s.backend) return false;
    auto* gl = new GlBackend;
    gl->SetUpContext();
    s.backend = gl;
    s.drawing = true;
    return true;
}

bool StartWithoutDrawing(const std::string& reason) {
    if (S().backend) return false;
    ChooseNull(reason);
    return true;
}

bool Attempted() { return S().backend != nullptr; }
// The reference stays valid for the whole process; the string is assigned at most once, when the
// null backend is chosen.
const std::string& FailureReason() { return S().reason; }

void ReleaseTexture(unsigned name) { Release(&State::textures, name); }
void ReleaseFramebuffer(unsigned name) { Release(&State::framebuffers, name); }
void ReleaseRenderbuffer(unsigned name) { Release(&State::renderbuffers, name); }

void Collect() {
    // Taken before the lock, and it may choose the backend if nothing has drawn yet.
    GpuBackend& backend = Backend();
    State& s = S();
    // Held through the deletion and the clearing, so a name released meanwhile waits for the next
    // Collect() instead of being cleared without being deleted. With the null backend the lists
    // are simply emptied.
    std::lock_guard lock(s.releaseMutex);
    backend.Delete(s.textures, s.framebuffers, s.renderbuffers);
    s.textures.clear();
    s.framebuffers.clear();
    s.renderbuffers.clear();
}

// From here on the functions only forward; whichever is called first also chooses the backend.
void UseShader(const Shader& shader, const Mat4& matrix, unsigned texture, const Color& color) {
    Backend().UseShader(shader, matrix, texture, color);
}

unsigned MakeTexture(int width, int height, TextureFormat format, TextureFilter filter) {
    return Backend().MakeTexture(width, height, format, filter);
}

void UploadFromTop(unsigned texture, TextureFormat format, int textureHeight, int left, int top, int width,
                   int height, const void* pixels, size_t rowBytes) {
    Backend().UploadFromTop(texture, format, textureHeight, left, top, width, height, pixels, rowBytes);
}

RenderTarget MakeRenderTarget(int width, int height, bool withDepth) {
    return Backend().MakeRenderTarget(width, height, withDepth);
}

void DrawTriangles(const void* vertices, size_t vertexCount, const unsigned* indices, size_t indexCount) {
    Backend().DrawTriangles(vertices, vertexCount, indices, indexCount);
}

void DrawQuads(const void* vertices, size_t quadCount) { Backend().DrawQuads(vertices, quadCount); }

unsigned ScreenFramebuffer(int width, int height) { return Backend().ScreenFramebuffer(width, height); }

void BindTarget(unsigned framebuffer, int width, int height) { Backend().BindTarget(framebuffer, width, height); }

void SetScissor(bool on, int x, int y, int width, int height) { Backend().SetScissor(on, x, y, width, height); }

void Clear(bool clearColor, const Color& color, bool clearDepth) { Backend().Clear(clearColor, color, clearDepth); }

bool ReadPixels(int x, int y, int width, int height, void* rgba) {
    return Backend().ReadPixels(x, y, width, height, rgba);
}

void BlitScreenToWindow(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
    Backend().BlitScreenToWindow(screenWidth, screenHeight, windowWidth, windowHeight);
}

}  // namespace Platform::Gpu
