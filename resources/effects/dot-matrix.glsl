// Dot Matrix: the picture as round LCD dots whose brightness follows the source.

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float dotSize = u.params[0];
    float tint = u.params[1];
    float contrast = u.params[2];

    float size = max(dotSize, 2.0);
    vec2 cells = max(u.resolution / size, vec2(1.0));
    vec2 index = floor(v.texCoord * cells);
    vec2 inCell = fract(v.texCoord * cells);
    vec2 centre = (index + 0.5) / cells;

    float l = clamp((luma(texture(source, centre).rgb) - 0.5) * contrast + 0.5, 0.0, 1.0);
    float dotMask = 1.0 - smoothstep(0.28, 0.46, distance(inCell, vec2(0.5)));
    vec3 colour = tint < 0.5 ? vec3(0.25, 1.0, 0.35) : tint < 1.5 ? vec3(1.0, 0.72, 0.25) : vec3(0.35, 0.6, 1.0);
    return vec4(colour * l * dotMask, 1.0);
}
