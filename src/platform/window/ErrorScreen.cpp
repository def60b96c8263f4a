/*
 * A log sink keeps the latest script error and counts how often it came in a row, and Draw paints
 * it over the screen framebuffer. The message and the count are shared between the logging threads
 * and the drawing thread, so each access takes the mutex. An empty message is the state for no
 * error.
 */
#include "platform/window/ErrorScreen.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/Font.h"
#include "platform/render/Gpu.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture.h"
#include "platform/render/VertexBuffer.h"
#include "platform/ui/TextLayout.h"

namespace Platform {

// The sink holds this object's address, so the destructor has to remove it.
ErrorScreen::ErrorScreen() {
    m_Sink = Log::AddSink([this](const LogEntry& entry) { Take(entry); });
}

ErrorScreen::~ErrorScreen() { Log::RemoveSink(m_Sink); }

bool ErrorScreen::IsScriptError(const std::string& message) {
    return message.find("\nstack traceback:") != std::string::npos;
}

// Other entries are turned away before the lock is taken. Only the directly preceding error is
// compared: A, A, B, A ends with a count of 1, not 3.
void ErrorScreen::Take(const LogEntry& entry) {
    if (entry.level != LogLevel::Error || !IsScriptError(entry.message)) return;
    std::lock_guard lock(m_Mutex);
    if (entry.message == m_Message) {
        ++m_Repeats;
        return;
    }
    m_Message = entry.message;
    m_Repeats = 1;
}

bool ErrorScreen::Shown() const {
    std::lock_guard lock(m_Mutex);
    return !m_Message.empty();
}

std::string ErrorScreen::Message() const {
    std::lock_guard lock(m_Mutex);
    return m_Message;
}

int ErrorScreen::Repeats() const {
    std::lock_guard lock(m_Mutex);
    return m_Repeats;
}

void ErrorScreen::Clear() {
    std::lock_guard lock(m_Mutex);
    m_Message.clear();
    m_Repeats = 0;
}

void ErrorScreen::Draw(int width, int height) const {
    std::string text;
    {
        // The lock covers only the copying of the text, so threads that log an error do not wait
        // for the drawing below.
        std::lock_guard lock(m_Mutex);
        if (m_Message.empty()) return;
        text = "script error";
        if (m_Repeats > 1) text += " (" + std::to_string(m_Repeats) + " times)";
        text += "\n\n" + m_Message;
    }
    const FontPtr font = Font::Default();
    const Shader* plain = Shader::Find(Shaders::kUiDefault);
    const Shader* glyphs = Shader::Find(Shaders::kUiText);
    // Both shaders are needed before anything is drawn, while a missing font still leaves the dark
    // red backdrop.
    if (!plain || !glyphs) return;
    std::replace(text.begin(), text.end(), '\t', ' ');
    const Mat4 projection = glm::ortho(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f);
    Gpu::BindTarget(Gpu::ScreenFramebuffer(width, height), width, height);
    Gpu::SetScissor(false);

    VertexBuffer quads;
    quads.AddRect(Vec2(0.0f), Vec2(float(width), float(height)), Rgba8{96, 0, 0, 224}, Vec4(0, 0, 1, 1));
    Gpu::UseShader(*plain, projection, WhiteTexture()->GpuTexture(), Color{});
    Gpu::DrawQuads(quads.Vertices().data(), quads.QuadCount());
    if (!font) return;

    quads.Clear();
    TextLayout layout;
    TextLayoutSettings settings;
    settings.font = font.get();
    // The text grows with the window within limits: a width of 720 gives size 20, 360 or less
    // gives 10, and 792 or more gives 22.
    settings.fontSize = std::clamp(width / 36, 10, 22);
    // Messages can contain angle brackets, which must show as written and not be taken for markup.
    settings.richText = false;
    settings.color = Color{1.0f, 0.95f, 0.85f, 1.0f};
    const float margin = float(settings.fontSize);
    layout.Layout(text, settings, Rect{Vec2(margin), Vec2(float(width), float(height)) - 2.0f * margin}, quads);
    Gpu::UseShader(*glyphs, projection, font->Atlas()->GpuTexture(), Color{});
    Gpu::DrawQuads(quads.Vertices().data(), quads.QuadCount());
}

}  // namespace Platform
