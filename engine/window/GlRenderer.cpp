// Shaders, mesh upload and the draw loop of the renderer.
#include "engine/window/GlRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "engine/render/MeshRenderer.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace engine {
namespace {

// Draws a scene with OpenGL 3.3: an optional depth pass from the sun, then sky, meshes, effects
// and lens flare. The constructor links five programs and uploads the fixed primitives; capsules
// are uploaded on demand. Shadow calls come before BeginFrame, which stores camera and settings in
// frame_ for the sky, effects and flare, and fills the mesh program's uniforms. DrawMesh relies on
// that program staying bound, so DrawEffects and FinishFrame bind it again after using their own.
// Meshes are named by their index in meshes_, where a vao of 0 marks a free slot.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormal;
uniform mat4 uLightViewProj;
uniform float uNormalOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vLight;
void main() {
    vColor = aColor;
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormal * aNormal;
    // Looked up a little off the surface along its normal, so a surface does not shadow itself.
    vec3 n = length(vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 1.0, 0.0);
    vLight = uLightViewProj * vec4(world.xyz + n * uNormalOffset, 1.0);
    gl_Position = uViewProj * world;
}
)";

// Colour is tint times vertex colour times (ambient + sun), then water, then fog. The shadow map
// is read only for surfaces turned to the sun, as others get no sun anyway; points outside the map
// count as lit. Water effects need a tint alpha below 1 and a normal that points nearly straight
// up, so upright glass stays plain. The fog factor is the share of the surface colour that is
// left: with linear fog from 10 to 50, a point at distance 30 gets (50 - 30) / 40 = 0.5.
const char* kFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vLight;
uniform vec4 uColor;
uniform vec3 uLightDir;   // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform int uFogMode;     // 0 none, 1 linear, 2 exponential, 3 exponential squared
uniform vec3 uFogColor;
uniform vec3 uFogParams;  // start, end, density
uniform sampler2DShadow uShadowMap;
uniform int uShadows;     // 0 none, 1 one filtered sample, 2 four
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform float uDepthBias;
uniform int uWaterShine;
uniform float uTime;
out vec4 fragColor;
float SunShadow() {
    if (uShadows == 0) return 1.0;
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    p.z -= uDepthBias;
    float lit;
    if (uShadows == 1) {
        lit = texture(uShadowMap, p);
    } else {
        float t = uShadowTexel;
        lit = 0.25 * (texture(uShadowMap, p + vec3(-t, -t, 0.0)) + texture(uShadowMap, p + vec3(t, -t, 0.0)) +
                      texture(uShadowMap, p + vec3(-t, t, 0.0)) + texture(uShadowMap, p + vec3(t, t, 0.0)));
    }
    // Shadows fade out toward the edge of the mapped area instead of ending in a line.
    vec2 e = abs(p.xy * 2.0 - 1.0);
    float edge = smoothstep(0.85, 1.0, max(e.x, e.y));
    return mix(lit, 1.0, edge);
}
void main() {
    vec3 n = normalize(vNormal);
    vec3 toCamera = uCameraPos - vWorld;
    // Lit from the side the camera sees, whatever the winding (planes, bare geometry).
    if (dot(n, toCamera) < 0.0) n = -n;
    float lambert = max(dot(n, -uLightDir), 0.0);
    float shadow = lambert > 0.0 ? SunShadow() : 1.0;
    float sun = lambert * mix(1.0, shadow, uShadowStrength);
    vec3 c = uColor.rgb * vColor.rgb * (uAmbient + uLightColor * sun);
    float alpha = uColor.a * vColor.a;
    if (uWaterShine == 1 && uColor.a < 1.0 && n.y > 0.8) {
        // Small moving waves tilt the surface; it mirrors the sky at grazing angles and
        // glints where it turns the sun toward the eye.
        vec2 q = vWorld.xz;
        vec3 w = normalize(vec3(0.05 * sin(q.x * 1.7 + uTime * 1.3) + 0.03 * sin(q.y * 2.9 - uTime * 1.7),
                                1.0,
                                0.05 * cos(q.y * 1.9 + uTime * 0.9) + 0.03 * cos(q.x * 2.3 + uTime * 1.5)));
        vec3 v = normalize(toCamera);
        float fresnel = pow(1.0 - max(dot(w, v), 0.0), 4.0);
        c = mix(c, uFogColor * 1.05, fresnel * 0.75);
        vec3 h = normalize(-uLightDir + v);
        float glint = pow(max(dot(w, h), 0.0), 160.0) * 2.0 * shadow;
        c += uLightColor * glint;
        alpha = clamp(alpha + fresnel * 0.35 + glint, 0.0, 1.0);
    }
    float d = length(toCamera);
    float f = 1.0;
    if (uFogMode == 1) f = clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) f = exp(-uFogParams.z * d);
    else if (uFogMode == 3) f = exp(-(uFogParams.z * d) * (uFogParams.z * d));
    fragColor = vec4(mix(uFogColor, c, f), alpha);
}
)";

// Depth of the shadow casters as the sun sees them.
const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (uModel * vec4(aPosition, 1.0)); }
)";

// Nothing to output: the shadow framebuffer has no colour attachment, and depth is written without
// the shader's help.
const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

