#pragma once

#include <cstdint>
#include <numeric>

namespace vidmira::platform {

// A span of media time as a fraction: value / timescale seconds. A V4L2 frame interval
// (numerator / denominator) is one of these as it stands; keeping the fraction avoids
// the rounding a double would bring when a device is asked for exactly what it listed.
struct MediaDuration {
    std::int64_t value = 0;
    std::int32_t timescale = 0; // 0 marks an invalid duration

    bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? double(value) / double(timescale) : 0.0; }

    // The duration nearest to seconds at the given timescale.
    static MediaDuration fromSeconds(double seconds, std::int32_t timescale)
    {
        const double scaled = seconds * double(timescale);
        return {static_cast<std::int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5), timescale};
    }

    // Equal when both describe the same span (1/30 equals 2/60); invalid ones equal each other.
    friend bool operator==(const MediaDuration& a, const MediaDuration& b)
    {
        if (!a.isValid() || !b.isValid())
            return a.isValid() == b.isValid();
        return reduced(a) == reduced(b);
    }

private:
    struct Fraction {
        std::int64_t value;
        std::int64_t timescale;
        bool operator==(const Fraction&) const = default;
    };
    static Fraction reduced(const MediaDuration& d)
    {
        const std::int64_t divisor = std::gcd(d.value < 0 ? -d.value : d.value, std::int64_t(d.timescale));
        if (divisor == 0)
            return {0, 1};
        return {d.value / divisor, d.timescale / divisor};
    }
};

} // namespace vidmira::platform
