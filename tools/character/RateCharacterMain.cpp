// plumtide-rate-character: the compressor's timing and static curve at every
// host rate, measured through the whole processor (input to output, dry mix
// off), each rate against 48 kHz; 22.05, 32 and 64 kHz, where the network runs
// at the host rate, follow the six rates the plug-in is built for.
//
//     plumtide-rate-character [--curves]
//
// Attack and release: a tone of about 1 kHz (a whole number of samples per
// cycle at each rate) steps from -45 to -15 dBFS and back, levels taken at the
// network's input (after the drive). The gain is the output's amplitude at the
// tone's frequency over one cycle divided by the input's (the DC and the
// harmonics the network adds, which a step makes ring through the high-pass,
// are left out), with the output advanced by the latency the processor
// reports; a time is where the gain in dB has made 63 % of its change, from
// the step to the centre of the first window past it.
// Static curve: each input level from -60 to +6 dBFS, 3 dB apart, held for a
// second from a fresh start; the output level over the last 200 ms.

#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 22050.0, 32000.0, 64000.0 };
    constexpr float defaultCompress = 0.0558f;

    struct Rendered
    {
        std::vector<float> output;
        int latency = 0;
        float heldCompress = 0.0f;
    };

    float heldCompressValue (float compress)
    {
        ScopedTemporaryHome home;
        LarkspanAudioProcessor p;
        auto* param = p.valueTreeState->getParameter ("CompKnob");
        param->setValueNotifyingHost (param->convertTo0to1 (compress));
        return p.valueTreeState->getRawParameterValue ("CompKnob")->load();
    }

    Rendered render (double rate, float compress, const std::vector<float>& input)
    {
        ScopedTemporaryHome home;
        LarkspanAudioProcessor p;
        auto* param = p.valueTreeState->getParameter ("CompKnob");
        param->setValueNotifyingHost (param->convertTo0to1 (compress));
        p.prepareToPlay (rate, blockSize);

        Rendered result;
        result.latency = p.getLatencySamples();
        result.heldCompress = p.valueTreeState->getRawParameterValue ("CompKnob")->load();

        // The input is followed by the latency's worth of silence so that all of it comes out.
        const auto total = (int) input.size() + result.latency;
        result.output.assign ((size_t) total, 0.0f);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, total - start);
            buffer.setSize (2, n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                const auto index = (size_t) (start + i);
                const auto x = index < input.size() ? input[index] : 0.0f;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            p.processBlock (buffer, midi);

            for (int i = 0; i < n; ++i)
                result.output[(size_t) (start + i)] = buffer.getSample (0, i);
        }

        // Output sample i + latency belongs to input sample i.
        result.output.erase (result.output.begin(), result.output.begin() + result.latency);
        return result;
    }

    int samplesPerCycle (double rate)
    {
        return (int) std::lround (rate / 1000.0);
    }

    std::vector<float> toneSegments (double rate, const std::vector<std::pair<double, double>>& secondsAndAmplitudes)
    {
        const auto period = samplesPerCycle (rate);
        std::vector<float> signal;
        int64_t position = 0;

        for (const auto& [seconds, amplitude] : secondsAndAmplitudes)
        {
            const auto length = (int64_t) std::llround (seconds * rate);

            for (int64_t i = 0; i < length; ++i, ++position)
                signal.push_back ((float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi
                                                                  * (double) (position % period) / (double) period)));
        }

        return signal;
    }

    double rms (const std::vector<float>& x, int64_t end, int length)
    {
        double sum = 0.0;

        for (auto i = end - length; i < end; ++i)
            sum += (double) x[(size_t) i] * (double) x[(size_t) i];

        return std::sqrt (sum / (double) length);
    }

    /** Amplitude of the tone's frequency in the window of one cycle ending just before end. */
    double fundamental (const std::vector<float>& x, int64_t end, int period)
    {
        double re = 0.0, im = 0.0;

        for (int k = 0; k < period; ++k)
        {
            const auto phase = 2.0 * juce::MathConstants<double>::pi * (double) k / (double) period;
            const auto value = (double) x[(size_t) (end - period + k)];
            re += value * std::cos (phase);
            im += value * std::sin (phase);
        }

        return 2.0 * std::sqrt (re * re + im * im) / (double) period;
    }

    /** Gain in dB at the tone's frequency of the window of one cycle ending just
        before end: the DC and the harmonics the network adds are left out.
    */
    double gainDb (const std::vector<float>& in, const std::vector<float>& out, int64_t end, int period)
    {
        return 20.0 * std::log10 (fundamental (out, end, period) / fundamental (in, end, period));
    }

    double meanGainDb (const std::vector<float>& in, const std::vector<float>& out, int64_t from, int64_t to, int period)
    {
        double sum = 0.0;
        int count = 0;

        for (auto end = from + period; end <= to; end += period, ++count)
            sum += gainDb (in, out, end, period);

        return sum / count;
    }

    /** Milliseconds from the step at stepIndex until the gain has made 63 % of
        its change from the level before the step to the level settled at settledEnd.
    */
    double timeConstantMs (const std::vector<float>& in, const std::vector<float>& out, double rate,
                           int64_t stepIndex, int64_t settledEnd)
    {
        const auto period = samplesPerCycle (rate);
        const auto before = meanGainDb (in, out, stepIndex - (int64_t) (0.2 * rate), stepIndex, period);
        const auto after = meanGainDb (in, out, settledEnd - (int64_t) (0.1 * rate), settledEnd, period);
        const auto threshold = before + 0.63 * (after - before);
        const auto sign = after > before ? 1.0 : -1.0;

        auto previous = gainDb (in, out, stepIndex + period, period) - threshold;

        if (sign * previous >= 0.0)
            return 0.5 * period / rate * 1000.0;

        for (auto end = stepIndex + period + 1; end <= settledEnd; ++end)
        {
            const auto current = gainDb (in, out, end, period) - threshold;

            if (sign * current >= 0.0)
            {
                const auto fraction = previous / (previous - current);
                const auto centre = (double) (end - 1) + fraction - 0.5 * (period - 1) - (double) stepIndex;
                return centre / rate * 1000.0;
            }

            previous = current;
        }

        return -1.0;
    }

    struct Character
    {
        int latency = 0;
        double attackMs = 0.0, releaseMs = 0.0;
        std::vector<double> curveDb;
    };

    constexpr double firstLevelDb = -60.0, lastLevelDb = 6.0, levelStepDb = 3.0;

    Character measure (double rate, float compress)
    {
        Character c;
        const auto drive = (double) heldCompressValue (compress) * SignalChain::driveFactor;
        const auto low = std::pow (10.0, -45.0 / 20.0) / drive;
        const auto high = std::pow (10.0, -15.0 / 20.0) / drive;

        const auto steps = toneSegments (rate, { { 1.0, low }, { 1.0, high }, { 1.5, low } });
        const auto result = render (rate, compress, steps);
        c.latency = result.latency;

        const auto up = (int64_t) std::llround (1.0 * rate);
        const auto down = (int64_t) std::llround (2.0 * rate);
        const auto end = (int64_t) steps.size();
        c.attackMs = timeConstantMs (steps, result.output, rate, up, down);
        c.releaseMs = timeConstantMs (steps, result.output, rate, down, end);

        for (auto level = firstLevelDb; level <= lastLevelDb + 1.0e-9; level += levelStepDb)
        {
            const auto tone = toneSegments (rate, { { 1.0, std::pow (10.0, level / 20.0) } });
            const auto out = render (rate, compress, tone).output;
            const auto window = (int) (0.2 * rate) / samplesPerCycle (rate) * samplesPerCycle (rate);
            // Level as the peak of a sine of the same RMS.
            c.curveDb.push_back (20.0 * std::log10 (rms (out, (int64_t) out.size(), window) * std::sqrt (2.0)));
        }

        return c;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto printCurves = argc > 1 && juce::String (argv[1]) == "--curves";

    for (const auto compress : { defaultCompress, 0.35f })
    {
        std::vector<Character> results;

        for (const auto rate : rates)
            results.push_back (measure (rate, compress));

        const auto& reference = results[1];
        std::printf ("\nCompress %.4f (held %.4f)\n", (double) compress, (double) heldCompressValue (compress));
        std::printf ("| Host rate | Latency | Attack (ms) | vs 48 kHz | Release (ms) | vs 48 kHz | Static curve, worst vs 48 kHz |\n");
        std::printf ("|---|---|---|---|---|---|---|\n");

        for (size_t r = 0; r < results.size(); ++r)
        {
            const auto& c = results[r];
            double worst = 0.0, worstLevel = 0.0;

            for (size_t i = 0; i < c.curveDb.size(); ++i)
            {
                const auto difference = c.curveDb[i] - reference.curveDb[i];

                if (std::abs (difference) > std::abs (worst))
                {
                    worst = difference;
                    worstLevel = firstLevelDb + levelStepDb * (double) i;
                }
            }

            std::printf ("| %g kHz | %d | %.2f | %+.1f %% | %.1f | %+.1f %% | %+.3f dB (at %+.0f dBFS) |\n",
                         rates[r] / 1000.0, c.latency,
                         c.attackMs, 100.0 * (c.attackMs / reference.attackMs - 1.0),
                         c.releaseMs, 100.0 * (c.releaseMs / reference.releaseMs - 1.0),
                         worst, worstLevel);
        }

        if (printCurves)
        {
            std::printf ("\nStatic curve, output dBFS (input dBFS in the first column)\n| In |");

            for (const auto rate : rates)
                std::printf (" %.1f |", rate / 1000.0);

            std::printf ("\n");

            for (size_t i = 0; i < reference.curveDb.size(); ++i)
            {
                std::printf ("| %+.0f |", firstLevelDb + levelStepDb * (double) i);

                for (const auto& c : results)
                    std::printf (" %.2f |", c.curveDb[i]);

                std::printf ("\n");
            }
        }
    }

    return 0;
}