// Effects: unlit coloured triangles, soft-edged where the shape value asks for it (round
// particles, streaks), faded into the fog (added light fades to nothing instead).
const char* kEffectVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec3 aShape;
uniform mat4 uViewProj;
out vec4 vColor;
out vec3 vShape;
out vec3 vWorld;
void main() {
    vColor = aColor;
    vShape = aShape;
    vWorld = aPosition;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Additive colour is multiplied by its alpha here because it is blended with GL_ONE, GL_ONE, which
// ignores alpha. Fog dims added light toward black, since mixing in the fog colour would add that
// colour to the picture. Almost invisible fragments are discarded.
const char* kEffectFragment = R"(#version 330 core
in vec4 vColor;
in vec3 vShape;
in vec3 vWorld;
uniform vec3 uCameraPos;
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogParams;
uniform int uAdditive;
uniform vec3 uLit;        // how much light falls on what is not a light itself
out vec4 fragColor;
void main() {
    float a = vColor.a;
    if (vShape.z > 0.5) a *= smoothstep(1.0, 0.45, length(vShape.xy));
    if (a <= 0.003) discard;
    float d = length(uCameraPos - vWorld);
    float f = 1.0;
    if (uFogMode == 1) f = clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) f = exp(-uFogParams.z * d);
    else if (uFogMode == 3) f = exp(-(uFogParams.z * d) * (uFogParams.z * d));
    if (uAdditive == 1) fragColor = vec4(vColor.rgb * a * f, 1.0);
    else fragColor = vec4(mix(uFogColor, vColor.rgb * uLit, f), a);
}
)";

// The sky dome: a gradient from the horizon to the zenith with drifting clouds, tinted by
// the dome's colour (the daylight), stars where it is dark, the sun's disc and glow, and
// toward the horizon the fog colour, so the sky meets the fogged distance.
const char* kSkyVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
out vec3 vDir;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vDir = world.xyz - uCameraPos;
    gl_Position = uViewProj * world;
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec3 vDir;
uniform vec4 uSkyColor;
uniform vec2 uOffset;
uniform vec3 uSunDir;     // toward the sun
uniform vec3 uSunColor;
uniform vec3 uFogColor;
out vec4 fragColor;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float hash3(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}
float fbm(vec2 p) {
    float v = 0.0, a = 0.5;
    for (int i = 0; i < 5; ++i) { v += a * noise(p); p *= 2.03; a *= 0.5; }
    return v;
}
void main() {
    vec3 d = normalize(vDir);
    float h = d.y;
    vec3 zenith = vec3(0.20, 0.40, 0.80), horizon = vec3(0.68, 0.80, 0.94);
    vec3 sky = mix(horizon, zenith, pow(clamp(h, 0.0, 1.0), 0.55));
    vec2 uv = d.xz / max(h + 0.15, 0.05) * 0.7 + uOffset * 10.0;
    float c = smoothstep(0.48, 0.78, fbm(uv)) * clamp(h * 5.0, 0.0, 1.0);
    sky = mix(sky, vec3(0.97), c * 0.75);
    sky *= uSkyColor.rgb;
    float dark = 1.0 - clamp(uSkyColor.r, 0.0, 1.0);
    float star = step(0.9975, hash3(floor(d * 260.0))) * clamp(h * 4.0, 0.0, 1.0) * (1.0 - c);
    sky += vec3(0.9, 0.92, 1.0) * star * dark * dark;
    float sd = dot(d, uSunDir);
    float up = smoothstep(-0.08, 0.02, uSunDir.y);
    sky += uSunColor * up * (smoothstep(0.9991, 0.9996, sd) * 3.0 + pow(max(sd, 0.0), 48.0) * 0.35);
    sky = mix(uFogColor, sky, smoothstep(-0.03, 0.22, h));
    fragColor = vec4(sky, 1.0);
}
)";

// The sun's flare over the whole frame: a glow at the sun and ghosts along the line from
// the sun through the centre of the screen, added to what is drawn.
const char* kFlareVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Ghosts sit at multiples of the sun's position, so they lie on the line through the centre;
// negative factors put them on the far side. With the sun at (0.8, 0.4), the factor -0.35 gives
// (-0.28, -0.14). Stretching x by the aspect ratio keeps them round on a wide screen. Black adds
// nothing, so the picture stays as it is elsewhere.
const char* kFlareFragment = R"(#version 330 core
in vec2 vNdc;
uniform vec2 uSun;
uniform float uAspect;
uniform float uStrength;
uniform vec3 uColor;
out vec4 fragColor;
float ghost(vec2 at, float radius) {
    vec2 d = (vNdc - at) * vec2(uAspect, 1.0);
    return smoothstep(radius, radius * 0.6, length(d));
}
void main() {
    vec2 ds = (vNdc - uSun) * vec2(uAspect, 1.0);
    vec3 c = uColor * exp(-length(ds) * 5.0) * 0.6;
    c += vec3(0.9, 0.7, 0.4) * ghost(uSun * 0.55, 0.08) * 0.18;
    c += vec3(0.5, 0.8, 0.6) * ghost(uSun * 0.1, 0.05) * 0.2;
    c += vec3(0.6, 0.6, 1.0) * ghost(uSun * -0.35, 0.12) * 0.12;
    c += vec3(1.0, 0.6, 0.7) * ghost(uSun * -0.7, 0.06) * 0.18;
    c += vec3(0.7, 0.9, 1.0) * ghost(uSun * -1.1, 0.18) * 0.08;
    fragColor = vec4(c * uStrength, 1.0);
}
)";

// Returns a shader the caller has to delete. On failure the shader is deleted here and the
// compiler's message is thrown.
unsigned Compile(GLenum type, const char* source) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zero-filled, so it reads as an empty string if the driver writes nothing; a longer log
        // is cut to fit.
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(std::string("GlRenderer: shader does not compile: ") + log);
    }
    return s;
}

// Returns a linked program owned by the caller. Whatever fails, the shaders and the program made
// so far are deleted before the exception leaves.
unsigned Link(const char* vertex, const char* fragment) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = 0;
    // Without this the finished vertex shader would leak when the fragment shader fails to
    // compile.
    try {
        fs = Compile(GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The program keeps attached shaders alive, so deleting them now just marks them; they go away
    // together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw std::runtime_error(std::string("GlRenderer: shaders do not link: ") + log);
    }
    return program;
}

}  // namespace

