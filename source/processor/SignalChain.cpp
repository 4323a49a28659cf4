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

    lstmLeft.reset();
    lstmRight.reset();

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
    lowShelfLeft.reset();
    lowShelfRight.reset();
    lstmLeft.reset();
    lstmRight.reset();
    rateConverter.reset();
    dryDelay.reset();
    makeupDelay.reset();
}

void SignalChain::setModel (const RT_LSTM& model) noexcept
{
    lstmLeft = model;
    lstmRight = model;
    lstmLeft.reset();
    lstmRight.reset();
    modelIsConditioned = model.getInputSize() != 1;
    modelLoaded = true;
    ++modelGeneration;
    fadeIn.restart();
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

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    inputGain.process (context);

    if (modelLoaded)
    {
        if (modelIsConditioned)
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

    if (modelLoaded)
    {
        meterBuffer.setSize (2, sectionLength, false, false, true);
        pushIntoMeterBuffer (0, section);
        runNetworks (section, sectionLength, compress);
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

void SignalChain::runNetworks (juce::AudioBuffer<float>& buffer, int n, float compress) noexcept
{
    // A stereo pair advances both networks together, sample by sample: the
    // two recurrences hide each other's latency (same bits as one by one).
    if (! modelIsConditioned && buffer.getNumChannels() >= 2)
    {
        RT_LSTM::processPair (lstmLeft, lstmRight, buffer.getWritePointer (0), buffer.getWritePointer (1), n);
        return;
    }

    for (int ch = 0; ch < buffer.getNumChannels() && ch < 2; ++ch)
    {
        auto& engine = ch == 0 ? lstmLeft : lstmRight;
        auto* data = buffer.getWritePointer (ch);

        if (modelIsConditioned)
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
