// Black & White TV: a contrasty grey picture with static, scanlines and a vignette.

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float hash(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float scanlineTerm(float y, float lines) { return 0.5 - 0.5 * cos(y * lines * 6.2831853); }

float vignetteFactor(vec2 p, float strength)
{
    vec2 d = (p - 0.5) * 2.0;
    return clamp(1.0 - strength * dot(d, d) * 0.5, 0.0, 1.0);
}

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float noise = u.params[0];
    float scanline = u.params[1];
    float contrast = u.params[2];
    float vignette = u.params[3];

    float l = luma(texture(source, v.texCoord).rgb);
    l = (l - 0.5) * contrast + 0.5;
    // Seeded by the output pixel and the time, so the grain changes every frame.
    l += (hash(v.texCoord * u.resolution + u.time * 60.0) - 0.5) * noise;
    l *= 1.0 - scanline * scanlineTerm(v.texCoord.y, 300.0);
    return vec4(vec3(clamp(l, 0.0, 1.0)) * vignetteFactor(v.texCoord, vignette), 1.0);
}
