#include "automation/watcher/DesktopPortalUrlOpener.h"
#include "tests/fakes/FakeOpenUriPortal.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/OwnBusDaemon.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vidmira {
namespace {

using tests::FakeOpenUriPortal;

// The portal on a bus of the test's own; the opener on another connection to it.
class DesktopPortalUrlOpenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bus = new tests::OwnBusDaemon;
        bus->start();
    }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(bus->address().isEmpty()); }
    void TearDown() override
    {
        if (portal) {
            QDBusConnection connection = bus->connect(QStringLiteral("portal"));
            connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            portal.reset();
        }
    }

    FakeOpenUriPortal& offerPortal()
    {
        portal = std::make_unique<FakeOpenUriPortal>(bus->connect(QStringLiteral("portal")));
        EXPECT_TRUE(portal->offer());
        return *portal;
    }

    // What the opener answered, waiting in bounded real time for the portal.
    std::optional<bool> open(const QUrl& url)
    {
        DesktopPortalUrlOpener opener(bus->connect(QStringLiteral("client")));
        std::optional<bool> taken;
        int answers = 0;
        opener.open(url, [&](bool value) {
            taken = value;
            ++answers;
        });
        EXPECT_TRUE(tests::processEventsUntil([&] { return taken.has_value(); }));
        // A second answer, if there were one, would come now.
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(answers, 1);
        return taken;
    }

    static inline tests::OwnBusDaemon* bus = nullptr;
    std::unique_ptr<FakeOpenUriPortal> portal;
};

const QUrl shortcutLink(QStringLiteral("shortcuts://run-shortcut?name=Tell%20Me&input=text&text=BUILD%20FAILED%0Aat%20step%202"));

TEST_F(DesktopPortalUrlOpenerTest, HandsTheLinkToThePortalWhole)
{
    FakeOpenUriPortal& fake = offerPortal();
    EXPECT_EQ(open(shortcutLink), true);
    ASSERT_EQ(fake.uris.size(), 1);
    const QUrl received(fake.uris[0], QUrl::StrictMode);
    EXPECT_EQ(received.scheme(), "shortcuts");
    EXPECT_EQ(QUrlQuery(received).queryItemValue("name", QUrl::FullyDecoded), "Tell Me");
    EXPECT_EQ(QUrlQuery(received).queryItemValue("text", QUrl::FullyDecoded), "BUILD FAILED\nat step 2");
    EXPECT_EQ(fake.parentWindows, QStringList({""})) << "no window to put a chooser over";
}

TEST_F(DesktopPortalUrlOpenerTest, TellsWhetherSomethingTookTheLink)
{
    struct Case {
        const char* what;
        std::function<void(FakeOpenUriPortal&)> arrange;
        bool taken;
    };
    const Case cases[] = {
        {"opened", [](FakeOpenUriPortal&) {}, true},
        {"the user cancelled the chooser", [](FakeOpenUriPortal& p) { p.response = 1; }, true},
        {"no application takes it", [](FakeOpenUriPortal& p) { p.response = 2; }, false},
        {"the portal refuses the call",
         [](FakeOpenUriPortal& p) { p.error = QStringLiteral("org.freedesktop.portal.Error.NotFound"); }, false},
        {"the answer comes before the reply",
         [](FakeOpenUriPortal& p) {
             p.response = 2;
             p.answersBeforeReplying = true;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(offerPortal());
        EXPECT_EQ(open(shortcutLink), c.taken);
        TearDown();
    }
}

TEST_F(DesktopPortalUrlOpenerTest, NothingTakesTheLinkWithoutAPortalOrABus)
{
    EXPECT_EQ(open(shortcutLink), false) << "no portal on the bus";

    DesktopPortalUrlOpener opener(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("nowhere")));
    std::optional<bool> taken;
    opener.open(shortcutLink, [&](bool value) { taken = value; });
    EXPECT_EQ(taken, false) << "no bus answers at once";
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace
} // namespace vidmira
