// Chromatic Aberration: red and blue drift apart radially from the centre, as through a
// cheap lens.

float vignetteFactor(vec2 p, float strength)
{
    vec2 d = (p - 0.5) * 2.0;
    return clamp(1.0 - strength * dot(d, d) * 0.5, 0.0, 1.0);
}

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float amount = u.params[0];
    float vignette = u.params[1];

    vec2 offset = (v.texCoord - 0.5) * amount * 0.04;
    vec3 colour = vec3(texture(source, v.texCoord + offset).r, texture(source, v.texCoord).g,
                       texture(source, v.texCoord - offset).b);
    return vec4(colour * vignetteFactor(v.texCoord, vignette), 1.0);
}
