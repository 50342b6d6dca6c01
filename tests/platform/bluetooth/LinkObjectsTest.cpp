#include "platform/bluetooth/linux/LinkObjects.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

namespace vidmira::platform {
namespace {

// A link's objects as the Bluetooth thread holds them: stand-ins for the controller and the
// service, each with a handler on the receiver.
struct StandIns {
    QPointer<QObject> controller = new QObject;
    QPointer<QObject> service = new QObject;
};

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(LinkObjectsTest, EachEndedLinkTakesItsServiceAndHandlersAlong)
{
    QObject receiver;
    int heard = 0;
    std::vector<StandIns> links(3);
    for (auto& link : links) {
        LinkObjects objects(link.controller, &receiver);
        QObject::connect(link.controller, &QObject::objectNameChanged, &receiver, [&] { ++heard; });
        objects.setService(link.service);
        QObject::connect(link.service, &QObject::objectNameChanged, &receiver, [&] { ++heard; });
        link.service->setObjectName(QStringLiteral("live"));
        EXPECT_EQ(heard, 1);
        heard = 0;

        objects.release();
        // Until the thread is back in its loop they still exist, but nothing reaches the receiver.
        ASSERT_TRUE(link.service && link.controller);
        link.service->setObjectName(QStringLiteral("late"));
        link.controller->setObjectName(QStringLiteral("late"));
        EXPECT_EQ(heard, 0);
        runDeferredDeletes();
        EXPECT_FALSE(link.service) << "the service went with its link";
        EXPECT_FALSE(link.controller);
    }
}

TEST(LinkObjectsTest, AServiceMadeAgainReplacesTheEarlierOneAndTheEndTakesBoth)
{
    QObject receiver;
    StandIns link;
    QPointer<QObject> second = new QObject;
    {
        LinkObjects objects(link.controller, &receiver);
        objects.setService(link.service);
        objects.setService(second);
        runDeferredDeletes();
        EXPECT_FALSE(link.service);
        EXPECT_EQ(objects.service<QObject>(), second.data());
        LinkObjects moved = std::move(objects);
        EXPECT_EQ(objects.service<QObject>(), nullptr);
        runDeferredDeletes();
        EXPECT_TRUE(second) << "moving hands them on, it ends nothing";
    }
    runDeferredDeletes();
    EXPECT_FALSE(second);
    EXPECT_FALSE(link.controller);
}

} // namespace
} // namespace vidmira::platform
