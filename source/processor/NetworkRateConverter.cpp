/*
 * Converts each channel between the host rate and the network's lower rate through half-band
 * stages: none below about 88.2 kHz, one stage each way up to about 176.4 kHz, and two from there.
 * prepare picks the factor, sets the reported delay and resets every stage. downsample and
 * upsample then run per channel, and each channel's stages keep their own history across calls.
 * How many low-rate samples a call yields or takes depends on the stages' phase, so callers go by
 * the returned counts.
 */
#include "processor/NetworkRateConverter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace
{
    // The filters were designed flat to 20 kHz at these host rates and above;
    // the half-hertz slack absorbs rates passed through float conversions.
    constexpr double lowestRateForTwo = 88200.0 - 0.5;
    constexpr double lowestRateForFour = 176400.0 - 0.5;

    std::size_t index (int channel) noexcept
    {
        assert (channel >= 0 && channel < NetworkRateConverter::maxChannels);
        return static_cast<std::size_t> (channel);
    }
} // namespace

int NetworkRateConverter::factorForRate (double hostRate) noexcept
{
    // For example, 192000 gives 4, 96000 gives 2 and 48000 gives 1.
    if (hostRate >= lowestRateForFour)
        return 4;

    if (hostRate >= lowestRateForTwo)
        return 2;

    return 1;
}

void NetworkRateConverter::prepare (double hostRate, int maxHostBlock) noexcept
{
    factor = factorForRate (hostRate);

    // Down and up each delay by the stage's latency at the stage's own rate.
    const int networkStage = NetworkDecimator::latency + NetworkInterpolator::latency;
    const int outerStage = OuterDecimator::latency + OuterInterpolator::latency;

    // With factor 4 the network stage runs at half the host rate, so each of its samples counts as
    // two host samples.
    if (factor == 4)
        latencySamples = outerStage + 2 * networkStage;
    else if (factor == 2)
        latencySamples = networkStage;
    else
        latencySamples = 0;

    // This is rounded up because an output falls on a stage's first input: 513 host samples at
    // factor 4 become 257 and then at most 129. A negative block counts as zero.
    maxLowRateSamples = (std::max (maxHostBlock, 0) + factor - 1) / factor;
    reset();
}

void NetworkRateConverter::reset() noexcept
{
    for (auto& stage : networkDown)
        stage.reset();

    for (auto& stage : networkUp)
        stage.reset();

    for (auto& stage : outerDown)
        stage.reset();

    for (auto& stage : outerUp)
        stage.reset();
}

int NetworkRateConverter::downsample (int channel, const float* hostIn, int numHostSamples, float* lowOut) noexcept
{
    const auto ch = index (channel);

    // Factor 1 passes the samples through, and a call done in place needs no copy.
    if (factor == 1)
    {
        if (lowOut != hostIn)
            std::copy_n (hostIn, numHostSamples, lowOut);

        return numHostSamples;
    }

    auto& network = networkDown[ch];
    auto& outer = outerDown[ch];
    int produced = 0;

    // In pieces the stages' buffers hold; a piece boundary changes nothing in the output.
    for (int start = 0; start < numHostSamples; start += chunk)
    {
        const int size = std::min (chunk, numHostSamples - start);

        if (factor == 2)
        {
            produced += network.process (hostIn + start, size, lowOut + produced);
        }
        else
        {
            // The outer stage halves into middle, and the network stage halves that again.
            const int numMiddle = outer.process (hostIn + start, size, middle.data());
            produced += network.process (middle.data(), numMiddle, lowOut + produced);
        }
    }

    return produced;
}

int NetworkRateConverter::upsample (int channel, const float* lowIn, float* hostOut, int numHostSamples) noexcept
{
    const auto ch = index (channel);

    if (factor == 1)
    {
        if (hostOut != lowIn)
            std::copy_n (lowIn, numHostSamples, hostOut);

        return numHostSamples;
    }

    auto& network = networkUp[ch];
    auto& outer = outerUp[ch];
    int consumed = 0;

    for (int start = 0; start < numHostSamples; start += chunk)
    {
        const int size = std::min (chunk, numHostSamples - start);

        if (factor == 2)
        {
            consumed += network.process (lowIn + consumed, hostOut + start, size);
        }
        else
        {
            // This direction works backwards. The outer stage's need for this piece sets how many
            // middle samples the network stage makes, and lowIn advances by what that stage took.
            const int numMiddle = outer.inputsFor (size);
            consumed += network.process (lowIn + consumed, middle.data(), numMiddle);
            outer.process (middle.data(), hostOut + start, size);
        }
    }

    // This is the number of low-rate samples read, which can be one more or fewer than
    // numHostSamples / factor depending on the phase.
    return consumed;
}
