// Pixelate: every block of granularity x granularity output pixels shows the colour at
// its centre.

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float granularity = u.params[0];

    vec2 res = max(u.resolution, vec2(1.0));
    vec2 point = v.texCoord;
    if (granularity > 0.0) {
        vec2 d = granularity / res;
        point = d * (floor(v.texCoord / d) + 0.5);
    }
    return vec4(texture(source, point).rgb, 1.0);
}