// Needs a current OpenGL context. C++ does not run the destructor of an object whose constructor
// throws, so the failure branches here delete by hand what has been created.
GlRenderer::GlRenderer() {
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertex);
    GLuint fs = 0;
    try {
        fs = Compile(GL_FRAGMENT_SHADER, kFragment);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        glDeleteProgram(program_);
        throw std::runtime_error(std::string("GlRenderer: shaders do not link: ") + log);
    }
    // The location is -1 for a uniform the driver has optimised away, and glUniform calls ignore
    // -1, so no lookup needs a check.
    auto at = [this](const char* name) { return glGetUniformLocation(program_, name); };
    uModel_ = at("uModel");
    uViewProj_ = at("uViewProj");
    uNormal_ = at("uNormal");
    uColor_ = at("uColor");
    uLightDir_ = at("uLightDir");
    uLightColor_ = at("uLightColor");
    uAmbient_ = at("uAmbient");
    uCameraPos_ = at("uCameraPos");
    uFogMode_ = at("uFogMode");
    uFogColor_ = at("uFogColor");
    uFogParams_ = at("uFogParams");
    uLightViewProj_ = at("uLightViewProj");
    uNormalOffset_ = at("uNormalOffset");
    uShadowMap_ = at("uShadowMap");
    uShadows_ = at("uShadows");
    uShadowTexel_ = at("uShadowTexel");
    uShadowStrength_ = at("uShadowStrength");
    uDepthBias_ = at("uDepthBias");
    uWaterShine_ = at("uWaterShine");
    uTime_ = at("uTime");
    // Capsules are left out because their mesh depends on the proportions asked for;
    // PrimitiveMeshFor makes them when needed.
    for (int t = 0; t < 5; ++t) {
        const auto type = static_cast<PrimitiveType>(t);
        if (type != PrimitiveType::Capsule) primitives_[t] = Upload(PrimitiveMesh::Of(type));
    }
    // By now the primitives are on the GPU too, so a failed link has to release them as well as
    // the programs linked before it.
    try {
        skyProgram_ = Link(kSkyVertex, kSkyFragment);
        flareProgram_ = Link(kFlareVertex, kFlareFragment);
        shadowProgram_ = Link(kShadowVertex, kShadowFragment);
        effectProgram_ = Link(kEffectVertex, kEffectFragment);
    } catch (...) {
        for (MeshId id = 0; id < static_cast<MeshId>(meshes_.size()); ++id) Release(id);
        for (unsigned p : {skyProgram_, flareProgram_, shadowProgram_, effectProgram_})
            if (p) glDeleteProgram(p);
        glDeleteProgram(program_);
        throw;
    }
    uShadowModel_ = glGetUniformLocation(shadowProgram_, "uModel");
    uShadowViewProj_ = glGetUniformLocation(shadowProgram_, "uLightViewProj");
    auto fx = [this](const char* name) { return glGetUniformLocation(effectProgram_, name); };
    uFxViewProj_ = fx("uViewProj");
    uFxCamera_ = fx("uCameraPos");
    uFxFogMode_ = fx("uFogMode");
    uFxFogColor_ = fx("uFogColor");
    uFxFogParams_ = fx("uFogParams");
    uFxAdditive_ = fx("uAdditive");
    uFxLit_ = fx("uLit");
    // The vertex array remembers both the attribute layout and the buffer that was bound when each
    // pointer was set, so DrawEffects has only to bind it and refill the buffer.
    glGenVertexArrays(1, &fxVao_);
    glBindVertexArray(fxVao_);
    glGenBuffers(1, &fxVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, fxVbo_);
    // Ten floats per vertex: position at 0, colour at 3, shape at 7. The `put` helper in
    // DrawEffects must write them in this order.
    constexpr GLsizei kFxStride = 10 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kFxStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kFxStride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, kFxStride, reinterpret_cast<const void*>(7 * sizeof(float)));
    glBindVertexArray(0);
    // The shadow map always exists (1 texel until shadows are drawn), so the sampler never
    // meets a texture of the wrong kind.
    ResizeShadowMap(1);
    auto sky = [this](const char* name) { return glGetUniformLocation(skyProgram_, name); };
    uSkyModel_ = sky("uModel");
    uSkyViewProj_ = sky("uViewProj");
    uSkyCamera_ = sky("uCameraPos");
    uSkyColor_ = sky("uSkyColor");
    uSkyOffset_ = sky("uOffset");
    uSkySun_ = sky("uSunDir");
    uSkySunColor_ = sky("uSunColor");
    uSkyFog_ = sky("uFogColor");
    auto flare = [this](const char* name) { return glGetUniformLocation(flareProgram_, name); };
    uFlareSun_ = flare("uSun");
    uFlareAspect_ = flare("uAspect");
    uFlareStrength_ = flare("uStrength");
    uFlareColor_ = flare("uColor");
    // The core profile requires a bound vertex array even for the flare, whose vertex shader
    // builds its corners from gl_VertexID and reads no attributes.
    glGenVertexArrays(1, &emptyVao_);
}

