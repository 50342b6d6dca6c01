#pragma once

#include "display/render/OverlayLayer.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace vidmira {

// The widgets laid over the video, when the video has a native window of its own: that
// window covers them on screen, so each visible one (every child of the root view but the
// video surface, with its own children) is drawn into a picture whenever it repaints,
// shows, hides, moves or changes size, and the pictures go to the sink, which lays them
// over the video in the widgets' stacking order. The widgets stay where they are and take
// their input as before. Main thread.
class OverlayLayers final : public QObject {
public:
    using Sink = std::function<void(std::vector<OverlayLayer>)>;

    OverlayLayers(QWidget& root, QWidget& video, Sink sink);
    ~OverlayLayers() override;
    OverlayLayers(const OverlayLayers&) = delete;
    OverlayLayers& operator=(const OverlayLayers&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cached {
        QPointer<QWidget> widget;
        QImage image;
        bool dirty = true;
    };

    // The child of the root view that holds the object (itself, for such a child).
    QWidget* overlayHolding(QObject* object) const;
    void watchTree(QWidget& widget);
    void unwatchTree(QWidget& widget);
    void changed(QWidget* overlay);
    void publish();
    QImage picture(QWidget& overlay) const;

    QPointer<QWidget> root_;
    QPointer<QWidget> video_;
    Sink sink_;
    std::map<QWidget*, Cached> cache_;
    std::vector<OverlayLayer> published_;
    bool scheduled_ = false;
    // Drawing an overlay into its picture sends it paint events of its own.
    mutable bool drawing_ = false;
};

} // namespace vidmira
