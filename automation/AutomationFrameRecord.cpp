#include "automation/AutomationFrameRecord.h"

#include "automation/VidmiraAutomationError.h"
#include "frames/FrameFingerprint.h"
#include "platform/text/NumberText.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace vidmira {

namespace {

std::optional<std::int64_t> positiveLimit(std::optional<std::int64_t> limit)
{
    return limit && *limit > 0 ? limit : std::nullopt;
}

QString limitText(const std::optional<std::int64_t>& limit)
{
    return limit ? QString::number(*limit) : QStringLiteral("nil");
}

} // namespace

AutomationImagePlan automationImagePlan(QSize image, std::optional<std::int64_t> maxWidth,
                                        std::optional<std::int64_t> maxHeight)
{
    AutomationImagePlan plan;
    plan.maxWidth = positiveLimit(maxWidth);
    plan.maxHeight = positiveLimit(maxHeight);
    const double w = std::max(image.width(), 1);
    const double h = std::max(image.height(), 1);
    double scale = 1.0;
    if (plan.maxWidth)
        scale = std::min(static_cast<double>(*plan.maxWidth) / w, 1.0);
    if (plan.maxHeight)
        scale = std::min(static_cast<double>(*plan.maxHeight) / h, scale);
    scale = std::min(scale, 1.0);
    plan.width = std::max(1, static_cast<int>(std::lround(scale * w)));
    plan.height = std::max(1, static_cast<int>(std::lround(scale * h)));
    plan.coordinateScaleX = w / plan.width;
    plan.coordinateScaleY = h / plan.height;
    return plan;
}

CachedFrame cachedFrame(const FrameSnapshot& snapshot, bool applyingCaptureArea, const AutomationImagePlan& plan)
{
    CachedFrame frame;
    frame.fingerprint = snapshot.fingerprint;
    frame.width = plan.width;
    frame.height = plan.height;
    frame.sourceWidth = snapshot.sourceSize.width();
    frame.sourceHeight = snapshot.sourceSize.height();
    if (snapshot.cropRect) {
        frame.cropX = snapshot.cropRect->x();
        frame.cropY = snapshot.cropRect->y();
    }
    frame.coordinateScaleX = plan.coordinateScaleX;
    frame.coordinateScaleY = plan.coordinateScaleY;
    frame.maxWidth = plan.maxWidth;
    frame.maxHeight = plan.maxHeight;
    frame.appliesCaptureArea = applyingCaptureArea;
    return frame;
}

QString frameDescriptor(const CachedFrame& frame)
{
    const auto n = [](int value) { return QString::number(value); };
    return n(frame.width) + u'x' + n(frame.height) + QStringLiteral("|source=") + n(frame.sourceWidth) + u'x'
           + n(frame.sourceHeight) + QStringLiteral("|crop=") + n(frame.cropX) + u',' + n(frame.cropY)
           + QStringLiteral("|scale=") + platform::fixedQ(frame.coordinateScaleX, 6) + u','
           + platform::fixedQ(frame.coordinateScaleY, 6) + QStringLiteral("|max=") + limitText(frame.maxWidth) + u'x'
           + limitText(frame.maxHeight) + QStringLiteral("|area=") + (frame.appliesCaptureArea ? u'1' : u'0');
}

QString frameID(const CachedFrame& frame)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(frame.fingerprint.data()),
                                static_cast<qsizetype>(frame.fingerprint.size())));
    hash.addData(frameDescriptor(frame).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

bool isFrameChangeMeaningful(const CachedFrame& old, const CachedFrame& candidate, double minimumDifference)
{
    if (old.width != candidate.width || old.height != candidate.height || old.sourceWidth != candidate.sourceWidth
        || old.sourceHeight != candidate.sourceHeight || old.cropX != candidate.cropX || old.cropY != candidate.cropY)
        return true;
    constexpr double scaleTolerance = 0.0001;
    if (std::abs(old.coordinateScaleX - candidate.coordinateScaleX) > scaleTolerance
        || std::abs(old.coordinateScaleY - candidate.coordinateScaleY) > scaleTolerance)
        return true;
    if (old.maxWidth != candidate.maxWidth || old.maxHeight != candidate.maxHeight
        || old.appliesCaptureArea != candidate.appliesCaptureArea)
        return true;
    return minimumDifference <= frameFingerprintDifference(old.fingerprint, candidate.fingerprint);
}

QByteArray encodedAutomationImage(const QImage& image, const AutomationImagePlan& plan,
                                  const platform::PngEncoder& encoder)
{
    QImage output = image;
    if (image.size() != QSize(plan.width, plan.height)) {
        // Area-averaging when reducing, so that thin lines and small text survive.
        output = image.scaled(plan.width, plan.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (output.isNull())
            throw VidmiraAutomationError::operationFailed(QStringLiteral("Failed to resize the captured frame."));
    }
    QByteArray png = encoder.encode(output);
    if (png.isEmpty())
        throw VidmiraAutomationError::operationFailed(QStringLiteral("Failed to encode the captured frame as PNG."));
    return png;
}

int automationPngWorkers(unsigned hardwareThreads)
{
    return std::clamp(int(hardwareThreads / 2) - 1, 0, 5);
}

void AutomationFrameCache::store(const QString& id, const CachedFrame& frame)
{
    frames_[id] = frame;
    std::erase(order_, id);
    order_.push_back(id);
    while (order_.size() > capacity_) {
        frames_.erase(order_.front());
        order_.pop_front();
    }
}

const CachedFrame* AutomationFrameCache::find(const QString& id) const
{
    const auto entry = frames_.find(id);
    return entry == frames_.end() ? nullptr : &entry->second;
}

} // namespace vidmira
