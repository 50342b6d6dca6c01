#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vidmira::platform {

// Sorts stably with any comparison, also one that is not a strict weak ordering (whose
// "equal" is not transitive): std::sort would then be undefined, this always finishes
// with a permutation of its input. An element is taken from the right run only when it
// sorts strictly before the left run's head, so ties keep their order.
template <typename T, typename Less>
void stableMergeSort(std::vector<T>& items, Less sortsBefore)
{
    const std::size_t count = items.size();
    if (count < 2)
        return;
    std::vector<T> buffer;
    buffer.reserve(count);
    for (std::size_t width = 1; width < count; width *= 2) {
        buffer.clear();
        for (std::size_t start = 0; start < count; start += 2 * width) {
            const std::size_t middle = std::min(start + width, count);
            const std::size_t end = std::min(start + 2 * width, count);
            std::size_t left = start;
            std::size_t right = middle;
            while (left < middle && right < end) {
                if (sortsBefore(items[right], items[left]))
                    buffer.push_back(std::move(items[right++]));
                else
                    buffer.push_back(std::move(items[left++]));
            }
            while (left < middle)
                buffer.push_back(std::move(items[left++]));
            while (right < end)
                buffer.push_back(std::move(items[right++]));
        }
        items.swap(buffer);
    }
}

} // namespace vidmira::platform
