#pragma once

#include <array>
#include <cstddef>

/**
    The last `length` samples of a stream, always readable as one contiguous
    run (oldest first) so that a filter can take a plain dot product with them.

    Every sample is stored twice, `length` apart: the window then never wraps,
    at the price of one extra store per sample instead of a branch or a modulo
    per tap.
*/
template <std::size_t length>
class SampleHistory
{
public:
    static_assert (length > 0);

    void clear() noexcept
    {
        data.fill (0.0f);
        next = 0;
    }

    void push (float sample) noexcept
    {
        data[next] = sample;
        data[next + length] = sample;
        next = next + 1 == length ? 0 : next + 1;
    }

    /** The last `length` samples, oldest at [0], newest at [length - 1]. */
    const float* window() const noexcept { return data.data() + next; }

private:
    std::array<float, 2 * length> data {};
    std::size_t next = 0;
};
