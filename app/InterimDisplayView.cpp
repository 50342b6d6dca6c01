#include "app/InterimDisplayView.h"

#include "platform/dispatch/MainThread.h"
#include "platform/video/FourCharCode.h"

#include <QImage>
#include <QPainter>
#include <QPointer>

#include <atomic>
#include <mutex>

namespace vidmira {

struct InterimDisplayView::Shared {
    std::mutex lock;
    platform::FramePtr frame;     // under lock
    std::atomic<bool> repaintPending{false};
    std::atomic<bool> stopped{false};
    QPointer<InterimDisplayView> view; // main thread only
};

namespace {

class InterimDisplayController final : public DisplayViewController {
public:
    explicit InterimDisplayController(std::weak_ptr<InterimDisplayView::Shared> shared) : shared_(std::move(shared)) {}

    void displayVideoFrame(const platform::FramePtr& frame, const VideoColorMetadata&) override
    {
        const auto shared = shared_.lock();
        if (!shared || shared->stopped || !frame || frame->pixelFormat() != platform::pixelformat::bgra)
            return;
        {
            std::lock_guard guard(shared->lock);
            shared->frame = frame;
        }
        if (shared->repaintPending.exchange(true))
            return;
        platform::postToMain([weak = shared_] {
            if (const auto state = weak.lock()) {
                state->repaintPending = false;
                if (state->view)
                    state->view->update();
            }
        });
    }

    void showTransientMessage(const QString&, double) override {}

    void prepareForTermination() override
    {
        if (const auto shared = shared_.lock())
            shared->stopped = true;
    }

private:
    std::weak_ptr<InterimDisplayView::Shared> shared_;
};

} // namespace

InterimDisplayView::InterimDisplayView(QWidget* parent)
    : QWidget(parent), shared_(std::make_shared<Shared>())
{
    shared_->view = this;
    controller_ = std::make_shared<InterimDisplayController>(shared_);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

InterimDisplayView::~InterimDisplayView() = default;

void InterimDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    platform::FramePtr frame;
    {
        std::lock_guard guard(shared_->lock);
        frame = shared_->frame;
    }
    if (!frame || frame->width() < 1 || frame->height() < 1)
        return;
    // BGRA bytes are QImage's ARGB32 on a little-endian machine; the image borrows the
    // frame's pixels for the length of this paint.
    const QImage image(frame->plane(0), frame->width(), frame->height(), static_cast<qsizetype>(frame->stride(0)),
                       QImage::Format_ARGB32);
    QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace vidmira