// The context must still be current. Primitives and capsules need no separate step, since they
// live in meshes_ like any uploaded mesh.
GlRenderer::~GlRenderer() {
    for (MeshId id = 0; id < static_cast<MeshId>(meshes_.size()); ++id) Release(id);
    if (program_) glDeleteProgram(program_);
    if (skyProgram_) glDeleteProgram(skyProgram_);
    if (flareProgram_) glDeleteProgram(flareProgram_);
    if (shadowProgram_) glDeleteProgram(shadowProgram_);
    if (effectProgram_) glDeleteProgram(effectProgram_);
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
    if (fxVbo_) glDeleteBuffers(1, &fxVbo_);
    if (fxVao_) glDeleteVertexArrays(1, &fxVao_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
}

// Makes the map square with the given side, or returns at once if it already has that size. The
// texture and framebuffer names are kept and just the storage is replaced. Leaves the default
// framebuffer bound and texture unit 0 active.
void GlRenderer::ResizeShadowMap(int size) {
    if (size == shadowSize_ && shadowTex_) return;
    if (!shadowTex_) glGenTextures(1, &shadowTex_);
    // Unit 1 belongs to the shadow map, matching the sampler value set in BeginFrame; unit 0 is
    // made active again below.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // sampler2DShadow needs comparison mode. A lookup then yields 1 where the tested depth is at
    // most the stored one, and linear filtering softens the step between neighbouring texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
    if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    // There is no colour attachment; without these two calls desktop OpenGL 3.3 would report the
    // framebuffer as incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    // Remembered rather than thrown: BeginShadows returns false for an incomplete framebuffer, and
    // the frame is drawn without shadows.
    shadowComplete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadowSize_ = size;
}

// Opens the depth pass and returns true if casters should now be drawn, to be followed by
// EndShadows. On false the pass stays closed, the shadow draw calls do nothing and BeginFrame
// turns shadows off. It also starts the frame's statistics, before any of the early exits.
bool GlRenderer::BeginShadows(const Camera& camera, const RenderSettings& s) {
    stats_ = {};
    shadowsPending_ = false;
    inShadowPass_ = false;
    // The way the light travels: straight down is y = -1. The limit of -0.05 below therefore
    // rejects a sun less than about 3 degrees above the horizon, whose shadows would be extremely
    // long.
    const Vector3 dir = (s.lightRotation * Vector3::forward()).normalized();
    // No sun above the horizon (night) or no light: nothing to shadow.
    if (!s.shadows || dir.y > -0.05f || s.lightIntensity < 0.05f || s.shadowDistance <= 0) return false;
    ResizeShadowMap(std::clamp(s.shadowMapSize, 64, 4096));
    if (!shadowComplete_) return false;
    // Half the side of the mapped square.
    const float r = s.shadowDistance * 0.5f;
    constexpr float kBehind = 80;  // room for casters between the sun and the mapped area (hills)
    // Pushed ahead so that little of the map is spent behind the camera: a shadow distance of 100
    // gives r = 50 and a centre 40 in front.
    Vector3 centre = camera.position + camera.forward() * (r * 0.8f);
    Camera sun;
    // A look rotation needs an up vector that is not parallel to its direction, so a nearly
    // vertical sun takes forward instead.
    sun.rotation = Quaternion::LookRotation(dir, std::abs(dir.y) > 0.99f ? Vector3::forward() : Vector3::up());
    // The mapped square moves in whole texels, so shadow edges stand still while the camera moves.
    const Vector3 right = sun.rotation * Vector3::right(), up = sun.rotation * Vector3::up();
    // World size of one texel: with r = 50 and 2048 texels it is 100 / 2048, about 0.049.
    const float texel = 2 * r / static_cast<float>(shadowSize_);
    // Snapping is done along the light's own right and up axes, because those are the directions
    // in which the texels run.
    const float cx = std::round(Vector3::Dot(centre, right) / texel) * texel;
    const float cy = std::round(Vector3::Dot(centre, up) / texel) * texel;
    // Puts the centre together again from its three parts; the part along the light is not
    // rounded, as it does not move the texel grid.
    centre = right * cx + up * cy + dir * Vector3::Dot(centre, dir);
    // The near plane lies r + 80 before the centre and the far plane equally far behind it: for r
    // = 50 that is 130 each way, a range of 260.
    sun.position = centre - dir * (r + kBehind);
    const float depthRange = 2 * r + 2 * kBehind;
    lightViewProj_ = Matrix4x4::Ortho(-r, r, -r, r, 0.0f, depthRange) * sun.worldToCameraMatrix();
    // Texel size and depth range are kept because BeginFrame states its biases in them.
    shadowTexelWorld_ = texel;
    shadowDepthRange_ = depthRange;
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    // A clear obeys the depth mask, so it depends on every pass that turns depth writes off
    // turning them on again.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Pushes the stored depth away from the sun, more on slanted faces, so that casters do not
    // shadow themselves. EndShadows switches it off, or the normal passes would be shifted too.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.5f, 8.0f);
    glUseProgram(shadowProgram_);
    glUniformMatrix4fv(uShadowViewProj_, 1, GL_FALSE, lightViewProj_.data());
    inShadowPass_ = true;
    return true;
}

// Does nothing outside an open shadow pass, for an id out of range or for a released mesh, so
// callers need not check first.
void GlRenderer::DrawShadowMesh(MeshId id, const Matrix4x4& toWorld) {
    if (!inShadowPass_ || id < 0 || id >= static_cast<MeshId>(meshes_.size())) return;
    const GpuMesh& g = meshes_[static_cast<std::size_t>(id)];
    if (g.vao == 0) return;
    glUniformMatrix4fv(uShadowModel_, 1, GL_FALSE, toWorld.data());
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats_.shadowDraws;
}

void GlRenderer::DrawSceneShadows(const Scene& scene) {
    if (!inShadowPass_) return;
    for (const auto& root : scene.roots()) {
        if (!root->activeSelf()) continue;
        // Just fully opaque looks cast a shadow; a see-through one such as water lets the sun
        // pass.
        for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>())
            if (r->visible() && r->castShadows() && r->color().a >= 1.0f)
                DrawShadowMesh(PrimitiveMeshFor(r->primitive(), r->size()), r->shapeToWorld());
        // Skinned bodies decide per part: a part is drawn if it casts shadows and PartToWorld has
        // a matrix for it.
        for (SkinnedMeshRenderer* s : root->GetComponentsInChildren<SkinnedMeshRenderer>()) {
            if (!s->visible()) continue;
            const auto& parts = s->parts();
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (parts[i].castShadows)
                    if (auto m = s->PartToWorld(i)) DrawShadowMesh(PrimitiveMeshFor(parts[i].primitive, parts[i].size), *m);
        }
    }
}

