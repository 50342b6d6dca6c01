#include "platform/bluetooth/linux/LinkObjects.h"

#include <utility>

namespace vidmira::platform {

LinkObjects::LinkObjects(QObject* controller, QObject* receiver)
    : controller_(controller)
    , receiver_(receiver)
{
}

LinkObjects::LinkObjects(LinkObjects&& other) noexcept
    : controller_(std::exchange(other.controller_, nullptr))
    , service_(std::exchange(other.service_, nullptr))
    , receiver_(other.receiver_)
{
}

LinkObjects& LinkObjects::operator=(LinkObjects&& other) noexcept
{
    if (this != &other) {
        release();
        controller_ = std::exchange(other.controller_, nullptr);
        service_ = std::exchange(other.service_, nullptr);
        receiver_ = other.receiver_;
    }
    return *this;
}

LinkObjects::~LinkObjects()
{
    release();
}

void LinkObjects::setService(QObject* service)
{
    if (service_ == service)
        return;
    end(service_, receiver_);
    service_ = service;
}

void LinkObjects::release()
{
    end(service_, receiver_);
    end(controller_, receiver_);
}

void LinkObjects::end(QPointer<QObject>& object, QObject* receiver)
{
    if (!object)
        return;
    if (receiver)
        QObject::disconnect(object, nullptr, receiver, nullptr);
    object->deleteLater();
    object = nullptr;
}

} // namespace vidmira::platform
