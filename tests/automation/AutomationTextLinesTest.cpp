#include "automation/AutomationTextLines.h"

#include <gtest/gtest.h>

using namespace vidmira;

TEST(AutomationTextLines, KeysIgnoreCaseAndRunsOfWhitespace)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"Hello World", "hello world"},
        {"  HELLO \t  world  ", "hello world"},
        {QStringLiteral("Caf\u00c9\u00a0Menu"), QStringLiteral("caf\u00e9 menu")},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& [line, key] : cases)
        EXPECT_EQ(normalizedLineKey(line), key) << line.toStdString();
}

TEST(AutomationTextLines, AppendsEachLineOnceInItsFirstForm)
{
    QStringList lines{"Earlier"};
    QSet<QString> seen{"earlier"};
    appendUniqueLines("Login  Failed\r\n\n   \nlogin failed\nEARLIER\n  Retry in 5s \u2028Done", lines, seen);
    EXPECT_EQ(lines, QStringList({"Earlier", "Login  Failed", "Retry in 5s", "Done"}));
    EXPECT_EQ(seen.size(), 4);
    appendUniqueLines("", lines, seen);
    EXPECT_EQ(lines.size(), 4);
}

TEST(AutomationTextLines, RecognisesAnUnchangedFrameOnlyAfterTheRefreshInterval)
{
    const FrameFingerprint still(64 * 36, 70);
    FrameFingerprint slightlyChanged = still;
    for (std::size_t i = 0; i < 34; ++i) // 34 of 2304 samples: just under 1.5 %
        slightlyChanged[i] = 100;
    FrameFingerprint changed = slightlyChanged;
    changed[34] = 100; // 35 samples: 1.52 %
    struct Case {
        const char* name;
        TextRecognitionPace pace;
        const FrameFingerprint& frame;
        double now;
        bool recognise;
    };
    const std::vector<Case> cases = {
        {"first frame", {}, still, 100, true},
        {"recognised, no fingerprint kept", {90.0, std::nullopt}, still, 95, true},
        {"unchanged within 10 s", {90.0, still}, still, 99.9, false},
        {"unchanged after 10 s", {90.0, still}, still, 100, true},
        {"small drift", {90.0, still}, slightlyChanged, 95, false},
        {"changed", {90.0, still}, changed, 95, true},
        {"size differs", {90.0, FrameFingerprint(10, 70)}, still, 95, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldRecognizeFrame(c.pace, c.frame, c.now, 10.0), c.recognise) << c.name;
}
