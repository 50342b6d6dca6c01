#include "effects/BuiltInEffects.h"

#include "effects/BuiltInEffectSources.h"

namespace vidmira {

namespace {

EffectParameter parameter(const char* key, const char* name, double min, double max, double defaultValue,
                          std::optional<double> step = std::nullopt)
{
    return EffectParameter{QString::fromUtf8(key), QString::fromUtf8(name), min, max, defaultValue, step};
}

VideoEffect builtIn(const char* id, const char* name, const char* description, QList<EffectParameter> parameters,
                    QList<EffectPreset> presets = {})
{
    const QString effectID = QString::fromUtf8(id);
    return VideoEffect{effectID,
                       QString::fromUtf8(name),
                       QString::fromUtf8(description),
                       builtInEffectSource(effectID),
                       std::move(parameters),
                       std::move(presets),
                       true};
}

EffectPreset crtPreset(const char* name, std::initializer_list<double> values)
{
    static const char* const keys[] = {"curvature", "scanlineIntensity", "scanlineCount", "maskType",
                                       "maskIntensity", "maskScale", "glow", "vignette",
                                       "brightness", "contrast", "gamma", "cornerRadius"};
    EffectPreset preset{QString::fromUtf8(name), {}};
    int i = 0;
    for (double value : values)
        preset.values.insert(QString::fromUtf8(keys[i++]), value);
    return preset;
}

QList<VideoEffect> makeBuiltIns()
{
    return {
        builtIn("crt", "CRT",
                "Configurable cathode-ray-tube look: aperture-grille / shadow / slot phosphor masks, scanlines, "
                "round-tube barrel warp, glow, and vignette.",
                {parameter("curvature", "Tube curvature", 0, 0.5, 0.15),
                 parameter("scanlineIntensity", "Scanline intensity", 0, 1, 0.4),
                 parameter("scanlineCount", "Scanline count", 100, 1000, 480, 1),
                 parameter("maskType", "Mask (0 none·1 grille·2 shadow·3 slot)", 0, 3, 1, 1),
                 parameter("maskIntensity", "Mask intensity", 0, 1, 0.4),
                 parameter("maskScale", "Mask stripe width (px)", 1, 10, 3),
                 parameter("glow", "Phosphor glow", 0, 1, 0.2),
                 parameter("vignette", "Vignette", 0, 1, 0.3),
                 parameter("brightness", "Brightness", 0.5, 1.5, 1.05),
                 parameter("contrast", "Contrast", 0.5, 2, 1.1),
                 parameter("gamma", "Gamma", 0.5, 2, 1),
                 parameter("cornerRadius", "Corner rounding", 0, 0.3, 0.05)},
                {crtPreset("Trinitron", {0.08, 0.3, 480, 1, 0.4, 3, 0.15, 0.2, 1.05, 1.1, 1, 0.03}),
                 crtPreset("Generic CRT", {0.2, 0.35, 480, 2, 0.35, 4, 0.25, 0.35, 1.05, 1.15, 1.05, 0.08}),
                 crtPreset("Arcade", {0.25, 0.55, 240, 3, 0.45, 4, 0.3, 0.4, 1.1, 1.2, 1.05, 0.1})}),
        builtIn("phosphor-terminal", "Phosphor Terminal",
                "Monochrome phosphor terminal (green / amber / white) with scanlines, glow, and flicker.",
                {parameter("tint", "Tint (0 green·1 amber·2 white)", 0, 2, 0, 1),
                 parameter("brightness", "Brightness", 0.5, 2, 1.1),
                 parameter("scanline", "Scanline intensity", 0, 1, 0.4),
                 parameter("glow", "Phosphor glow", 0, 2, 0.6),
                 parameter("flicker", "Flicker", 0, 1, 0.2)}),
        builtIn("chromatic-aberration", "Chromatic Aberration",
                "Splits the red and blue channels radially from the centre, with optional vignette.",
                {parameter("amount", "Aberration amount", 0, 1, 0.35),
                 parameter("vignette", "Vignette", 0, 1, 0.2)}),
        builtIn("bw-tv", "Black & White TV",
                "Desaturated old television: static noise, scanlines, contrast, and vignette.",
                {parameter("noise", "Static noise", 0, 1, 0.15),
                 parameter("scanline", "Scanline intensity", 0, 1, 0.3),
                 parameter("contrast", "Contrast", 0.5, 2, 1.2),
                 parameter("vignette", "Vignette", 0, 1, 0.35)}),
        builtIn("gameboy", "Game Boy",
                "Low-resolution 4-shade quantization in the classic DMG green palette (or grayscale).",
                {parameter("pixelSize", "Pixel size", 2, 16, 5),
                 parameter("grayscale", "Palette (0 DMG·1 gray)", 0, 1, 0, 1)}),
        builtIn("dot-matrix", "Dot Matrix",
                "LCD dot-matrix display: tinted round dots whose brightness tracks the source.",
                {parameter("dotSize", "Dot size", 3, 24, 8),
                 parameter("tint", "Tint (0 green·1 amber·2 blue)", 0, 2, 0, 1),
                 parameter("contrast", "Contrast", 0.5, 2, 1.2)}),
        builtIn("vector-phosphor", "Vector Phosphor",
                "Vector-display look: Sobel edge detection drawn as bright phosphor lines on black.",
                {parameter("intensity", "Line intensity", 0, 2, 1),
                 parameter("threshold", "Edge threshold", 0, 1, 0.1),
                 parameter("tint", "Tint (0 green·1 blue·2 amber)", 0, 2, 0, 1)}),
        builtIn("ascii-art", "ASCII Art",
                "Renders the video as a grid of ASCII characters chosen by brightness, using a built-in procedural "
                "glyph font. (Inspired by the classic ShaderToy ASCII technique, reimplemented single-pass.)",
                {parameter("cellSize", "Character size", 4, 20, 8),
                 parameter("tint", "Tint (0 green·1 white·2 amber)", 0, 2, 0, 1)}),
        builtIn("old-tv", "Old TV", "Old-TV distortion: rolling, jitter, stripes, and noise.",
                {parameter("amount", "Distortion amount", 0, 1.5, 1),
                 parameter("noise", "Noise", 0, 1.5, 1),
                 parameter("speed", "Animation speed", 0, 2, 1),
                 parameter("frequency", "Glitch frequency", 0.05, 2, 0.35)}),
        builtIn("pixelate", "Pixelate", "Blocky pixelation.",
                {parameter("granularity", "Block size", 1, 48, 14)}),
        builtIn("dithered", "Dithered", "Ordered (Bayer) dithering to 1-bit per channel.",
                {parameter("gamma", "Gamma correct (0 off·1 on)", 0, 1, 1, 1)}),
    };
}

} // namespace

const QList<VideoEffect>& allBuiltInEffects()
{
    static const QList<VideoEffect> effects = makeBuiltIns();
    return effects;
}

const VideoEffect& rollingScanlinesExample()
{
    static const VideoEffect example{
        QStringLiteral("rolling-scanlines"),
        QStringLiteral("Rolling Scanlines (Example)"),
        QString::fromUtf8("An original example effect (animated rolling scanlines) that doubles as a ShaderToy → GLSL "
                          "porting template: it maps iResolution / iTime / iChannel0 and wraps a mainImage(). Copy it "
                          "from the Effects folder as a starting point."),
        builtInEffectSource(QStringLiteral("rolling-scanlines")),
        {parameter("intensity", "Effect intensity", 0, 1, 0.5), parameter("speed", "Animation speed", 0, 4, 1)},
        {},
        false,
    };
    return example;
}

QString builtInEffectSource(const QString& id)
{
    for (const BuiltInEffectSource& entry : builtInEffectSources) {
        if (id == QLatin1String(entry.id))
            return QString::fromUtf8(entry.source);
    }
    return {};
}

} // namespace vidmira
