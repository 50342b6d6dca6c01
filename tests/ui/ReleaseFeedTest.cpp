#include "ui/ReleaseFeed.h"

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

TEST(ReleaseFeed, VersionsCompareNumericallyPartByPart)
{
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"0.1.0", "0.2.0", -1}, {"0.10.0", "0.9.9", 1}, {"1.2", "1.2.0", 0}, {"2", "1.99.99", 1},
        {"1.0-beta", "1.0", std::nullopt}, {"", "1.0", std::nullopt}, {"1..0", "1.0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(ReleaseFeed, FeedBodiesAreJudgedAgainstTheRunningVersion)
{
    using Kind = UpdateCheckResult::Kind;
    struct Case {
        QByteArray body;
        Kind kind;
    };
    const Case cases[] = {
        {R"({"version": "0.2.0", "url": "https://example.org/releases/0.2.0"})", Kind::newer},
        {R"({"version": "0.1.0", "url": "https://example.org/releases/0.1.0"})", Kind::upToDate},
        {R"({"version": "0.0.9", "url": "https://example.org/releases/0.0.9"})", Kind::upToDate},
        {R"({"version": "0.2.0", "url": "http://example.org/releases/0.2.0"})", Kind::malformed},
        {R"({"version": "next", "url": "https://example.org/"})", Kind::malformed},
        {R"({"url": "https://example.org/"})", Kind::malformed},
        {R"(["0.2.0"])", Kind::malformed},
        {"<html>not a feed</html>", Kind::malformed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeReleaseFeed(c.body, "0.1.0").kind, c.kind) << c.body.constData();
}

TEST(ReleaseFeed, OnlyHttpsFeedsOrLocalOnesMayBeAsked)
{
    EXPECT_TRUE(isUsableFeedUrl(QUrl("https://example.org/feed.json")));
    EXPECT_TRUE(isUsableFeedUrl(QUrl("http://127.0.0.1:8080/feed.json")));
    EXPECT_FALSE(isUsableFeedUrl(QUrl("http://example.org/feed.json")));
    EXPECT_FALSE(isUsableFeedUrl(QUrl("file:///tmp/feed.json")));
    EXPECT_FALSE(isUsableFeedUrl(QUrl("not a url")));
}

} // namespace
} // namespace vidmira::ui
