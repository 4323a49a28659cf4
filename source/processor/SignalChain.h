#pragma once

#include "RT_LSTM.h"
#include "processor/BlockRamp.h"
#include "processor/FadeIn.h"
#include "processor/NetworkRateConverter.h"
#include "processor/SampleDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

class GainReductionAnalysis;

/**
    The whole audio path of one plug-in instance, as plain DSP: input gain,
    drive, the network pair, 20 Hz high-pass, trim, fade-in, the two meter
    taps, make-up, low shelf, dry mix and output gain.

    The network section (from the first tap to the second) runs at the rate
    the network was trained at: at 88.2/96 kHz at half the host rate, at
    176.4/192 kHz at a quarter, through NetworkRateConverter; the dry path and
    the make-up are delayed to stay in step, and getLatencySamples() says by
    how much (0 at 44.1 and 48 kHz, where nothing is converted).

    Two characters, each its own pair of networks (one model per character),
    can play: a change of character starts the incoming pair from a cleared
    state and runs it beside the playing one, unheard, until its gain
    reduction has caught up with the signal (characterWarmUpSeconds), then
    crossfades to it (characterCrossfadeSeconds) and stops the outgoing pair.
    A cleared network starts with no gain reduction, so switching straight
    to it would jump in level and click.

    Compress sets both the drive into the network and the make-up after it.
    Both follow one glide of the Compress value (and of the wet level), so
    that at every sample they belong to the same setting: moving the knob
    never lets the drive run ahead of the make-up.

    It knows nothing of parameters, hosts or editors: the processor reads its
    parameters once per block and hands them over as Settings. prepare() and
    setModel() run while no block is being processed; process() is real-time
    safe (no allocation, lock or system call) for any block length, because
    blocks longer than the prepared size run as several chunks.
*/
class SignalChain
{
public:
    /** One block's parameter values, in the units the controls show. */
    struct Settings
    {
        float compress = 0.0558f;       // drive into the network: gain compress x 2.5
        float wetDb = 0.0f;             // make-up trim of the processed signal
        float dryDb = -100.0f;          // the untouched input added back (-100 = none)
        float inputDb = 0.0f;           // level into the network
        float outputDb = 0.0f;          // final level of wet and dry together
        bool shelfEngaged = false;      // the resonant 120 Hz low shelf on the wet path
        int character = 0;              // which model plays (0 or 1)
    };

    static constexpr int numCharacters = 2;

    static constexpr float driveFactor = 2.5f;
    static constexpr float conditionedInputGain = 1.5f;
    static constexpr float trimGain = 0.2f;
    static constexpr double gainRampSeconds = 0.05;
    static constexpr float highPassFrequency = 20.0f;
    static constexpr float lowShelfFrequency = 120.0f;
    static constexpr float lowShelfQ = 3.5f;
    static constexpr float lowShelfGainFactor = 1.3f;

    // From a cleared state the punchy model comes within 0.5 dB of a running
    // network after 40-105 ms on a 200 Hz tone at -24...-6 dBFS and Compress
    // 0.0558...0.35; the smooth one is 2 dB loud after 50 ms and 0.4-0.9 dB
    // after 100 ms, and its slowest units keep it up to 0.9 dB loud for
    // several hundred milliseconds more. A switch to it rose 0.78 dB above
    // both settled levels after a 60 ms warm-up, 0.51 dB after 250 ms and
    // 0.33 dB after 400 ms (with the smooth model shipped before, 1.54 dB
    // after 60 ms). The change is heard that much later than asked.
    static constexpr double characterWarmUpSeconds = 0.25;
    static constexpr double characterCrossfadeSeconds = 0.025;

    /** The make-up level: the wet trim plus a fixed offset that falls as the drive rises. */
    static float makeupDecibels (float wetDb, float compress) noexcept;

    explicit SignalChain (GainReductionAnalysis& meterAnalysis);
    ~SignalChain();

