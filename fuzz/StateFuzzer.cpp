// setStateInformation on arbitrary bytes, then getStateInformation and one
// processed block. A refused blob must leave the previous state exactly as it
// was; whatever is accepted must leave every parameter finite and in range and
// the audio finite.

#include "FuzzEnvironment.h"
#include "StateOracle.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
    struct Target
    {
        FuzzEnvironment environment;
        LarkspanAudioProcessor processor;
        juce::MemoryBlock initialState;
        juce::AudioBuffer<float> buffer { 2, 256 };
        juce::MidiBuffer midi;

        Target()
        {
            processor.setRateAndBufferSizeDetails (44100.0, 256);
            processor.prepareToPlay (44100.0, 256);
            processor.getStateInformation (initialState);
        }
    };

    Target* target = nullptr;

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = new Target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = target->processor;

    // Every input starts from the same state.
    p.setStateInformation (target->initialState.getData(), (int) target->initialState.getSize());

    juce::MemoryBlock before;
    p.getStateInformation (before);

    p.setStateInformation (data, (int) size);

    juce::MemoryBlock after;
    p.getStateInformation (after);

    // Only a changed state is put to the oracle: the blob was accepted, so
    // JUCE's reader may see it (it trusts the counts in damaged blobs).
    if (after != before && StateOracle::isRefused (data, size))
        fail ("a refused blob changed the state");

    if (! juce::ValueTree::readFromData (after.getData(), after.getSize()).isValid())
        fail ("the saved state does not read back");

    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();

        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            fail ("a parameter is outside its range");
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < target->buffer.getNumSamples(); ++i)
            target->buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) i + (float) ch));

    p.processBlock (target->buffer, target->midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < target->buffer.getNumSamples(); ++i)
            if (! std::isfinite (target->buffer.getSample (ch, i)))
                fail ("the processed block is not finite");

    return 0;
}
