// Phosphor Terminal: the picture's brightness on a monochrome phosphor, with glow,
// scanlines and a slight flicker.

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float scanlineTerm(float y, float lines) { return 0.5 - 0.5 * cos(y * lines * 6.2831853); }

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float tint = u.params[0];
    float brightness = u.params[1];
    float scanline = u.params[2];
    float glow = u.params[3];
    float flicker = u.params[4];

    vec2 t = v.texCoord;
    float l = luma(texture(source, t).rgb);
    if (glow > 0.0) {
        vec2 o = 3.0 / max(u.resolution, vec2(1.0));
        l += glow * 0.25
            * (luma(texture(source, t + vec2(o.x, 0.0)).rgb) + luma(texture(source, t - vec2(o.x, 0.0)).rgb)
               + luma(texture(source, t + vec2(0.0, o.y)).rgb) + luma(texture(source, t - vec2(0.0, o.y)).rgb));
    }
    l *= brightness;

    vec3 phosphor = tint < 0.5 ? vec3(0.25, 1.0, 0.35) : tint < 1.5 ? vec3(1.0, 0.72, 0.25) : vec3(1.0);
    vec3 colour = phosphor * l;
    colour *= 1.0 - scanline * scanlineTerm(t.y, 240.0);
    colour *= 1.0 - flicker * 0.08 * (0.5 + 0.5 * sin(u.time * 50.0));
    return vec4(colour, 1.0);
}
