#include "processor/SignalChain.h"

#include "metering/GainReductionAnalysis.h"

#include <cmath>

namespace
{
    /** A second-order filter's state is made of its last two inputs and
        outputs, and a NaN or infinite input makes the output non-finite too,
        so the state can only be non-finite when one of the last two outputs is.
    */
    bool endsNonFinite (const float* samples, int numSamples) noexcept
    {
        for (int i = juce::jmax (0, numSamples - 2); i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                return true;

        return false;
    }
}

float SignalChain::makeupDecibels (float wetDb, float compress) noexcept
{
    // 52 x compress in single precision, the sums in double, rounded once to float.
    return (float) ((double) wetDb + 26.7 - (double) (52.0f * compress));
}

SignalChain::SignalChain (GainReductionAnalysis& meterAnalysis)
    : meterTask (meterAnalysis)
{
    // The second tap sits after the trim: the meter takes it out, so it shows the network's gain.
    meterTask.setGainBetweenTaps (trimGain);
}

SignalChain::~SignalChain() = default;

void SignalChain::prepare (double sampleRate, int maxBlockSize, int numOutputChannels)
{
    const auto maxBlock = juce::jmax (1, maxBlockSize);
    const juce::dsp::ProcessSpec stereoSpec { sampleRate, (juce::uint32) maxBlock, 2 };

    preparedSampleRate = sampleRate;
    preparedBlockSize = maxBlock;
    outputChannels = numOutputChannels;

    rateConverter.prepare (sampleRate, maxBlock);
    const auto networkRate = sampleRate / rateConverter.getFactor();
    const auto maxNetworkBlock = juce::jmax (1, rateConverter.getMaxLowRateSamples());
    lowRateBuffer.setSize (2, maxNetworkBlock);
    lowRateBuffer.clear();

    const auto latency = rateConverter.getLatencySamples();
    dryDelay.prepare (2, latency);
    makeupDelay.prepare (1, latency);
    gainCurves.setSize (2, maxBlock);

    // The filter, the meter and the taps live in the network's section.
    *highPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (networkRate, highPassFrequency);
    highPass.prepare ({ networkRate, (juce::uint32) maxNetworkBlock, 2 });
    meterInputHighPass.coefficients = highPass.state;
    meterInputHighPass.prepare ({ networkRate, (juce::uint32) maxNetworkBlock, 1 });

    resetNetworks();
    warmUpSamples = juce::roundToInt (warmUpSeconds * networkRate);
    crossfadeSamples = juce::roundToInt (crossfadeSeconds * networkRate);
    incomingBuffer.setSize (2, maxNetworkBlock);
    incomingBuffer.clear();

    meterTask.prepare (networkRate, maxNetworkBlock, 2);
    meterBuffer.setSize (2, maxNetworkBlock);
    meterTask.reset();
    meterBuffer.clear();

    updateLowShelfCoefficients();
    lowShelfLeft.reset();
    lowShelfRight.reset();

    for (auto* gain : { &inputGain, &outputGain, &dryGain })
    {
        gain->prepare (stereoSpec);
        gain->setRampDurationSeconds (gainRampSeconds);
    }

    compressGlide.reset (sampleRate, gainRampSeconds);
    wetGlide.reset (sampleRate, gainRampSeconds);
    glidesStarted = false;

    dryBuffer.setSize (2, maxBlock);
}

void SignalChain::reset() noexcept
{
    highPass.reset();
    meterInputHighPass.reset();
    lowShelfLeft.reset();
    lowShelfRight.reset();
    resetNetworks();
    rateConverter.reset();
    dryDelay.reset();
    makeupDelay.reset();
}

void SignalChain::resetNetworks() noexcept
{
    for (auto& slot : slots)
        for (auto& network : slot.networks)
            network.reset();

    // Every network starts afresh: the next block may take the character it
    // is asked for without a crossfade.
    switching = false;
    followAtOnce = true;
}

void SignalChain::setModel (const RT_LSTM& model, int character) noexcept
{
    character = juce::jlimit (0, numCharacters - 1, character);
    auto& slot = slots[character];

    for (auto& network : slot.networks)
    {
        network = model;
        network.reset();
    }

    slot.conditioned = model.getInputSize() != 1;
    slot.loaded = true;
    ++modelGeneration;

    // A model replacing the one heard (or about to be) comes in through the
    // fade-in, as a first model does; one for the other character waits
    // until that character is asked for.
    if (character == playing || (switching && character == incoming) || ! slots[playing].loaded)
    {
        playing = character;
        switching = false;
        followAtOnce = true;
        fadeIn.restart();
    }
}

void SignalChain::setCharacterSwitchTimes (double warmUp, double crossfade) noexcept
{
    warmUpSeconds = juce::jmax (0.0, warmUp);
    crossfadeSeconds = juce::jmax (0.0, crossfade);
}

void SignalChain::restartCharacter (int character) noexcept
{
    for (auto& network : slots[character].networks)
        network.reset();
}

void SignalChain::followCharacter (int requested) noexcept
{
    static_assert (numCharacters == 2, "a switch goes from one character to the other");

    if (requested < 0 || requested >= numCharacters || ! slots[requested].loaded)
        return;

    if (followAtOnce)
    {
        followAtOnce = false;
        switching = false;

        if (requested != playing)
        {
            restartCharacter (requested);
            playing = requested;
        }

        return;
    }

    if (! switching)
    {
        if (requested == playing)
            return;

        restartCharacter (requested);

        // A conditioned and a plain network take their input differently
        // (a fixed gain, or the drive): no crossfade between them, the new
        // one comes in through the fade-in.
        if (slots[requested].conditioned != slots[playing].conditioned)
        {
            playing = requested;
            fadeIn.restart();
            return;
        }

        incoming = requested;
        switchPosition = 0;
        switching = true;
        return;
    }

    if (requested == incoming)
        return;

    // Asked back for the character still playing. Before the crossfade the
    // incoming one was never heard; during it the two swap roles at the same
    // mix, so the crossfade turns round where it is.
    if (switchPosition < warmUpSamples)
    {
        switching = false;
        return;
    }

    std::swap (playing, incoming);
    switchPosition = warmUpSamples + juce::jmax (0, crossfadeSamples - (switchPosition - warmUpSamples));
}

void SignalChain::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    if (numSamples <= preparedBlockSize)
    {
        processChunk (buffer, settings);
        return;
    }

