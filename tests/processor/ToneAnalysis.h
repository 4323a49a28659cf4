#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

/**
    Measurements on steady tones. Every frequency is snapped to a whole number
    of cycles over the measured stretch, so that projecting onto a sine and a
    cosine isolates that tone exactly: no window, no leakage, and what is left
    after removing it is everything else the system put out.
*/
namespace tone_analysis
{
    constexpr double pi = 3.14159265358979323846;

    /** The frequency nearest `target` with a whole number of cycles in `length` samples at `rate`. */
    inline double coherent (double target, double rate, int length)
    {
        return std::round (target * length / rate) * rate / length;
    }

    inline std::vector<float> tone (double frequency, double rate, int length, double amplitude = 1.0,
                                    double phase = 0.0)
    {
        std::vector<float> samples (static_cast<std::size_t> (length));

        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (i) / rate + phase));

        return samples;
    }

    struct Fit
    {
        double amplitude = 0.0;
        double phase = 0.0;     // of amplitude * sin (2 pi f n / rate + phase), n counted from `first`
        double residualRms = 0.0;
    };

    /** Least-squares sine at `frequency` over samples [first, first + length). */
    inline Fit fit (const std::vector<float>& samples, std::size_t first, int length, double frequency, double rate)
    {
        double sinSum = 0.0;
        double cosSum = 0.0;
        const double w = 2.0 * pi * frequency / rate;

        for (int i = 0; i < length; ++i)
        {
            const double x = samples[first + static_cast<std::size_t> (i)];
            sinSum += x * std::sin (w * i);
            cosSum += x * std::cos (w * i);
        }

        const double a = 2.0 * sinSum / length;
        const double b = 2.0 * cosSum / length;

        Fit result;
        result.amplitude = std::hypot (a, b);
        result.phase = std::atan2 (b, a);

        double residual = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const double e = samples[first + static_cast<std::size_t> (i)] - (a * std::sin (w * i) + b * std::cos (w * i));
            residual += e * e;
        }

        result.residualRms = std::sqrt (residual / length);
        return result;
    }

    inline double rms (const std::vector<float>& samples, std::size_t first, int length)
    {
        double sum = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const double x = samples[first + static_cast<std::size_t> (i)];
            sum += x * x;
        }

        return std::sqrt (sum / length);
    }

    inline double decibels (double ratio)
    {
        return 20.0 * std::log10 (std::max (ratio, 1.0e-15));
    }
} // namespace tone_analysis
