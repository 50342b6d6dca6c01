// CRT: a round tube face with a phosphor mask, scanlines, glow and a vignette.

// The remainder with the sign of the dividend; GLSL's mod() is floor-based.
float fmod(float x, float y) { return x - y * trunc(x / y); }

float vignetteFactor(vec2 p, float strength)
{
    vec2 d = (p - 0.5) * 2.0;
    return clamp(1.0 - strength * dot(d, d) * 0.5, 0.0, 1.0);
}

float scanlineTerm(float y, float lines) { return 0.5 - 0.5 * cos(y * lines * 6.2831853); }

// One phosphor triad: the lit column at full strength, the other two at `low`.
vec3 triad(float column, float low)
{
    vec3 mask = vec3(low);
    if (column < 0.5)
        mask.r = 1.0;
    else if (column < 1.5)
        mask.g = 1.0;
    else
        mask.b = 1.0;
    return mask;
}

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float curvature = u.params[0];
    float scanlineIntensity = u.params[1];
    float scanlineCount = u.params[2];
    float maskType = u.params[3];
    float maskIntensity = u.params[4];
    float maskScale = u.params[5];
    float glow = u.params[6];
    float vignette = u.params[7];
    float brightness = u.params[8];
    float contrast = u.params[9];
    float gamma = u.params[10];
    float cornerRadius = u.params[11];

    vec2 c = v.texCoord - 0.5;
    vec2 w = v.texCoord + c * dot(c, c) * curvature;
    if (any(lessThan(w, vec2(0.0))) || any(greaterThan(w, vec2(1.0))))
        return vec4(0.0, 0.0, 0.0, 1.0);

    vec3 colour = texture(source, w).rgb;

    // Sampled before grading, so the halo follows the picture, not the mask.
    vec3 glowSource = vec3(0.0);
    if (glow > 0.0) {
        vec2 p = 1.0 / max(u.resolution, vec2(1.0));
        float r = 3.0;
        glowSource = (texture(source, w + vec2(r, 0.0) * p).rgb + texture(source, w + vec2(-r, 0.0) * p).rgb
                      + texture(source, w + vec2(0.0, r) * p).rgb + texture(source, w + vec2(0.0, -r) * p).rgb
                      + texture(source, w + vec2(r, r) * p).rgb + texture(source, w + vec2(-r, -r) * p).rgb
                      + texture(source, w + vec2(r, -r) * p).rgb + texture(source, w + vec2(-r, r) * p).rgb)
            / 8.0;
    }

    colour = pow(max(colour, vec3(0.0)), vec3(1.0 / max(gamma, 0.01)));
    colour = (colour - 0.5) * contrast + 0.5;
    colour *= brightness;

    // An absolute line count: the tube has as many lines at any window size.
    colour *= 1.0 - scanlineIntensity * scanlineTerm(w.y, max(scanlineCount, 1.0));

    if (maskType > 0.5 && maskIntensity > 0.0) {
        float m = max(maskScale, 1.0);
        float x = w.x * u.resolution.x / m;
        float y = w.y * u.resolution.y / m;
        float column = floor(fmod(x, 3.0));
        vec3 mask;
        if (maskType < 1.5) {
            mask = triad(column, 0.4);
        } else if (maskType < 2.5) {
            float shift = trunc(floor(fmod(y, 2.0)) * 1.5);
            mask = triad(floor(fmod(x + shift, 3.0)), 0.5);
        } else {
            float slot = fmod(floor(y / 3.0) + (column == 2.0 ? 1.0 : 0.0), 2.0) < 1.0 ? 1.0 : 0.65;
            mask = triad(column, 0.5) * slot;
        }
        colour *= mix(vec3(1.0), mask, maskIntensity);
    }

    colour *= vignetteFactor(w, vignette);
    // After mask and vignette, so bright parts halo over the mask.
    colour += glowSource * glow * 0.8;

    if (cornerRadius > 0.0) {
        vec2 q = abs(w - 0.5) * 2.0;
        vec2 k = max(q - (1.0 - cornerRadius), vec2(0.0)) / max(cornerRadius, 0.001);
        if (length(k) > 1.0)
            colour = vec3(0.0);
    }
    return vec4(colour, 1.0);
}