    // Hosts may send more than they announced; the scratch buffers and the
    // meter rings are sized for the announced block.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (chunk, settings);
    }
}

void SignalChain::processChunk (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto m = buffer.getNumChannels();

    const auto dryChannels = juce::jmin (m, dryBuffer.getNumChannels());
    dryBuffer.setSize (dryChannels, n, false, false, true);

    for (int ch = 0; ch < dryChannels; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    dryDelay.process (dryBuffer.getArrayOfWritePointers(), dryChannels, n);

    inputGain.setGainDecibels (settings.inputDb);
    outputGain.setGainDecibels (settings.outputDb);
    dryGain.setGainDecibels (settings.dryDb);
    computeDriveAndMakeup (settings, n);
    followCharacter (settings.character);

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    inputGain.process (context);

    if (isModelLoaded())
    {
        if (isModelConditioned())
            buffer.applyGain (0, n, conditionedInputGain);
        else
            applyDrive (buffer, n);
    }

    runNetworkSection (buffer, n, settings.compress);
    applyMakeup (buffer, n);

    if (settings.shelfEngaged && n > 0)
        runLowShelf (buffer, n);

    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));

    for (int ch = 0; ch < dryChannels; ++ch)
        buffer.addFrom (ch, 0, dryBuffer, ch, 0, n);

    outputGain.process (context);
}

