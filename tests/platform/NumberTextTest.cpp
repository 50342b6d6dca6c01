#include "platform/text/NumberText.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace vidmira::platform;

namespace {

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

void expectTable()
{
    const FixedCase cases[] = {
        {59.94, 3, "59.940"}, {59.94, 2, "59.94"}, {29.97, 1, "30.0"}, {0.125, 2, "0.12"},
        {-1.5, 1, "-1.5"},   {1e20, 2, "100000000000000000000.00"}, {0.1, 6, "0.100000"},
        {2.5, 0, "2"},        {std::nan(""), 2, "nan"}, {-INFINITY, 1, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
        if (std::isfinite(c.value)) {
            char reference[512];
            std::snprintf(reference, sizeof reference, "%.*f", c.decimals, c.value);
            // Under the C locale printf is the reference for every finite case.
            if (std::string(std::setlocale(LC_NUMERIC, nullptr)) == "C") {
                EXPECT_EQ(fixed(c.value, c.decimals), reference);
            }
        }
    }
    EXPECT_EQ(shortest(30), "30.0");
    EXPECT_EQ(shortest(59.94), "59.94");
    EXPECT_EQ(shortest(0.1), "0.1");
    EXPECT_EQ(shortest(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(shortest(-0.0), "-0.0");
    EXPECT_EQ(shortest(1e21), "1000000000000000000000.0");
    EXPECT_EQ(shortest(std::numeric_limits<double>::infinity()), "inf");
    const std::string text = shortest(0.1 + 0.2);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, 0.1 + 0.2);
}

} // namespace

TEST(NumberText, MatchesPrintfUnderTheCLocale)
{
    expectTable();
}

TEST(NumberText, IgnoresAGermanLocale)
{
    vidmira::testing::GermanLocale german;
    ASSERT_TRUE(german.available()) << "de_DE.UTF-8 must be installed for this test";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.3f", 59.94);
    EXPECT_STREQ(probe, "59,940"); // the locale is really in force
    expectTable();
}

TEST(NumberText, RejectsImpossibleDecimals)
{
    EXPECT_THROW(fixed(1.0, -1), std::invalid_argument);
    EXPECT_THROW(fixed(1.0, 18), std::invalid_argument);
}
