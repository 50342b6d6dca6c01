#include "display/render/ShaderSources.h"

namespace vidmira::shaders {

const char* const quadVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
uniform float clipYScale;
out vec2 vTexCoord;
void main()
{
    vTexCoord = texCoord;
    gl_Position = vec4(position.x, position.y * clipYScale, 0.0, 1.0);
}
)";

const char* const passthroughFragment = R"(#version 330 core
uniform sampler2D picture;
uniform int convertDisplayP3;
uniform mat3 p3ToSrgb;
in vec2 vTexCoord;
out vec4 fragColor;

vec3 toLinear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), vec3(greaterThan(c, vec3(0.04045))));
}

vec3 toEncoded(vec3 l)
{
    l = clamp(l, 0.0, 1.0);
    return mix(l * 12.92, 1.055 * pow(l, vec3(1.0 / 2.4)) - 0.055, vec3(greaterThan(l, vec3(0.0031308))));
}

void main()
{
    vec4 c = texture(picture, vec2(vTexCoord.x, 1.0 - vTexCoord.y));
    if (convertDisplayP3 != 0)
        c.rgb = toEncoded(p3ToSrgb * toLinear(c.rgb));
    fragColor = c;
}
)";

const char* const plainFragment = R"(#version 330 core
uniform sampler2D picture;
in vec2 vTexCoord;
out vec4 fragColor;
void main()
{
    fragColor = texture(picture, vec2(vTexCoord.x, 1.0 - vTexCoord.y));
}
)";

const char* const yuvToRgbFragment = R"(#version 330 core
uniform sampler2D lumaPlane;
uniform sampler2D chromaPlane;
in vec2 vTexCoord;
out vec4 fragColor;
void main()
{
    vec2 uv = vec2(vTexCoord.x, 1.0 - vTexCoord.y);
    float y = 1.164384 * (texture(lumaPlane, uv).r - 16.0 / 255.0);
    // Chroma is centred on code 128 of 255, not on half the range.
    vec2 c = texture(chromaPlane, uv).rg - vec2(128.0 / 255.0);
    vec3 rgb = vec3(y + 1.792741 * c.y, y - 0.213249 * c.x - 0.532909 * c.y, y + 2.112402 * c.x);
    fragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

const char* const sharpenFragment = R"(#version 330 core
uniform sampler2D picture;
uniform vec2 texelSize;
uniform float strength;
in vec2 vTexCoord;
out vec4 fragColor;
void main()
{
    vec2 uv = vec2(vTexCoord.x, 1.0 - vTexCoord.y);
    vec3 c = texture(picture, uv).rgb;
    vec3 around = texture(picture, uv + vec2(texelSize.x, 0.0)).rgb + texture(picture, uv - vec2(texelSize.x, 0.0)).rgb
        + texture(picture, uv + vec2(0.0, texelSize.y)).rgb + texture(picture, uv - vec2(0.0, texelSize.y)).rgb;
    vec3 detail = c - around * 0.25;
    fragColor = vec4(clamp(c + detail * (0.4 * strength), 0.0, 1.0), 1.0);
}
)";

const char* const upscaleFragment = R"(#version 330 core
uniform sampler2D picture;
in vec2 vTexCoord;
out vec4 fragColor;

float lanczos2(float x)
{
    x = abs(x);
    if (x < 1e-5)
        return 1.0;
    if (x >= 2.0)
        return 0.0;
    float px = 3.14159265 * x;
    return 2.0 * sin(px) * sin(px * 0.5) / (px * px);
}

void main()
{
    ivec2 size = textureSize(picture, 0);
    vec2 uv = vec2(vTexCoord.x, 1.0 - vTexCoord.y);
    vec2 position = uv * vec2(size) - 0.5;
    vec2 base = floor(position);
    vec2 f = position - base;
    ivec2 origin = ivec2(base);
    vec4 sum = vec4(0.0);
    float weightSum = 0.0;
    vec4 low = vec4(1.0);
    vec4 high = vec4(0.0);
    for (int j = -1; j <= 2; ++j) {
        float wy = lanczos2(float(j) - f.y);
        for (int i = -1; i <= 2; ++i) {
            float w = lanczos2(float(i) - f.x) * wy;
            vec4 c = texelFetch(picture, clamp(origin + ivec2(i, j), ivec2(0), size - 1), 0);
            sum += c * w;
            weightSum += w;
            if (i >= 0 && i <= 1 && j >= 0 && j <= 1) {
                low = min(low, c);
                high = max(high, c);
            }
        }
    }
    fragColor = vec4(clamp(sum / weightSum, low, high).rgb, 1.0);
}
)";

} // namespace vidmira::shaders
