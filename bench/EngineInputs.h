#pragma once

#include "RandomModel.h"

#include <cmath>
#include <cstdint>
#include <vector>

/** What the engine benchmarks and the instruction-count driver feed a network:
    model 0 (a random model) gets its own test signal; model 1 (the shipped one)
    gets what the processor hands it at its default settings, tones under a
    2 Hz swell after the default drive.
*/
inline std::vector<float> engineInputBlock (int model, int channel, int blockSize)
{
    if (model == 0)
        return random_model::signal (static_cast<std::uint32_t> (3 + channel), blockSize);

    std::vector<float> x (static_cast<std::size_t> (blockSize));

    for (int i = 0; i < blockSize; ++i)
    {
        const double t = i / 48000.0;
        const double swell = 0.5 + 0.5 * std::sin (2.0 * M_PI * 2.0 * t);
        const double tone = std::sin (2.0 * M_PI * (220.0 + 110.0 * channel) * t);
        x[static_cast<std::size_t> (i)] = static_cast<float> (0.4 * swell * tone * 0.0558 * 2.5);
    }

    return x;
}