void SignalChain::computeDriveAndMakeup (const Settings& settings, int n) noexcept
{
    if (! glidesStarted)
    {
        compressGlide.setCurrentAndTargetValue (settings.compress);
        wetGlide.setCurrentAndTargetValue (settings.wetDb);
        glidesStarted = true;
    }
    else
    {
        compressGlide.setTargetValue (settings.compress);
        wetGlide.setTargetValue (settings.wetDb);
    }

    auto* drive = gainCurves.getWritePointer (0);
    auto* makeup = gainCurves.getWritePointer (1);

    if (compressGlide.isSmoothing() || wetGlide.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto compress = compressGlide.getNextValue();
            drive[i] = compress * driveFactor;
            makeup[i] = juce::Decibels::decibelsToGain (makeupDecibels (wetGlide.getNextValue(), compress));
        }

        driveIsConstant = makeupIsConstant = false;
    }
    else
    {
        constantDrive = compressGlide.getTargetValue() * driveFactor;
        constantMakeup = juce::Decibels::decibelsToGain (makeupDecibels (wetGlide.getTargetValue(), compressGlide.getTargetValue()));
        driveIsConstant = makeupIsConstant = true;
    }

    // The make-up meets the signal after the network section's delay.
    if (makeupDelay.getDelay() > 0)
    {
        if (makeupIsConstant)
            juce::FloatVectorOperations::fill (makeup, constantMakeup, n);

        makeupDelay.process (&makeup, 1, n);
        makeupIsConstant = false;
    }
}

void SignalChain::applyDrive (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (driveIsConstant)
    {
        buffer.applyGain (0, n, constantDrive);
        return;
    }

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gainCurves.getReadPointer (0), n);
}

void SignalChain::applyMakeup (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (makeupIsConstant)
    {
        buffer.applyGain (0, n, constantMakeup);
        return;
    }

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gainCurves.getReadPointer (1), n);
}

void SignalChain::runNetworkSection (juce::AudioBuffer<float>& buffer, int n, float compress) noexcept
{
    const auto factor = rateConverter.getFactor();
    const auto channels = juce::jmin (buffer.getNumChannels(), 2);

    // At the rates the network was trained at the section runs in place.
    juce::AudioBuffer<float> section;
    auto sectionLength = n;

    if (factor == 1)
    {
        section.setDataToReferTo (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    }
    else
    {
        for (int ch = 0; ch < channels; ++ch)
            sectionLength = rateConverter.downsample (ch, buffer.getReadPointer (ch), n, lowRateBuffer.getWritePointer (ch));

        section.setDataToReferTo (lowRateBuffer.getArrayOfWritePointers(), channels, sectionLength);
    }

    if (isModelLoaded())
    {
        meterBuffer.setSize (2, sectionLength, false, false, true);
        pushIntoMeterBuffer (0, section);
        highPassMeterInput (sectionLength);
        runCharacters (section, sectionLength, compress);
    }

    juce::dsp::AudioBlock<float> sectionBlock (section);
    runHighPass (sectionBlock, section.getNumChannels(), sectionLength);
    trimRamp.apply (section, sectionLength, trimGain, 1.0f);
    fadeIn.apply (section, sectionLength);

    // The first tap is skipped while no model is loaded; the second always
    // needs the buffer at this block's length.
    meterBuffer.setSize (2, sectionLength, false, false, true);
    pushIntoMeterBuffer (1, section);
    meterTask.pushSamples (meterBuffer);

    if (factor != 1)
        for (int ch = 0; ch < channels; ++ch)
            rateConverter.upsample (ch, lowRateBuffer.getReadPointer (ch), buffer.getWritePointer (ch), n);
}

void SignalChain::runCharacters (juce::AudioBuffer<float>& buffer, int n, float compress) noexcept
{
    if (! switching)
    {
        runNetworks (playing, buffer, n, compress);
        return;
    }

    // Both characters hear the same input; the incoming one works on a copy.
    const auto channels = juce::jmin (buffer.getNumChannels(), 2);

    for (int ch = 0; ch < channels; ++ch)
        incomingBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    juce::AudioBuffer<float> incomingSection (incomingBuffer.getArrayOfWritePointers(), channels, n);
    runNetworks (playing, buffer, n, compress);
    runNetworks (incoming, incomingSection, n, compress);

    // Raised-cosine weights of the incoming output: the two outputs are
    // almost the same signal, so the weights add up to one (an equal-power
    // fade would bump the level), and the fade starts and ends without a kink.
    const auto fadeStart = warmUpSamples;
    const auto fadeEnd = warmUpSamples + crossfadeSamples;
    float* heard[2] {};
    const float* coming[2] {};

    for (int ch = 0; ch < channels; ++ch)
    {
        heard[ch] = buffer.getWritePointer (ch);
        coming[ch] = incomingSection.getReadPointer (ch);
    }

    for (int i = 0; i < n; ++i, ++switchPosition)
    {
        if (switchPosition < fadeStart)
            continue;

        const auto weight = switchPosition >= fadeEnd
                                ? 1.0f
                                : 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) (switchPosition - fadeStart)
                                                          / (float) crossfadeSamples);

        for (int ch = 0; ch < channels; ++ch)
            heard[ch][i] += weight * (coming[ch][i] - heard[ch][i]);
    }

    if (switchPosition >= fadeEnd)
    {
        playing = incoming;
        switching = false;
    }
}

