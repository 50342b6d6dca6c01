#pragma once

#include <QObject>
#include <QPointer>

namespace vidmira::platform {

// The Qt objects one link owns: its controller and, once discovery made it, its service.
// Both go when the link ends, with every connection they hold to the receiver, so that a
// reconnection starts with none of the last link's objects or handlers left over.
class LinkObjects {
public:
    LinkObjects(QObject* controller, QObject* receiver);
    LinkObjects(LinkObjects&& other) noexcept;
    LinkObjects& operator=(LinkObjects&& other) noexcept;
    LinkObjects(const LinkObjects&) = delete;
    LinkObjects& operator=(const LinkObjects&) = delete;
    ~LinkObjects();

    template <typename Controller>
    Controller* controller() const
    {
        return static_cast<Controller*>(controller_.data());
    }
    template <typename Service>
    Service* service() const
    {
        return static_cast<Service*>(service_.data());
    }

    // A service made again replaces the earlier one, which goes at once.
    void setService(QObject* service);
    // Ends both: their connections to the receiver first, then the objects themselves, once
    // the receiver's thread is back in its event loop (they may be signalling right now).
    void release();

private:
    static void end(QPointer<QObject>& object, QObject* receiver);

    QPointer<QObject> controller_;
    QPointer<QObject> service_;
    QObject* receiver_ = nullptr;
};

} // namespace vidmira::platform
