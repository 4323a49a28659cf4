/*
 * Drives the processor offline the way a host would. Parameters are set from command-line text,
 * each checked against its own kind and range, and automation curves are built with the same
 * checks. run() then primes the processor with silence and feeds the input through it block by
 * block, so curves must be added before run() to take effect. The meter task is driven from run()
 * on audio time. Each processed block is measured for peak and over-range samples before going to
 * the optional writers, report and progress bar.
 */
#include "Renderer.h"

#include "AudioInput.h"
#include "LevelReport.h"
#include "ProgressBar.h"
#include "RenderOptions.h"
#include "processor/StateBlobCheck.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
    [[noreturn]] void failUsage (const juce::String& message)
    {
        // Every usage error leaves as std::invalid_argument carrying the text meant for the user;
        // because this is [[noreturn]], findParameterOrThrow and parseValue can end on it without
        // a return.
        throw std::invalid_argument (message.toStdString());
    }

    juce::String formatPlain (float value)
    {
        // Four decimals, then trailing zeros and a bare point are trimmed: 0.25f gives "0.2500"
        // then "0.25", and -20.0f gives "-20.0000", "-20." and "-20".
        return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    /** "Smooth (0) or Punchy (1)". */
    juce::String describeChoices (const juce::AudioParameterChoice& choice)
    {
        juce::StringArray items;

        for (int i = 0; i < choice.choices.size(); ++i)
            items.add (choice.choices[i] + " (" + juce::String (i) + ")");

        // Items are joined with commas and the last comma becomes " or ": "Smooth (0), Punchy (1)"
        // turns into "Smooth (0) or Punchy (1)"; a single item has no comma and stays as it is.
        return items.joinIntoString (", ").replace (", " + items[items.size() - 1], " or " + items[items.size() - 1]);
    }

    /** What the numbers of a switch do, for help texts and messages. */
    juce::String getSwitchMeaning (const juce::String& id)
    {
        if (id == "boostButton")
            return "0 = the +2.3 dB low shelf at 120 Hz is engaged (the panel's lamp lit), 1 = no shelf (default)";

        return "0 = off, 1 = on";
    }
}

Renderer::Renderer (LarkspanAudioProcessor& processorToRun)
    : processor (processorToRun)
{
}

juce::RangedAudioParameter* Renderer::findParameter (const juce::String& id) const
{
    // Only ranged parameters can be found by ID; the first match in the processor's parameter
    // order wins, and nullptr means none has that ID.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

juce::RangedAudioParameter& Renderer::findParameterOrThrow (const juce::String& id) const
{
    if (auto* parameter = findParameter (id))
        return *parameter;

    juce::StringArray known;

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            known.add (ranged->getParameterID());

    failUsage ("unknown parameter '" + id + "'; the parameters are " + known.joinIntoString (", "));
}

float Renderer::parseValue (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto id = parameter.getParameterID();

    // The result is in the parameter's own units, not normalised: 0 or 1 for a switch, the index
    // for a choice, the number itself otherwise; callers convert with convertTo0to1 when setting.
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        // Only the stored numbers: "on" and "off" have read both ways round
        // for the boost switch (0 engages its shelf).
        const auto trimmed = text.trim();

        if (trimmed == "1")
            return 1.0f;

        if (trimmed == "0")
            return 0.0f;

        failUsage ("--" + id + " is a switch: give 0 or 1 (" + getSwitchMeaning (id) + "), not '" + text + "'");
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        // A choice's name (in any case) or its index.
        const auto trimmed = text.trim();

        // Name and index are tested together at each position in order, so the earliest position
        // that matches either way wins.
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (trimmed) || trimmed == juce::String (i))
                return (float) i;

        failUsage ("--" + id + " is a choice: give " + describeChoices (*choice) + ", not '" + text + "'");
    }

    const auto& range = parameter.getNormalisableRange();
    // parseNumber rejects malformed and non-finite text; the check below then compares plain units
    // against the range's ends, both inclusive.
    const auto value = (float) RenderOptions::parseNumber (text, "--" + id);

    if (value < range.start || value > range.end)
        failUsage ("--" + id + " must be between " + formatPlain (range.start) + " and "
                   + formatPlain (range.end) + " (got " + text + ")");

    return value;
}

