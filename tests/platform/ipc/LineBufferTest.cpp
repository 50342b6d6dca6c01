#include "platform/ipc/LineBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using vidmira::platform::ipc::LineBuffer;

TEST(LineBuffer, HandsOutCompleteLinesWhereverTheChunksEnd)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> lines;
        QByteArray rest;
    };
    QByteArray longLine(100000, 'x');
    const std::vector<Case> cases = {
        {"one chunk, two lines", {"a\nbc\n"}, {"a", "bc"}, ""},
        {"line split over chunks", {"ab", "c", "d\ne"}, {"abcd"}, "e"},
        {"feed opens a chunk", {"ab", "\ncd", "\n"}, {"ab", "cd"}, ""},
        {"empty lines and a carriage return", {"\n\r\n", "\n"}, {"", "\r", ""}, ""},
        {"no feed at all", {"abc", "def"}, {}, "abcdef"},
        {"long line in many chunks", {longLine.left(30000), longLine.mid(30000, 30000), longLine.mid(60000), "\nz"},
         {longLine}, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineBuffer buffer;
        std::vector<QByteArray> lines;
        for (const QByteArray& chunk : c.chunks) {
            buffer.append(chunk.constData(), chunk.size());
            while (std::optional<QByteArray> line = buffer.takeLine())
                lines.push_back(*line);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(buffer.takeRest(), c.rest);
        EXPECT_EQ(buffer.takeRest(), QByteArray());
        EXPECT_FALSE(buffer.takeLine());
    }
}