// Has no effect unless a pass is open, so it may follow a BeginShadows that returned false. The
// viewport keeps the map's size until BeginFrame sets it.
void GlRenderer::EndShadows() {
    if (!inShadowPass_) return;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    inShadowPass_ = false;
    // Tells the next BeginFrame that the map belongs to this frame and that the statistics have
    // already been started.
    shadowsPending_ = true;
}

// Copies the mesh into GPU buffers and returns its slot, so the MeshData is not needed afterwards.
// Both size checks come before the first OpenGL object is made; a rejected mesh leaves nothing to
// delete. The vertex array binding is 0 on return.
GlRenderer::MeshId GlRenderer::Upload(const MeshData& mesh) {
    if (mesh.normals.size() != mesh.positions.size())
        throw std::invalid_argument("GlRenderer::Upload: one normal per position needed");
    if (!mesh.colors.empty() && mesh.colors.size() != mesh.positions.size())
        throw std::invalid_argument("GlRenderer::Upload: no colours or one per position needed");
    // Position, normal and colour (white when the mesh has none) per vertex.
    constexpr int kStride = 10;
    // One array holds ten floats per vertex, so vertex 2 starts at float 20, with its normal at 23
    // and its colour at 26.
    std::vector<float> interleaved;
    interleaved.reserve(mesh.positions.size() * kStride);
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vector3& p = mesh.positions[i];
        const Vector3& n = mesh.normals[i];
        const Color c = mesh.colors.empty() ? Color::white() : mesh.colors[i];
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z, c.r, c.g, c.b, c.a});
    }
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                 interleaved.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ebo);
    // The index buffer binding is stored in the vertex array, so it has to be made while g.vao is
    // bound; a draw then needs nothing but the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)), mesh.indices.data(),
                 GL_STATIC_DRAW);
    // Locations 0, 1 and 2 match the layout in kVertex. The shadow and sky shaders use the same
    // vertex arrays but read location 0 alone.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kStride * sizeof(float),
                          reinterpret_cast<const void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    g.indexCount = static_cast<int>(mesh.indices.size());
    // Released slots are filled first and slots are never erased, so live ids keep their meaning.
    // An old id may come to name another mesh after its release.
    for (MeshId id = 0; id < static_cast<MeshId>(meshes_.size()); ++id)
        if (meshes_[static_cast<std::size_t>(id)].vao == 0) {
            meshes_[static_cast<std::size_t>(id)] = g;
            return id;
        }
    meshes_.push_back(g);
    return static_cast<MeshId>(meshes_.size() - 1);
}

// Unknown ids and slots already released are ignored, so a second call is harmless until the slot
// is reused. Ids from PrimitiveMeshFor must not be passed in from outside: primitives_ and
// capsules_ would go on handing them out.
void GlRenderer::Release(MeshId id) {
    if (id < 0 || id >= static_cast<MeshId>(meshes_.size())) return;
    GpuMesh& g = meshes_[static_cast<std::size_t>(id)];
    if (g.vao == 0) return;
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ebo);
    glDeleteVertexArrays(1, &g.vao);
    // Resetting the entry sets vao to 0, which frees the slot for Upload and makes the draw
    // methods skip it.
    g = GpuMesh{};
}

