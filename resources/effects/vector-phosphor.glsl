// Vector Phosphor: only the picture's edges, found with a Sobel filter, glow on black.

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float intensity = u.params[0];
    float threshold = u.params[1];
    float tint = u.params[2];

    vec2 p = 1.0 / max(u.resolution, vec2(1.0));
    vec2 t = v.texCoord;
    // y grows downwards: the upper neighbours lie at -p.y.
    float upperLeft = luma(texture(source, t + vec2(-p.x, -p.y)).rgb);
    float upper = luma(texture(source, t + vec2(0.0, -p.y)).rgb);
    float upperRight = luma(texture(source, t + vec2(p.x, -p.y)).rgb);
    float left = luma(texture(source, t + vec2(-p.x, 0.0)).rgb);
    float right = luma(texture(source, t + vec2(p.x, 0.0)).rgb);
    float lowerLeft = luma(texture(source, t + vec2(-p.x, p.y)).rgb);
    float lower = luma(texture(source, t + vec2(0.0, p.y)).rgb);
    float lowerRight = luma(texture(source, t + vec2(p.x, p.y)).rgb);

    float gx = -upperLeft - 2.0 * left - lowerLeft + upperRight + 2.0 * right + lowerRight;
    float gy = -upperLeft - 2.0 * upper - upperRight + lowerLeft + 2.0 * lower + lowerRight;
    float edge = smoothstep(threshold, threshold + 0.3, sqrt(gx * gx + gy * gy)) * intensity * 2.0;

    vec3 colour = tint < 0.5 ? vec3(0.3, 1.0, 0.4) : tint < 1.5 ? vec3(0.4, 0.8, 1.0) : vec3(1.0, 0.7, 0.3);
    return vec4(colour * edge, 1.0);
}
