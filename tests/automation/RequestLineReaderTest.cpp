#include "automation/RequestLineReader.h"

#include <gtest/gtest.h>

#include <vector>

using vidmira::RequestLineReader;

namespace {

struct ReaderCase {
    const char* name;
    std::vector<QByteArray> writes;
    std::vector<QByteArray> lines;
    qsizetype pending;
};

} // namespace

TEST(RequestLineReader, CutsWritesIntoLines)
{
    const std::vector<ReaderCase> cases = {
        {"one line", {"{\"a\":1}\n"}, {"{\"a\":1}"}, 0},
        {"split over writes", {"{\"a\"", ":1", "}\n"}, {"{\"a\":1}"}, 0},
        {"two lines in one write", {"one\ntwo\n"}, {"one", "two"}, 0},
        {"line feed in its own write", {"one", "\n"}, {"one"}, 0},
        {"carriage return stays in the line", {"{}\r\n"}, {"{}\r"}, 0},
        {"empty lines are skipped", {"\n\n one\n\n"}, {" one"}, 0},
        {"unterminated rest waits", {"one\ntw"}, {"one"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestLineReader reader;
        std::vector<QByteArray> lines;
        for (const auto& write : c.writes) {
            auto result = reader.append(write);
            EXPECT_FALSE(result.lineTooLong);
            lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(reader.pendingBytes(), c.pending);
    }
}

TEST(RequestLineReader, BoundsTheLineLength)
{
    EXPECT_EQ(RequestLineReader::defaultMaximumLineBytes, 16 * 1024 * 1024);
    struct BoundCase {
        const char* name;
        std::vector<QByteArray> writes;
        std::vector<QByteArray> lines;
        bool tooLong;
    };
    const std::vector<BoundCase> cases = {
        {"exactly the bound", {"12345678\n"}, {"12345678"}, false},
        {"one byte over, terminated", {"123456789\n"}, {}, true},
        {"over the bound without a line feed", {"12345", "6789"}, {}, true},
        {"lines before the long one are kept", {"ok\n123456789"}, {"ok"}, true},
        {"bound counts the pending part", {"1234", "56789\n"}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestLineReader reader(8);
        std::vector<QByteArray> lines;
        bool tooLong = false;
        for (const auto& write : c.writes) {
            auto result = reader.append(write);
            lines.insert(lines.end(), result.lines.begin(), result.lines.end());
            tooLong = tooLong || result.lineTooLong;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(tooLong, c.tooLong);
        if (tooLong) {
            EXPECT_EQ(reader.pendingBytes(), 0);
            EXPECT_TRUE(reader.append(QByteArray("later\n")).lines.empty()) << "nothing is read after the bound";
        }
    }
}