void Renderer::loadPreset (const juce::File& file)
{
    // A preset is a few hundred bytes; a large file is not one and is not read.
    constexpr juce::int64 largestPreset = 1 << 20;
    const auto path = file.getFullPathName();
    juce::MemoryBlock blob;

    // The file is refused before it is read if it is missing, is not a plain file, or is larger
    // than 1 MiB (1 << 20 bytes).
    if (! file.existsAsFile() || file.getSize() > largestPreset || ! file.loadFileAsData (blob))
        throw std::runtime_error (("cannot read the preset '" + path + "'").toStdString());

    const auto& state = processor.valueTreeState->state;

    // The blob is checked first and applied only if its root type matches the processor's state
    // tree, so a rejected file leaves every setting untouched.
    if (! StateBlobCheck::readState (blob.getData(), (int) blob.getSize()).hasType (state.getType()))
        throw std::runtime_error (("'" + path + "' is not a Plumtide preset, or it is damaged").toStdString());

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

void Renderer::savePreset (const juce::File& file)
{
    if (! processor.presetManager->savePresetInternal (nullptr, file))
        throw std::runtime_error (("cannot write the preset '" + file.getFullPathName() + "'").toStdString());
}

void Renderer::setParameters (const std::vector<std::pair<juce::String, juce::String>>& idsAndValues)
{
    // Pairs apply in order, each checked and set before the next is looked at: a repeated ID ends
    // at its last value, and a bad entry throws after the earlier ones have already taken effect.
    for (auto& [id, text] : idsAndValues)
    {
        auto& parameter = findParameterOrThrow (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (parseValue (parameter, text)));
    }
}

void Renderer::setAutomation (const std::vector<RenderOptions::AutomationRequest>& requests)
{
    for (const auto& request : requests)
    {
        auto& parameter = findParameterOrThrow (request.parameterId);
        std::vector<ParameterAutomation::Point> points;

        // Every point's text is validated like a fixed value, so a bad point throws before its
        // curve is added, while curves for earlier requests stay.
        for (const auto& [seconds, text] : request.points)
            points.push_back ({ seconds, parseValue (parameter, text) });

        automation.emplace_back (parameter, std::move (points), request.stepped);
    }

    // Setting each curve to its time-0 value at once means describeParameters and the priming
    // silence both see the values the input will start with.
    applyAutomation (0.0);
}

void Renderer::applyAutomation (double seconds)
{
    for (auto& curve : automation)
        curve.applyAt (seconds);
}

juce::String Renderer::describeParameters() const
{
    juce::String text;

    for (auto* p : processor.getParameters())
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto& range = parameter->getNormalisableRange();
            const auto id = parameter->getParameterID();
            const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
            const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);

            // The columns take 2 + 2 + 12 + 14 + 14 = 44 characters up to the value, which is why
            // the extra lines below are indented by 44; a longer ID or name is not cut and pushes
            // its line out.
            text << "  --" << id.paddedRight (' ', 12)
                 << parameter->getName (32).paddedRight (' ', 14)
                 << (isSwitch ? juce::String ("0 or 1")
                              : choice != nullptr ? choice->choices.joinIntoString ("/")
                                                  : formatPlain (range.start) + " .. " + formatPlain (range.end)).paddedRight (' ', 14);

            const auto automated = std::find_if (automation.begin(), automation.end(),
                                                 [parameter] (const auto& curve) { return &curve.getParameter() == parameter; });

            // A switch shows its stored 0 or 1, the form parseValue accepts, rather than its value
            // text.
            if (automated != automation.end())
                text << "automated: " << automated->describe();
            else if (isSwitch)
                text << "now " << formatPlain (parameter->convertFrom0to1 (parameter->getValue()));
            else
                text << "now " << parameter->getCurrentValueAsText();

            if (isSwitch)
                text << "\n" << juce::String().paddedRight (' ', 44) << getSwitchMeaning (id);

            if (choice != nullptr)
                text << "\n" << juce::String().paddedRight (' ', 44) << "by name or index: " << describeChoices (*choice);

            text << "\n";
        }
    }

    return text;
}

juce::int64 Renderer::Result::getTotalBeyondFullScale() const noexcept
{
    juce::int64 total = 0;

    for (auto count : samplesBeyondFullScale)
        total += count;

    return total;
}

void Renderer::runMeter()
{
    // The gain-reduction figure comes from the processor's own meter task: its
    // window copy and detector run here, synchronously, instead of on the
    // background thread (which is never started, so nothing else calls them).
    // Called every waitMs of audio time, the task sees the same sequence of
    // windows as during real-time playback, so the figure is what the editor's
    // meter would show (to within one block), not a second detector's guess.
    processor.meterTask.runTaskOnBackgroundThread();
}

