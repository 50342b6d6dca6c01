#include "platform/audio/AudioJitterBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vidmira::platform {
namespace {

TEST(AudioJitterBuffer, DropsTheOldestWhenFullAndFillsWithSilenceWhenShort)
{
    struct Step {
        int push;              // frames pushed, numbered on from the last push
        int pull;              // frames pulled after it
        std::vector<float> got; // first channel of what was pulled
        std::size_t buffered;
    };
    // Two channels, room for four frames; frame n carries n on both channels.
    const Step steps[] = {
        {3, 2, {1, 2}, 1},        // plenty: in order
        {5, 0, {}, 4},            // 6 frames, 4 kept: 1 and 2 of the six dropped
        {0, 6, {5, 6, 7, 8, 0, 0}, 0}, // the oldest kept is 5; the rest silence
        {1, 1, {9}, 0},
    };
    AudioJitterBuffer buffer(2, 4);
    float next = 1;
    for (const auto& step : steps) {
        std::vector<float> in;
        for (int i = 0; i < step.push; ++i, ++next)
            in.insert(in.end(), {next, next});
        buffer.push(in.data(), step.push);
        std::vector<float> out(step.pull * 2, -1.0f);
        buffer.pull(out.data(), step.pull);
        std::vector<float> first;
        for (int i = 0; i < step.pull; ++i) {
            first.push_back(out[i * 2]);
            EXPECT_EQ(out[i * 2], out[i * 2 + 1]);
        }
        EXPECT_EQ(first, step.got);
        EXPECT_EQ(buffer.bufferedFrames(), step.buffered);
    }
    EXPECT_EQ(buffer.droppedFrames(), 2u);
    EXPECT_EQ(buffer.silentFrames(), 2u);
}

} // namespace
} // namespace vidmira::platform
