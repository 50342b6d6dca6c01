#include "display/effects/EffectShaderText.h"

namespace vidmira {

const QString& effectPrelude()
{
    static const QString text = QStringLiteral(
        "#version 330 core\n"
        "// Every effect defines vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u).\n"
        "struct VertexOut {\n"
        "    vec4 position;     // window position in pixels, origin at the top left\n"
        "    vec2 texCoord;     // 0 to 1 across the drawable, (0, 0) at the top left\n"
        "};\n"
        "struct EffectUniforms {\n"
        "    vec2 resolution;   // drawable pixels\n"
        "    vec2 videoOrigin;  // normalized video rect origin within the screen\n"
        "    vec2 videoSize;    // normalized video rect size\n"
        "    float time;        // seconds since the effect was enabled\n"
        "    float params[24];  // values in manifest order\n"
        "};\n");
    return text;
}

const QString& effectEpilogue()
{
    // On a line of its own, so that a source without a final line break still compiles.
    static const QString text = QStringLiteral(
        "\n"
        "uniform sampler2D vm_source;\n"
        "uniform EffectUniforms vm_uniforms;\n"
        "in vec2 vm_texCoord;\n"
        "out vec4 vm_fragColor;\n"
        "void main()\n"
        "{\n"
        "    VertexOut v;\n"
        "    v.position = vec4(vm_texCoord * vm_uniforms.resolution, gl_FragCoord.z, gl_FragCoord.w);\n"
        "    v.texCoord = vm_texCoord;\n"
        "    vm_fragColor = effectMain(v, vm_source, vm_uniforms);\n"
        "}\n");
    return text;
}

const char* effectVertexShader()
{
    return "#version 330 core\n"
           "layout(location = 0) in vec2 vm_position;\n"
           "layout(location = 1) in vec2 vm_vertexTexCoord;\n"
           "uniform float vm_flipY;\n"
           "out vec2 vm_texCoord;\n"
           "void main()\n"
           "{\n"
           "    vm_texCoord = vm_vertexTexCoord;\n"
           "    gl_Position = vec4(vm_position.x, vm_position.y * vm_flipY, 0.0, 1.0);\n"
           "}\n";
}

} // namespace vidmira
