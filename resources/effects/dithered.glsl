// Dithered: each channel reduced to on or off against an ordered 8 x 8 Bayer pattern,
// held here as a table, so no dither texture is needed.

// The Bayer index matrix by rows (pixel y mod 8), each entry over 64.
const int bayer[64] = int[64](
     0, 32,  8, 40,  2, 34, 10, 42,
    48, 16, 56, 24, 50, 18, 58, 26,
    12, 44,  4, 36, 14, 46,  6, 38,
    60, 28, 52, 20, 62, 30, 54, 22,
     3, 35, 11, 43,  1, 33,  9, 41,
    51, 19, 59, 27, 49, 17, 57, 25,
    15, 47,  7, 39, 13, 45,  5, 37,
    63, 31, 55, 23, 61, 29, 53, 21);

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float gammaCorrect = u.params[0];

    ivec2 pixel = ivec2(v.texCoord * u.resolution);
    float threshold = float(bayer[(pixel.y % 8) * 8 + pixel.x % 8]) / 64.0;
    vec3 colour = texture(source, v.texCoord).rgb;
    // Dithering in a roughly linear space keeps mid-tones from looking too dark.
    if (gammaCorrect > 0.5)
        colour = pow(max(colour, vec3(0.0)), vec3(0.4545));
    // A channel equal to the threshold counts as lit.
    return vec4(step(vec3(threshold), colour), 1.0);
}