    /** Sizes every scratch buffer for blocks of up to maxBlockSize samples, sets the
        filters for the rate and clears all state except the gains' ramps and the
        model. numOutputChannels is the channel count of the host's output bus.
    */
    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels);

    /** Clears the filters' and the networks' state. */
    void reset() noexcept;

    /** Installs a model into the two networks (left and right) of a character
        and clears their state. When that character is playing or coming in,
        it plays at once and the fade-in restarts. Not real-time safe (copies
        two networks): never call it while process() may run.
    */
    void setModel (const RT_LSTM& model, int character) noexcept;

    /** How long an incoming character runs unheard, and how long the crossfade
        to it takes; takes effect at the next prepare(). A switch with both at
        zero is a hard one (for comparisons).
    */
    void setCharacterSwitchTimes (double warmUpSeconds, double crossfadeSeconds) noexcept;

    /** Processes a block in place (one or two channels are processed; others
        pass through the level stages only). Silence until prepare() was called.
    */
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    bool isPrepared() const noexcept               { return preparedBlockSize > 0; }
    /** True when the playing character has a model. */
    bool isModelLoaded() const noexcept            { return slots[playing].loaded; }
    bool isModelConditioned() const noexcept       { return slots[playing].conditioned; }

    /** The character heard (the outgoing one until a crossfade is complete). */
    int getPlayingCharacter() const noexcept       { return playing; }
    bool isSwitchingCharacter() const noexcept     { return switching; }
    /** Counts the models installed so far: tells a caller that a load took place. */
    int getModelGeneration() const noexcept        { return modelGeneration; }
    int getFadeInBlocksLeft() const noexcept       { return fadeIn.getBlocksLeft(); }
    int getPreparedBlockSize() const noexcept      { return preparedBlockSize; }
    double getPreparedSampleRate() const noexcept  { return preparedSampleRate; }
    float getLastTrimGain() const noexcept         { return trimRamp.getLastValue(); }

    /** The delay the chain adds at the prepared rate, in host samples. */
    int getLatencySamples() const noexcept         { return rateConverter.getLatencySamples(); }

    /** How many host samples make one network sample at the prepared rate (1, 2 or 4). */
    int getNetworkRateFactor() const noexcept      { return rateConverter.getFactor(); }

    /** The make-up level the chain is gliding to (or holds), in dB. */
    float getMakeupDecibels() const noexcept       { return makeupDecibels (wetGlide.getTargetValue(), compressGlide.getTargetValue()); }

    /** The network of one channel (0 left, 1 right) of a character, for inspection. */
    const RT_LSTM& getNetwork (int channel, int character) const noexcept { return slots[character].networks[channel == 0 ? 0 : 1]; }

    /** The two meter taps of the last block: channel 0 the mean of the channels
        entering the networks, channel 1 the mean leaving fade-in.
    */
    const juce::AudioBuffer<float>& getMeterBuffer() const noexcept { return meterBuffer; }

    /** The three timed level stages, for inspection. */
    const juce::dsp::Gain<float>& getInputGain() const noexcept  { return inputGain; }
    const juce::dsp::Gain<float>& getDryGain() const noexcept    { return dryGain; }
    const juce::dsp::Gain<float>& getOutputGain() const noexcept { return outputGain; }

private:
    void processChunk (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;
    void computeDriveAndMakeup (const Settings& settings, int numSamples) noexcept;
    void applyDrive (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void applyMakeup (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void runNetworkSection (juce::AudioBuffer<float>& buffer, int numSamples, float compress) noexcept;
    void resetNetworks() noexcept;
    void restartCharacter (int character) noexcept;
    void followCharacter (int requested) noexcept;
    void runCharacters (juce::AudioBuffer<float>& buffer, int numSamples, float compress) noexcept;
    void runNetworks (int character, juce::AudioBuffer<float>& buffer, int numSamples, float compress) noexcept;
    void runHighPass (juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples) noexcept;
    void highPassMeterInput (int numSamples) noexcept;
    void runLowShelf (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void updateLowShelfCoefficients() noexcept;
    void pushIntoMeterBuffer (int channel, const juce::AudioBuffer<float>& source) noexcept;

    GainReductionAnalysis& meterTask;

    struct CharacterSlot
    {
        RT_LSTM networks[2];   // left, right
        bool loaded = false;
        bool conditioned = false;
    };

    CharacterSlot slots[numCharacters];
    int modelGeneration = 0;

    // The character switch, counted in network samples: `incoming` runs
    // beside `playing` while switching; it is heard from warmUpSamples on
    // and alone from warmUpSamples + crossfadeSamples.
    int playing = 0, incoming = 0;
    bool switching = false;
    bool followAtOnce = true;   // the next block takes the asked character directly (fresh state)
    int switchPosition = 0;
    int warmUpSamples = 0, crossfadeSamples = 0;
    double warmUpSeconds = characterWarmUpSeconds, crossfadeSeconds = characterCrossfadeSeconds;

    juce::dsp::Gain<float> inputGain, outputGain, dryGain;
    juce::SmoothedValue<float> compressGlide, wetGlide;
    bool glidesStarted = false;
    bool driveIsConstant = true, makeupIsConstant = true;
    float constantDrive = 0.0f, constantMakeup = 0.0f;
    BlockRamp trimRamp { 0.5f };
    FadeIn fadeIn;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> highPass;
    juce::dsp::IIR::Filter<float> meterInputHighPass;
    juce::dsp::IIR::Filter<float> lowShelfLeft, lowShelfRight;

    NetworkRateConverter rateConverter;
    SampleDelay dryDelay, makeupDelay;

    // Sized in prepare() so that process() never allocates.
    juce::AudioBuffer<float> meterBuffer;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> lowRateBuffer;   // the network section at its own rate
    juce::AudioBuffer<float> incomingBuffer;  // the incoming character's output while switching
    juce::AudioBuffer<float> gainCurves;      // per sample: drive (0) and make-up (1)
    int preparedBlockSize = 0;
    int outputChannels = 2;
    double preparedSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalChain)
};
