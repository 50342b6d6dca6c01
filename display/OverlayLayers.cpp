#include "display/OverlayLayers.h"

#include <QEvent>
#include <QTimer>

namespace vidmira {

OverlayLayers::OverlayLayers(QWidget& root, QWidget& video, Sink sink)
    : root_(&root)
    , video_(&video)
    , sink_(std::move(sink))
{
    root.installEventFilter(this);
    for (QObject* child : root.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != &video)
            watchTree(*widget);
    changed(nullptr);
}

OverlayLayers::~OverlayLayers()
{
    if (root_)
        root_->removeEventFilter(this);
    for (auto& [key, cached] : cache_)
        if (cached.widget)
            unwatchTree(*cached.widget);
}

QWidget* OverlayLayers::overlayHolding(QObject* object) const
{
    for (QObject* at = object; at != nullptr; at = at->parent()) {
        if (at->parent() == root_.data()) {
            auto* widget = qobject_cast<QWidget*>(at);
            return widget == video_.data() ? nullptr : widget;
        }
    }
    return nullptr;
}

void OverlayLayers::watchTree(QWidget& widget)
{
    // Installing the same filter again only moves it to the front.
    widget.installEventFilter(this);
    for (QObject* child : widget.children())
        if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow())
            watchTree(*inner);
}

void OverlayLayers::unwatchTree(QWidget& widget)
{
    widget.removeEventFilter(this);
    for (QObject* child : widget.children())
        if (auto* inner = qobject_cast<QWidget*>(child))
            unwatchTree(*inner);
}

bool OverlayLayers::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == root_.data()) {
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::Resize:
            // A new child is not yet built: it is looked at when the pictures are made.
            changed(nullptr);
            break;
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Paint:
        if (!drawing_)
            changed(overlayHolding(watched));
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ZOrderChange:
        changed(overlayHolding(watched));
        break;
    case QEvent::Move:
        // The overlay itself only moves; a widget inside it changes its picture.
        changed(watched == overlayHolding(watched) ? nullptr : overlayHolding(watched));
        break;
    default:
        break;
    }
    return false;
}

void OverlayLayers::changed(QWidget* overlay)
{
    if (overlay)
        cache_[overlay].dirty = true;
    if (scheduled_)
        return;
    scheduled_ = true;
    // After the event at hand: a repaint delivers the paint events of every widget it
    // covers in one go, and a widget being built is complete by then.
    QTimer::singleShot(0, this, [this] { publish(); });
}

QImage OverlayLayers::picture(QWidget& overlay) const
{
    const qreal ratio = overlay.devicePixelRatioF();
    QImage image(overlay.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    drawing_ = true;
    overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    drawing_ = false;
    return image;
}

void OverlayLayers::publish()
{
    scheduled_ = false;
    if (!root_ || !video_)
        return;
    std::vector<OverlayLayer> layers;
    std::map<QWidget*, Cached> kept;
    for (QObject* child : root_->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == video_.data() || widget->isWindow())
            continue;
        watchTree(*widget);
        Cached cached;
        if (auto found = cache_.find(widget); found != cache_.end() && found->second.widget == widget)
            cached = found->second;
        cached.widget = widget;
        if (widget->isVisible() && !widget->size().isEmpty()) {
            const qreal ratio = widget->devicePixelRatioF();
            const QSize pixels = widget->size() * ratio;
            if (cached.dirty || cached.image.size() != pixels)
                cached.image = picture(*widget);
            cached.dirty = false;
            const QPoint at = widget->pos() - video_->pos();
            layers.push_back({cached.image, QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio))});
        } else {
            // Drawn anew when it shows again.
            cached.image = QImage();
            cached.dirty = true;
        }
        kept[widget] = cached;
    }
    cache_ = std::move(kept);
    const bool same = layers.size() == published_.size()
        && std::equal(layers.begin(), layers.end(), published_.begin(), [](const auto& a, const auto& b) {
               return a.position == b.position && a.image.cacheKey() == b.image.cacheKey();
           });
    if (same)
        return;
    published_ = layers;
    if (sink_)
        sink_(std::move(layers));
}

} // namespace vidmira
