// ASCII Art: each character cell shows the glyph whose ink matches the cell's brightness,
// drawn from a built-in 8 x 8 font in a single pass.

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// Eleven glyphs from dark to bright, eight rows each, row 0 at the top, bit 7 leftmost:
// space . : - + = * o # @ and a solid block.
const int glyphRows[88] = int[88](
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00,
    0x00, 0x00, 0x18, 0x00, 0x00, 0x18, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x18, 0x7E, 0x18, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x7E, 0x00, 0x7E, 0x00, 0x00, 0x00,
    0x00, 0x18, 0x7E, 0x3C, 0x7E, 0x18, 0x00, 0x00,
    0x00, 0x3C, 0x66, 0x66, 0x66, 0x3C, 0x00, 0x00,
    0x24, 0x7E, 0x24, 0x24, 0x7E, 0x24, 0x00, 0x00,
    0x3C, 0x42, 0x99, 0xA5, 0x9D, 0x42, 0x3C, 0x00,
    0x00, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x00, 0x00);

vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)
{
    float cellSize = u.params[0];
    float tint = u.params[1];

    float size = max(cellSize, 4.0);
    vec2 res = max(u.resolution, vec2(1.0));
    vec2 position = v.texCoord * res;
    vec2 origin = floor(position / size) * size;
    vec2 centre = (origin + size * 0.5) / res;

    int level = int(clamp(floor(luma(texture(source, centre).rgb) * 11.0), 0.0, 10.0));
    vec2 inCell = (position - origin) / size;
    int gx = int(clamp(floor(inCell.x * 8.0), 0.0, 7.0));
    int gy = int(clamp(floor(inCell.y * 8.0), 0.0, 7.0));
    bool lit = ((glyphRows[level * 8 + gy] >> (7 - gx)) & 1) == 1;

    vec3 colour = tint < 0.5 ? vec3(0.3, 1.0, 0.4) : tint < 1.5 ? vec3(1.0) : vec3(1.0, 0.72, 0.25);
    return vec4(lit ? colour : vec3(0.0), 1.0);
}
