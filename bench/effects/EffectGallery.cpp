// Writes the test card and every shipped effect drawn over it as PNG files into the folder
// given (default: the current folder), to look at. Each effect is chosen the way the
// settings window does it, through the effect selection on a settings store, and the
// picture comes from the renderer, which reads the selection's snapshot per frame.
#include "foundation/AppPreferences.h"
#include "bench/effects/TestCard.h"
#include "effects/BuiltInEffects.h"
#include "effects/EffectSelection.h"
#include "display/render/VideoRenderer.h"
#include "platform/video/FourCharCode.h"
#include "tests/support/EglTestContext.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace vidmira;

namespace {

class GalleryContext final : public RenderContext {
public:
    explicit GalleryContext(std::unique_ptr<testing::EglTestContext> context)
        : context_(std::move(context))
    {
    }
    bool makeCurrent() override { return context_->makeCurrent(); }
    void doneCurrent() override { context_->doneCurrent(); }

private:
    std::unique_ptr<testing::EglTestContext> context_;
};

class SelectionSnapshots final : public RenderSnapshotSource {
public:
    explicit SelectionSnapshots(const EffectSelection& selection)
        : selection_(selection)
    {
    }
    double sourceFPSSnapshot() const override { return 60; }
    RenderingSettings renderingSettingsSnapshot() const override { return {}; }
    EffectSettings effectSettingsSnapshot() const override { return selection_.effectSettings(); }

private:
    const EffectSelection& selection_;
};

class GalleryHost final : public RenderHost {
public:
    QSize drawableSize() const override { return {1920, 1080}; }
    void drawablePublished() override {}
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir effectsFolder;
    AppPreferences preferences(makeMemoryPreferencesStore());
    EffectSelection selection(preferences, effectsFolder.path(), {});
    selection.refreshEffectSnapshot();
    SelectionSnapshots snapshots(selection);
    GalleryHost host;

    std::string error;
    auto context = testing::EglTestContext::create(&error);
    auto renderer = context ? VideoRenderer::create(std::make_unique<GalleryContext>(std::move(context)), snapshots, host)
                            : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "no renderer: %s\n", error.c_str());
        return 1;
    }

    // 4:3 in a 16:9 drawable, so the effects also meet the black bars beside the picture.
    const QImage card = bench::makeTestCard(QSize(1440, 1080));
    card.save(folder + QStringLiteral("/test-card.png"));
    const QImage bgra = card.convertToFormat(QImage::Format_ARGB32);
    auto frame = platform::VideoFrame::allocate(bgra.width(), bgra.height(), platform::pixelformat::bgra,
                                                static_cast<std::size_t>(bgra.bytesPerLine()));
    std::memcpy(frame->mutablePlane(0), bgra.constBits(), static_cast<std::size_t>(bgra.sizeInBytes()));

    selection.setEffectsEnabled(true);
    int status = 0;
    for (const VideoEffect& effect : selection.effectLibrary().effects()) {
        selection.setSelectedEffectID(effect.id);
        renderer->display(frame, std::nullopt);
        const auto picture = renderer->readPresentedPicture();
        if (auto failure = renderer->effectCompileError(effect.id); failure || !picture) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(effect.id), qPrintable(failure.value_or(QStringLiteral("no picture"))));
            status = 1;
            continue;
        }
        const QString path = folder + QLatin1Char('/') + effect.id + QStringLiteral(".png");
        picture->save(path);
        std::printf("%s\n", qPrintable(path));
    }
    return status;
}