Renderer::Result Renderer::run (AudioInput& input, int blockSize, int automationBlockSize,
                                juce::AudioFormatWriter* outputWriter,
                                juce::AudioFormatWriter* inputWriter,
                                LevelReport* report,
                                ProgressBar* progress)
{
    const auto numChannels = input.getNumChannels();
    const auto sampleRate = input.getSampleRate();
    // Input and output buses both get the canonical set for the input's channel count, so the
    // processor must accept as many outputs as inputs or the render stops here.
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    if (! processor.setBusesLayout (layout))
        throw std::runtime_error ("the processor refused a " + channelSet.getDescription().toStdString() + " layout");

    // blockSize is the largest block ever passed; the last input block and automation sub-blocks
    // can be shorter.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    Result result;
    result.samplesBeyondFullScale.assign ((size_t) numChannels, 0);

    // The meter runs every waitMs of audio time, priming included, as it would
    // while a host plays silence before the song.
    const auto waitMs = processor.meterTask.getWaitMs();
    // Meter period in samples: a waitMs of 30 at 48000 Hz gives 1440; a waitMs of zero or less
    // falls back to once per block.
    const auto meterPeriod = waitMs > 0 ? (double) waitMs * sampleRate / 1000.0 : (double) blockSize;
    double nextMeterRun = 0.0;
    juce::int64 samplesProcessed = 0;

    // Runs the meter once for each period start passed. Because nextMeterRun starts at 0, the
    // first call with any samples runs it, and a block longer than the period runs it several
    // times to catch up.
    auto runMeterUpTo = [&] (juce::int64 processed)
    {
        while (nextMeterRun < (double) processed)
        {
            runMeter();
            nextMeterRun += meterPeriod;
        }
    };

    // inputBlock keeps the unprocessed input for the input copy and the report, while block is
    // processed in place.
    juce::AudioBuffer<float> inputBlock (numChannels, blockSize);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // Priming: whole blocks of silence with the parameters at their values
    // for time 0. Its output is dropped, so the file is not shifted in time.
    applyAutomation (0.0);
    // At 48000 Hz with 512-sample blocks, ceil(0.5 * 48000 / 512) = ceil(46.875) = 47 blocks; with
    // 16384-sample blocks the formula gives 2, so the minimum of 4 applies.
    const auto primingBlocks = juce::jmax (minimumPrimingBlocks,
                                           (int) std::ceil (primingSeconds * sampleRate / (double) blockSize));

    for (int i = 0; i < primingBlocks; ++i)
    {
        block.setSize (numChannels, blockSize, false, false, true);
        block.clear();
        processor.processBlock (block, midi);
        samplesProcessed += blockSize;
        runMeterUpTo (samplesProcessed);
    }

    result.primingSamples = samplesProcessed;

    const auto length = input.getLengthInSamples();

    for (juce::int64 position = 0; position < length;)
    {
        // Every block is blockSize long except possibly the last: 1000 samples in 512-sample
        // blocks are read as 512 then 488.
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, length - position);

        input.read (inputBlock, numSamples, position);

        block.setSize (numChannels, numSamples, false, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, inputBlock, ch, 0, numSamples);

        if (automation.empty())
        {
            processor.processBlock (block, midi);
        }
        else
        {
            for (int start = 0; start < numSamples;)
            {
                // Time is counted from the input's first sample, not including priming, so priming
                // always ran at the time-0 values.
                const auto seconds = (double) (position + start) / sampleRate;
                auto end = juce::jmin (numSamples, start + automationBlockSize);

                // Sub-blocks also end at automation points, so steps land on their sample.
                for (const auto& curve : automation)
                {
                    // The point's time is rounded up to a whole sample and made relative to this
                    // block, and the sub-block is cut there only when it falls strictly inside. At
                    // 48000 Hz with 64-sample sub-blocks, a point at 0.001 s is sample 48, so the
                    // sub-block covers 0..48 and the next starts at 48 with the new value.
                    const auto nextPoint = std::ceil (curve.getNextPointAfter (seconds) * sampleRate) - (double) position;

                    if (nextPoint > (double) start && nextPoint < (double) end)
                        end = (int) nextPoint;
                }

                applyAutomation (seconds);
                // This buffer refers to block's own channel memory from start onward, so
                // processing it writes straight into block.
                juce::AudioBuffer<float> subBlock (block.getArrayOfWritePointers(), numChannels, start, end - start);
                processor.processBlock (subBlock, midi);
                start = end;
            }
        }

        position += numSamples;
        samplesProcessed += numSamples;
        // The meter catches up after the whole block, so its runs fall on block boundaries rather
        // than exactly every period.
        runMeterUpTo (samplesProcessed);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* samples = block.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto magnitude = std::abs (samples[i]);
                result.outputPeak = juce::jmax (result.outputPeak, magnitude);

                // Only values strictly above 1 count: a sample at exactly full scale raises the
                // peak but is not counted as an over.
                if (magnitude > 1.0f)
                    ++result.samplesBeyondFullScale[(size_t) ch];
            }
        }

        if (outputWriter != nullptr && ! outputWriter->writeFromAudioSampleBuffer (block, 0, numSamples))
            throw std::runtime_error ("writing the output file failed (disk full?)");

        if (inputWriter != nullptr && ! inputWriter->writeFromAudioSampleBuffer (inputBlock, 0, numSamples))
            throw std::runtime_error ("writing the input copy failed (disk full?)");

        if (report != nullptr)
            report->addBlock (inputBlock, block, numSamples, processor.meterTask.getGainReductionDb());

        if (progress != nullptr)
            progress->update (position);
    }

    processor.releaseResources();
    return result;
}
