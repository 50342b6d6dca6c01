// Game Boy: big pixels in four shades of the handheld's green (or of grey).

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float pixelSize = u.params[0];
    float grayscale = u.params[1];

    float size = max(pixelSize, 1.0);
    vec2 grid = max(u.resolution / size, vec2(1.0));
    vec2 centre = (floor(v.texCoord * grid) + 0.5) / grid;
    int level = int(clamp(floor(luma(texture(source, centre).rgb) * 4.0), 0.0, 3.0));

    if (grayscale >= 0.5)
        return vec4(vec3(float(level) / 3.0), 1.0);
    const vec3 palette[4] = vec3[4](vec3(0.06, 0.22, 0.06), vec3(0.19, 0.38, 0.19), vec3(0.55, 0.67, 0.06),
                                    vec3(0.61, 0.74, 0.06));
    return vec4(palette[level], 1.0);
}