// Starts the visible picture: clears the window, draws the sky and loads the uniforms that stay
// the same for the whole frame. Call it after the shadow pass and before any mesh, effect or
// flare.
void GlRenderer::BeginFrame(const Camera& camera, const RenderSettings& s, int width, int height) {
    // Closes a pass the caller left open; otherwise the picture would go on with the shadow pass's
    // polygon offset.
    if (inShadowPass_) EndShadows();
    // Shadows need a map drawn for this very frame; one left from an earlier frame is not used, as
    // the flag is cleared below.
    const bool shadows = shadowsPending_ && s.shadows;
    // After a shadow pass the statistics already hold its draws, so they are reset here only when
    // there was none.
    if (!shadowsPending_) stats_ = {};
    shadowsPending_ = false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A minimised window can report a height of 0, which would make the aspect ratio a division by
    // zero.
    width = std::max(width, 1);
    height = std::max(height, 1);
    glViewport(0, 0, width, height);
    glClearColor(s.background.r, s.background.g, s.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Matrix4x4 viewProj = camera.projectionMatrix(aspect) * camera.worldToCameraMatrix();
    // Has to be set before DrawSky, which takes its camera, settings and matrix from here.
    frame_ = Frame{camera, s, viewProj, aspect};
    if (s.sky) DrawSky();
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, viewProj.data());
    const Vector3 dir = (s.lightRotation * Vector3::forward()).normalized();
    glUniform3f(uLightDir_, dir.x, dir.y, dir.z);
    glUniform3f(uLightColor_, s.lightColor.r * s.lightIntensity, s.lightColor.g * s.lightIntensity,
                s.lightColor.b * s.lightIntensity);
    glUniform3f(uAmbient_, s.ambientLight.r, s.ambientLight.g, s.ambientLight.b);
    glUniform3f(uCameraPos_, camera.position.x, camera.position.y, camera.position.z);
    // The numbers are those the shaders test in uFogMode: 0 none, 1 linear, 2 exponential, 3
    // exponential squared.
    int mode = 0;
    if (s.fog) mode = s.fogMode == FogMode::Linear ? 1 : s.fogMode == FogMode::Exponential ? 2 : 3;
    glUniform1i(uFogMode_, mode);
    glUniform3f(uFogColor_, s.fogColor.r, s.fogColor.g, s.fogColor.b);
    glUniform3f(uFogParams_, s.fogStartDistance, s.fogEndDistance, s.fogDensity);
    // Bound even when shadows are off, since the program still contains the shadow sampler and
    // needs a depth-comparison texture behind it.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(uShadowMap_, 1);
    glUniform1i(uShadows_, shadows ? (s.softShadows ? 2 : 1) : 0);
    glUniformMatrix4fv(uLightViewProj_, 1, GL_FALSE, lightViewProj_.data());
    // The sun's biases are in texels of the map: a depth bias toward the sun and an offset
    // of the looked-up point along the surface normal.
    const float texel = shadows ? shadowTexelWorld_ : 0.0f;
    // For a texel of 0.05 and the smallest bias of 0.5 the point moves 0.5 x 0.05 x 3 = 0.075
    // units off the surface. Coarser maps need more, hence the texel factor.
    glUniform1f(uNormalOffset_, shadows ? std::max(0.5f, s.shadowNormalBias) * texel * 3.0f : 0.0f);
    // At least 0.06 world units. Orthographic depth is linear, so dividing by the range turns
    // units into map depth: 0.06 over a range of 260 is about 0.00023.
    glUniform1f(uDepthBias_, shadows ? std::max(0.06f, s.shadowBias * texel * 3.0f) / shadowDepthRange_ : 0.0f);
    // In texture coordinates: the four soft samples lie 0.75 of a texel from the middle in each
    // direction, 1.5 texels apart.
    glUniform1f(uShadowTexel_, shadows ? 0.75f / static_cast<float>(shadowSize_) : 0.0f);
    glUniform1f(uShadowStrength_, std::clamp(s.shadowStrength, 0.0f, 1.0f));
    glUniform1i(uWaterShine_, s.waterShine ? 1 : 0);
    glUniform1f(uTime_, s.time);
}

// Runs inside BeginFrame before the mesh program is bound, and puts the depth state back for the
// meshes that follow.
void GlRenderer::DrawSky() {
    const RenderSettings& s = frame_.settings;
    const GpuMesh& g = meshes_[static_cast<std::size_t>(primitives_[static_cast<int>(PrimitiveType::Sphere)])];
    // Drawn at the dome's node (which follows the camera); a camera that left the dome
    // still sees a sky around itself.
    const float r = std::min(s.skyRadius, frame_.camera.farClipPlane * 0.9f);
    // The dome's own centre is used while the camera is within half the radius of it: for r = 400,
    // up to 200 away.
    const Vector3 c = (s.skyCenter - frame_.camera.position).magnitude() < 0.5f * r ? s.skyCenter
                                                                                     : frame_.camera.position;
    const Matrix4x4 model = Matrix4x4::Translate(c) * Matrix4x4::Scale(Vector3{2 * r, 2 * r, 2 * r});
    const Vector3 toSun = -(s.lightRotation * Vector3::forward()).normalized();
    glUseProgram(skyProgram_);
    // The sky neither tests nor writes depth, so whatever is drawn later covers it, even something
    // farther away than the dome.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUniformMatrix4fv(uSkyModel_, 1, GL_FALSE, model.data());
    glUniformMatrix4fv(uSkyViewProj_, 1, GL_FALSE, frame_.viewProj.data());
    glUniform3f(uSkyCamera_, frame_.camera.position.x, frame_.camera.position.y, frame_.camera.position.z);
    glUniform4f(uSkyColor_, s.skyColor.r, s.skyColor.g, s.skyColor.b, s.skyColor.a);
    glUniform2f(uSkyOffset_, s.skyOffsetX, s.skyOffsetY);
    glUniform3f(uSkySun_, toSun.x, toSun.y, toSun.z);
    glUniform3f(uSkySunColor_, s.lightColor.r * s.lightIntensity, s.lightColor.g * s.lightIntensity,
                s.lightColor.b * s.lightIntensity);
    // The horizon fades into the colour distant objects take on: the fog's, or the cleared
    // background when there is no fog.
    const Color& horizon = s.fog ? s.fogColor : s.background;
    glUniform3f(uSkyFog_, horizon.r, horizon.g, horizon.b);
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    ++stats_.draws;
    stats_.triangles += g.indexCount / 3;
}

// Adds the lens flare, or returns early if it would not be seen. It blends over the finished
// picture, so it belongs after meshes and effects.
void GlRenderer::FinishFrame() {
    const RenderSettings& s = frame_.settings;
    if (!s.lensFlare || s.lightIntensity <= 0.01f) return;
    const Vector3 toSun = -(s.lightRotation * Vector3::forward()).normalized();
    const Camera& cam = frame_.camera;
    if (Vector3::Dot(toSun, cam.forward()) <= 0.05f) return;  // the sun is behind the camera
    // The sun is a direction, not a place, so a point halfway to the far plane in that direction
    // is projected instead.
    const Vector3 ndc = cam.WorldToViewport(cam.position + toSun * (cam.farClipPlane * 0.5f), frame_.aspect);
    // The larger offset of the two axes; 1 is the border of the screen, so a sun slightly outside
    // still gives some flare.
    const float edge = std::max(std::abs(ndc.x), std::abs(ndc.y));
    if (edge > 1.3f) return;
    // Full strength up to edge = 0.8, half at 1.05 and none at 1.3, so the flare does not pop when
    // the sun leaves the screen.
    const float strength = s.lensFlareBrightness * std::min(s.lightIntensity, 1.0f) *
                           std::clamp((1.3f - edge) / 0.5f, 0.0f, 1.0f);
    glUseProgram(flareProgram_);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glUniform2f(uFlareSun_, ndc.x, ndc.y);
    glUniform1f(uFlareAspect_, frame_.aspect);
    glUniform1f(uFlareStrength_, strength);
    glUniform3f(uFlareColor_, s.lightColor.r, s.lightColor.g, s.lightColor.b);
    // Three vertices without a buffer: the shader places them at (-1, -1), (3, -1) and (-1, 3),
    // one triangle that covers the whole screen.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(program_);
    ++stats_.draws;
}