void SignalChain::runNetworks (int character, juce::AudioBuffer<float>& buffer, int n, float compress) noexcept
{
    auto& slot = slots[character];
    auto& left = slot.networks[0];
    auto& right = slot.networks[1];

    // A stereo pair advances both networks together, sample by sample: the
    // two recurrences hide each other's latency (same bits as one by one).
    if (! slot.conditioned && buffer.getNumChannels() >= 2)
    {
        RT_LSTM::processPair (left, right, buffer.getWritePointer (0), buffer.getWritePointer (1), n);
        return;
    }

    for (int ch = 0; ch < buffer.getNumChannels() && ch < 2; ++ch)
    {
        auto& engine = ch == 0 ? left : right;
        auto* data = buffer.getWritePointer (ch);

        if (slot.conditioned)
            engine.process (data, compress, data, n);
        else
            engine.process (data, data, n);
    }
}

void SignalChain::runHighPass (juce::dsp::AudioBlock<float>& block, int m, int n) noexcept
{
    auto filtered = block.getSubsetChannelBlock (0, (size_t) juce::jmin (m, 2));
    highPass.process (juce::dsp::ProcessContextReplacing<float> (filtered));

    // A NaN or infinite sample would leave the filters' state non-finite and
    // every later block NaN: such a state is cleared for the next block (the
    // engines clear their own).
    for (int ch = 0; ch < m && ch < 2; ++ch)
        if (endsNonFinite (block.getChannelPointer ((size_t) ch), n))
            highPass.reset();
}

// The output tap follows the high-pass, so the input tap goes through the same
// filter: otherwise a DC offset or rumble, which the network passes and the
// filter removes, reads as gain reduction (a 16-bit file's one-LSB offset in a
// pause pinned the meter at -90 dB).
void SignalChain::highPassMeterInput (int n) noexcept
{
    auto* tap = meterBuffer.getWritePointer (0);

    for (int i = 0; i < n; ++i)
        tap[i] = meterInputHighPass.processSample (tap[i]);

    if (endsNonFinite (tap, n))
        meterInputHighPass.reset();
}

void SignalChain::runLowShelf (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = outputChannels > 1 && buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        left[i] = lowShelfLeft.processSample (left[i]);

        if (right != nullptr)
            right[i] = lowShelfRight.processSample (right[i]);
    }

    if (endsNonFinite (left, n))
        lowShelfLeft.reset();

    if (right != nullptr && endsNonFinite (right, n))
        lowShelfRight.reset();
}

void SignalChain::updateLowShelfCoefficients() noexcept
{
    // The filters own their coefficient storage from construction on: this
    // writes into it and allocates nothing.
    const auto shelf = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (preparedSampleRate, lowShelfFrequency,
                                                                               lowShelfQ, lowShelfGainFactor);
    *lowShelfLeft.coefficients = shelf;
    *lowShelfRight.coefficients = shelf;
}

void SignalChain::pushIntoMeterBuffer (int channel, const juce::AudioBuffer<float>& source) noexcept
{
    const auto n = source.getNumSamples();
    const auto numChannels = source.getNumChannels();

    if (numChannels == 0)
        return;

    meterBuffer.copyFrom (channel, 0, source, 0, 0, n);

    for (int ch = 1; ch < numChannels; ++ch)
        meterBuffer.addFrom (channel, 0, source, ch, 0, n);

    meterBuffer.applyGain (channel, 0, n, 1.0f / (float) numChannels);
}
