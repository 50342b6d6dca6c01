// ShaderToy → GLSL porting template
//
// This example shows how a ShaderToy shader becomes a Vidmira effect. The host gives:
//   iChannel0    the picture: the `source` sampler that effectMain receives. The host binds
//                it with linear filtering and clamp-to-edge; use texelFetch for exact texels.
//   iResolution  u.resolution, the drawable's size in pixels (ShaderToy's iResolution.xy).
//   iTime        u.time, seconds since the effect was enabled.
//   u.params[N]  the package's parameters, in the order they are declared.
//
// To port a shader, paste the body of its mainImage() into the one below and fix what
// differs. ShaderToy writes GLSL too, so vec2, mix, fract, mod and texture() stay as they
// are; what changes:
//   - fragCoord starts at the bottom left in ShaderToy, while v.texCoord * u.resolution
//     here starts at the top left: write iResolution.y - fragCoord.y where a shader
//     depends on which way is up.
//   - texture(iChannel0, uv) reads the sampler passed in as iChannel0.
//   - Return the colour instead of assigning it to fragColor.
//   - Do not declare main(), #version or names beginning with vm_: the host adds those.
//
// Limits: a single pass only, with no Buffer A or B passes, cube maps, audio, keyboard
// or iMouse.

vec4 mainImage(vec2 fragCoord, vec2 iResolution, float iTime, sampler2D iChannel0, float intensity, float speed)
{
    vec2 uv = fragCoord / iResolution;
    vec4 col = texture(iChannel0, uv);
    float t = iTime * speed;
    float scan = 0.5 + 0.5 * sin(uv.y * iResolution.y * 0.5 + t * 6.2831853);
    float shimmer = 0.5 + 0.5 * sin(uv.x * 12.0 + t);
    col.rgb *= 1.0 - intensity * 0.5 * scan;
    col.rgb += intensity * 0.05 * shimmer;
    return col;
}

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    vec2 fragCoord = v.texCoord * u.resolution;
    // The alpha is the picture's, as ShaderToy's mainImage leaves it.
    return mainImage(fragCoord, u.resolution, u.time, source, u.params[0], u.params[1]);
}