// Draws one mesh with the mesh program, which BeginFrame must have bound and filled. Ids out of
// range and released meshes are skipped and not counted.
void GlRenderer::DrawMesh(MeshId id, const Matrix4x4& toWorld, const Color& color) {
    if (id < 0 || id >= static_cast<MeshId>(meshes_.size())) return;
    const GpuMesh& g = meshes_[static_cast<std::size_t>(id)];
    if (g.vao == 0) return;
    // Normals turn by the cofactor matrix of the model's 3 x 3 part: the inverse transpose up to
    // a factor, which the shader's normalisation removes, and still defined for a flattened
    // shape (a plane of no thickness), whose inverse does not exist.
    const auto a = [&](int r, int c) { return toWorld(r, c); };
    // Scaling by (2, 1, 1) gives the diagonal (1, 2, 2), the direction of the true inverse (0.5,
    // 1, 1). A plane flattened by (1, 0, 1) gives (0, 1, 0), so its upward normal survives.
    const float cof[3][3] = {
        {a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2),
         a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)},
        {a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2), a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0),
         a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)},
        {a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2),
         a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)}};
    // OpenGL reads the nine values column by column, so the row-first array is listed down its
    // columns.
    const float normal[9] = {cof[0][0], cof[1][0], cof[2][0], cof[0][1], cof[1][1],
                             cof[2][1], cof[0][2], cof[1][2], cof[2][2]};
    glUniformMatrix4fv(uModel_, 1, GL_FALSE, toWorld.data());
    glUniformMatrix3fv(uNormal_, 1, GL_FALSE, normal);
    glUniform4f(uColor_, color.r, color.g, color.b, color.a);
    glBindVertexArray(g.vao);
    // See-through colours blend over what is already drawn without hiding what comes later.
    const bool seeThrough = color.a < 1.0f;
    if (seeThrough) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // With depth writes off a see-through surface hides nothing drawn after it, so solid
        // meshes have to come first, or they would be painted over the water in front of them.
        glDepthMask(GL_FALSE);
    }
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    // Both states go back to what solid meshes and the next depth clear expect.
    if (seeThrough) {
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    ++stats_.draws;
    stats_.triangles += g.indexCount / 3;
}

// Finds the mesh for a primitive. Other shapes share one mesh for every size, while a capsule's
// caps depend on its proportions and get a cached mesh per cap height. It may call Upload, which
// can grow meshes_, so no reference into meshes_ may be held across the call.
GlRenderer::MeshId GlRenderer::PrimitiveMeshFor(PrimitiveType type, const Vector3& size) {
    if (type != PrimitiveType::Capsule) return primitives_[static_cast<int>(type)];
    const float cap = PrimitiveMesh::CapHeightFor(size);
    // Cap heights are rounded to 1/64 so near-equal capsules share a mesh: 0.25 and 0.255 both
    // give key 16, and the first one asked for supplies the shape.
    const int key = static_cast<int>(std::lround(cap * 64));
    auto it = capsules_.find(key);
    if (it == capsules_.end()) it = capsules_.emplace(key, Upload(PrimitiveMesh::Capsule(cap))).first;
    return it->second;
}

void GlRenderer::DrawPrimitive(PrimitiveType type, const Vector3& size, const Matrix4x4& toWorld,
                               const Color& color) {
    DrawMesh(PrimitiveMeshFor(type, size), toWorld, color);
}

// Draws what is visible under the active roots. See-through looks are gathered over all roots and
// drawn at the end, because one root's water may lie in front of another root's solid objects.
void GlRenderer::DrawScene(const Scene& scene) {
    // Solid looks first, then the see-through ones (water) over them.
    std::vector<const MeshRenderer*> seeThrough;
    for (const auto& root : scene.roots()) {
        if (!root->activeSelf()) continue;
        for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>()) {
            if (!r->visible()) continue;
            if (r->color().a < 1.0f)
                seeThrough.push_back(r);
            else
                DrawPrimitive(r->primitive(), r->size(), r->shapeToWorld(), r->color());
        }
        // Skinned bodies are opaque: each part in the colour of its texel of the main image.
        for (SkinnedMeshRenderer* s : root->GetComponentsInChildren<SkinnedMeshRenderer>()) {
            // A part for which PartToWorld has no matrix is left out; the rest of the body is
            // still drawn.
            if (!s->visible()) continue;
            const auto& parts = s->parts();
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (auto m = s->PartToWorld(i)) DrawPrimitive(parts[i].primitive, parts[i].size, *m, s->PartColor(i));
        }
    }
    // See-through looks are blended in the order they were met in the scene.
    for (const MeshRenderer* r : seeThrough) DrawPrimitive(r->primitive(), r->size(), r->shapeToWorld(), r->color());
}

