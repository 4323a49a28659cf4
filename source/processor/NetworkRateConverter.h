#pragma once

#include "HalfbandCoefficients.h"
#include "HalfbandDecimator.h"
#include "HalfbandInterpolator.h"

#include <array>

/**
    Carries the network between the host rate and the 44.1/48 kHz family it was
    trained at, so that its attack and release do not shrink with the rate.

    Factor 1 (host rates below 88.2 kHz): a plain copy, no latency.
    Factor 2 (88.2 kHz up to 176.4 kHz): one half-band stage each way.
    Factor 4 (176.4 kHz and above): two cascaded half-band stages each way.

    A rate between the families (64 kHz, 120 kHz...) gets the largest factor that
    still leaves the network at least 44.1 kHz, because the filters
    are flat to 20 kHz only down to there: 64 and 80 kHz run at the host rate,
    120 kHz at 60 kHz, 384 kHz at 96 kHz.

    Per block and channel the chain calls
        const int numLow = downsample (channel, in, numHostSamples, low);
        ... the network over low[0 .. numLow) ...
        upsample (channel, low, out, numHostSamples);
    Any block size works, 1 included. numLow is numHostSamples / factor
    rounded up or down according to the phase the previous blocks left, never
    more than getMaxLowRateSamples(); upsample consumes exactly the numLow that
    the matching downsample produced. The round trip of a signal below 20 kHz
    is that signal delayed by getLatencySamples() host samples.

    All storage is in the object itself (about 10 KB): nothing is
    allocated, locked or waited on anywhere, and downsample/upsample do the same
    work per sample whatever the block size.
*/
class NetworkRateConverter
{
public:
    static constexpr int maxChannels = 2;

    /** The factor prepare() picks for a host rate. */
    static int factorForRate (double hostRate) noexcept;

    /** Chooses the factor for the rate and clears the filters. */
    void prepare (double hostRate, int maxHostBlock) noexcept;

    /** Clears the filters of every channel and restarts the phase, as after prepare(). */
    void reset() noexcept;

    int getFactor() const noexcept { return factor; }

    /** Delay of the round trip at the host rate; 0 at factor 1. */
    int getLatencySamples() const noexcept { return latencySamples; }

    /** The most low-rate samples one block of at most maxHostBlock can produce. */
    int getMaxLowRateSamples() const noexcept { return maxLowRateSamples; }

    /** Decimates one block of one channel; returns the number of low-rate samples
        written. `lowOut` may be `hostIn` (it is written behind the reading). */
    int downsample (int channel, const float* hostIn, int numHostSamples, float* lowOut) noexcept;

    /** Interpolates one block of one channel back to numHostSamples host samples;
        returns the number of low-rate samples consumed. `lowIn` and `hostOut` must
        not overlap unless the factor is 1. */
    int upsample (int channel, const float* lowIn, float* hostOut, int numHostSamples) noexcept;

private:
    using NetworkDecimator = HalfbandDecimator<halfband_coefficients::network>;
    using NetworkInterpolator = HalfbandInterpolator<halfband_coefficients::network>;
    using OuterDecimator = HalfbandDecimator<halfband_coefficients::outer>;
    using OuterInterpolator = HalfbandInterpolator<halfband_coefficients::outer>;

    // The stage next to the network runs at twice the network rate in both
    // modes; at 4x the outer stage sits between it and the host.
    std::array<NetworkDecimator, maxChannels> networkDown;
    std::array<NetworkInterpolator, maxChannels> networkUp;
    std::array<OuterDecimator, maxChannels> outerDown;
    std::array<OuterInterpolator, maxChannels> outerUp;

    // Host samples per pass through the stages, and the middle rate's samples of one pass.
    static constexpr int chunk = OuterDecimator::maxInputs;
    static_assert (chunk <= OuterInterpolator::maxOutputs && chunk <= NetworkDecimator::maxInputs
                   && chunk <= NetworkInterpolator::maxOutputs);
    std::array<float, chunk / 2> middle {};

    int factor = 1;
    int latencySamples = 0;
    int maxLowRateSamples = 0;
};
