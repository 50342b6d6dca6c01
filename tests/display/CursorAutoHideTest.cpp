#include "display/CursorAutoHide.h"

#include <gtest/gtest.h>

namespace vidmira {
namespace {

TEST(CursorAutoHideTest, HiddenOnlyWhenEveryConditionAllows)
{
    const CursorHideConditions all{true, true, false, false, true};
    EXPECT_TRUE(cursorMayHide(all));
    struct Case {
        const char* what;
        CursorHideConditions c;
    } cases[] = {
        {"application inactive", {false, true, false, false, true}},
        {"window not key", {true, false, false, false, true}},
        {"crosshair shown", {true, true, true, false, true}},
        {"text selection active", {true, true, false, true, true}},
        {"pointer outside the view", {true, true, false, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(cursorMayHide(c.c)) << c.what;
}

} // namespace
} // namespace vidmira
