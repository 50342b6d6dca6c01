// Old TV: a worn set's picture that rolls, jitters, shows travelling stripes and grain,
// with a breathing vignette. The noise is procedural, so no texture is needed.

// The remainder with the sign of the dividend; GLSL's mod() is floor-based.
float fmod(float x, float y) { return x - y * trunc(x / y); }

float hash(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float grain(vec2 q, float t)
{
    float h = hash(vec2(1.0, 2.0 * cos(t)) * t * 8.0 + q);
    return h * h;
}

// 1 while a slow oscillation stays above c: when a glitch fires.
float glitchOn(float a, float b, float c, float s) { return sin(s + a * cos(s * b)) >= c ? 1.0 : 0.0; }

float ramp(float y, float start, float end) { return start <= y && y < end ? 1.0 - (y - start) / (end - start) : 0.0; }

float stripes(vec2 q, float t)
{
    return ramp(fmod(q.y * 4.0 + t / 2.0 + sin(t + sin(t * 0.63)), 1.0), 0.5, 0.6)
        * grain(q * vec2(0.5, 1.0) + vec2(1.0, 3.0), t);
}

vec2 tubeWarp(vec2 q)
{
    vec2 c = q - 0.5;
    c = c * 1.2 * (1.0 / 1.2 + 2.0 * c.x * c.x * c.y * c.y);
    return c + 0.5;
}

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float amount = u.params[0];
    float noise = u.params[1];
    float speed = u.params[2];
    float frequency = u.params[3];

    // t drives the fast wobble inside a glitch; g how often glitches fire, so speed 0
    // freezes the wobble while glitches still come and go.
    float t = u.time * speed;
    float g = u.time * frequency;
    vec2 uv = tubeWarp(v.texCoord);

    float m = fmod(t / 4.0, 1.0);
    float band = 1.0 / (1.0 + 20.0 * (uv.y - m) * (uv.y - m));
    float x = uv.x + sin(uv.y * 10.0 + t) / 50.0 * glitchOn(4.0, 4.0, 0.3, g) * (1.0 + cos(t * 80.0)) * band;
    float shift = 0.4 * glitchOn(2.0, 3.0, 0.9, g) * (sin(t) * sin(20.0 * t) + 0.5 + 0.1 * sin(200.0 * t) * cos(t));
    float y = fmod(uv.y + shift, 1.0);
    vec3 colour = texture(source, vec2(x, y)).rgb;

    float va = 3.0 + 0.3 * sin(t + 5.0 * cos(5.0 * t));
    float vignette = (1.0 - va * (uv.y - 0.5) * (uv.y - 0.5)) * (1.0 - va * (uv.x - 0.5) * (uv.x - 0.5));

    colour += stripes(uv, t) * amount + grain(uv * 2.0, t) / 2.0 * noise;
    colour *= vignette * (12.0 + fmod(uv.y * 30.0 + t, 1.0)) / 13.0;
    return vec4(colour, 1.0);
}