// Expands effects into plain triangles in world space and draws them in at most two batches,
// blended then additive. Camera, fog and light come from frame_, so BeginFrame must have run.
// Afterwards the mesh program is bound again and depth writes are on.
void GlRenderer::DrawEffects(const EffectDrawList& list) {
    if (list.Empty()) return;
    // Position, colour and shape (u, v, soft) per vertex.
    std::vector<float>& v = fxScratch_;
    const Camera& cam = frame_.camera;
    // The camera's own axes in world space; squares built from them always face the screen.
    const Vector3 right = cam.rotation * Vector3::right(), up = cam.rotation * Vector3::up();
    auto put = [&v](const Vector3& p, const Color& c, float u, float w, float soft) {
        v.insert(v.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a, u, w, soft});
    };
    auto triangles = [&](const std::vector<EffectVertex>& tris) {
        for (const EffectVertex& e : tris) put(e.position, e.color, e.u, e.v, e.soft ? 1.0f : 0.0f);
    };
    auto billboards = [&](const std::vector<Billboard>& parts) {
        for (const Billboard& b : parts) {
            // A particle with practically no streak is drawn as a round spot further down.
            if (b.streak.sqrMagnitude() > 1e-8f) {
                // A streak from the head back along its motion, soft across its width.
                const Vector3 tail = b.position - b.streak;
                // Perpendicular to both the streak and the line of sight, so the ribbon turns its
                // full width to the viewer.
                Vector3 side = Vector3::Cross(b.streak, cam.position - b.position);
                // A streak that points at the camera gives a cross product near zero, which cannot
                // be normalised; the camera's right axis then serves as the width.
                side = side.sqrMagnitude() > 1e-10f ? side.normalized() * b.radius : right * b.radius;
                // Zero alpha at the tail makes the streak fade along its length, while u from -1
                // to 1 with the second shape value at 0 keeps the softness to its width.
                Color faded = b.color;
                faded.a = 0;
                put(b.position + side, b.color, 1, 0, 1);
                put(b.position - side, b.color, -1, 0, 1);
                put(tail - side, faded, -1, 0, 1);
                put(b.position + side, b.color, 1, 0, 1);
                put(tail - side, faded, -1, 0, 1);
                put(tail + side, faded, 1, 0, 1);
                continue;
            }
            // The corners carry shape values of -1 and 1, so distance 1 is the circle inside the
            // square and the shader can round it off.
            const Vector3 x = right * b.radius, y = up * b.radius;
            put(b.position - x - y, b.color, -1, -1, 1);
            put(b.position + x - y, b.color, 1, -1, 1);
            put(b.position + x + y, b.color, 1, 1, 1);
            put(b.position - x - y, b.color, -1, -1, 1);
            put(b.position + x + y, b.color, 1, 1, 1);
            put(b.position - x + y, b.color, -1, 1, 1);
        }
    };
    const RenderSettings& s = frame_.settings;
    glUseProgram(effectProgram_);
    glUniformMatrix4fv(uFxViewProj_, 1, GL_FALSE, frame_.viewProj.data());
    glUniform3f(uFxCamera_, cam.position.x, cam.position.y, cam.position.z);
    int mode = 0;
    if (s.fog) mode = s.fogMode == FogMode::Linear ? 1 : s.fogMode == FogMode::Exponential ? 2 : 3;
    glUniform1i(uFxFogMode_, mode);
    glUniform3f(uFxFogColor_, s.fogColor.r, s.fogColor.g, s.fogColor.b);
    glUniform3f(uFxFogParams_, s.fogStartDistance, s.fogEndDistance, s.fogDensity);
    // Foam, ripples, blood and dust are lit like the world round them (dim at night);
    // sparks are light themselves.
    const auto lit = [&](float ambient, float sun) {
        // Ambient 0.2 with full sunlight at intensity 1 gives 0.95; the clamp keeps strong light
        // from pushing effects past their own colour.
        return std::clamp(ambient + sun * s.lightIntensity * 0.75f, 0.0f, 1.0f);
    };
    glUniform3f(uFxLit_, lit(s.ambientLight.r, s.lightColor.r), lit(s.ambientLight.g, s.lightColor.g),
                lit(s.ambientLight.b, s.lightColor.b));
    glEnable(GL_DEPTH_TEST);
    // Solid objects still hide effects, as the depth test stays on, but effects do not cut holes
    // into one another.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBindVertexArray(fxVao_);
    glBindBuffer(GL_ARRAY_BUFFER, fxVbo_);
    // Draws what has been gathered with one blend mode and empties the array for the next batch;
    // an empty batch costs no draw call.
    auto flush = [&](bool additive) {
        if (v.empty()) return;
        glUniform1i(uFxAdditive_, additive ? 1 : 0);
        if (additive) glBlendFunc(GL_ONE, GL_ONE);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Replaces the whole storage each time, so the driver can hand out fresh memory while an
        // earlier batch is still being drawn.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        // Ten floats per vertex: one round particle is 60 floats, which makes 6 vertices and 2
        // triangles.
        const auto vertices = static_cast<GLsizei>(v.size() / 10);
        glDrawArrays(GL_TRIANGLES, 0, vertices);
        ++stats_.draws;
        stats_.triangles += vertices / 3;
        v.clear();
    };
    // The array is a member, so its memory is reused from call to call; clearing it drops anything
    // left behind.
    v.clear();
    triangles(list.blended);
    billboards(list.particles);
    flush(false);
    // Glowing effects come second, so their light is added on top of the foam and dust instead of
    // being covered by them.
    triangles(list.additive);
    billboards(list.glowingParticles);
    flush(true);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Meshes may still be drawn after the effects, and DrawMesh does not bind its program itself.
    glUseProgram(program_);
}

}  // namespace engine
