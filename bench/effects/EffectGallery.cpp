// Writes the test card and every shipped effect drawn over it, at their defaults, as PNG
// files into the folder given (default: the current folder), to look at.
#include "bench/effects/TestCard.h"
#include "display/effects/BuiltInEffects.h"
#include "display/effects/EffectPass.h"
#include "display/effects/VideoEffectEngine.h"
#include "tests/support/EglTestContext.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

using namespace vidmira;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // 4:3 in a 16:9 drawable, so the effects also meet the black bars beside the picture.
    const QSize frameSize(1440, 1080);

    std::string error;
    auto context = testing::EglTestContext::create(&error);
    if (!context || !context->makeCurrent()) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 1;
    }
    auto engine = VideoEffectEngine::make();
    if (!engine)
        return 1;
    EffectPass pass;
    const QImage card = bench::makeTestCard(frameSize);
    card.save(folder + QStringLiteral("/test-card.png"));
    const unsigned picture = bench::uploadTexture(card);
    const bench::Drawable drawable = bench::makeDrawable(QSize(1920, 1080));
    const EffectTarget target{drawable.framebuffer, drawable.size, true};

    QList<VideoEffect> shipped = allBuiltInEffects();
    shipped.append(rollingScanlinesExample());
    int status = 0;
    for (const VideoEffect& effect : shipped) {
        // Two seconds into a run, so that animated effects show a moment past their start.
        pass.plainFrame();
        const std::vector<float> values = effect.resolvedValues({});
        pass.draw(*engine, effect, values, picture, frameSize, target, 0.0);
        if (!pass.draw(*engine, effect, values, picture, frameSize, target, 2.0)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(effect.id),
                         qPrintable(engine->compileError(effect.id).value_or(QString())));
            status = 1;
            continue;
        }
        const QString path = folder + QLatin1Char('/') + effect.id + QStringLiteral(".png");
        bench::readDrawable(drawable).save(path);
        std::printf("%s\n", qPrintable(path));
    }
    return status;
}
