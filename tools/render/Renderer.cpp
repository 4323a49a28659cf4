#include "Renderer.h"

#include "AudioInput.h"
#include "LevelReport.h"
#include "ProgressBar.h"
#include "RenderOptions.h"

#include <stdexcept>

namespace
{
    [[noreturn]] void failUsage (const juce::String& message)
    {
        throw std::invalid_argument (message.toStdString());
    }

    juce::String formatPlain (float value)
    {
        return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }
}

Renderer::Renderer (LarkspanAudioProcessor& processorToRun)
    : processor (processorToRun)
{
}

juce::RangedAudioParameter* Renderer::findParameter (const juce::String& id) const
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

void Renderer::setParameters (const std::vector<std::pair<juce::String, juce::String>>& idsAndValues)
{
    for (auto& [id, text] : idsAndValues)
    {
        auto* parameter = findParameter (id);

        if (parameter == nullptr)
        {
            juce::StringArray known;

            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    known.add (ranged->getParameterID());

            failUsage ("unknown parameter '" + id + "'; the parameters are " + known.joinIntoString (", "));
        }

        const auto& range = parameter->getNormalisableRange();
        float value = 0.0f;

        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            const auto lower = text.trim().toLowerCase();

            if (lower == "1" || lower == "on" || lower == "true")
                value = 1.0f;
            else if (lower == "0" || lower == "off" || lower == "false")
                value = 0.0f;
            else
                failUsage ("--" + id + " is a switch: give 0 or 1 (or off / on), not '" + text + "'");
        }
        else
        {
            value = (float) RenderOptions::parseNumber (text, "--" + id);

            if (value < range.start || value > range.end)
                failUsage ("--" + id + " must be between " + formatPlain (range.start) + " and "
                           + formatPlain (range.end) + " (got " + text + ")");
        }

        parameter->setValueNotifyingHost (range.convertTo0to1 (value));
    }
}

juce::String Renderer::describeParameters() const
{
    juce::String text;

    for (auto* p : processor.getParameters())
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto& range = parameter->getNormalisableRange();
            const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;

            text << "  --" << parameter->getParameterID().paddedRight (' ', 12)
                 << parameter->getName (32).paddedRight (' ', 14)
                 << (isSwitch ? juce::String ("0 or 1")
                              : formatPlain (range.start) + " .. " + formatPlain (range.end)).paddedRight (' ', 14)
                 << "now " << parameter->getCurrentValueAsText() << "\n";
        }
    }

    return text;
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

void Renderer::run (AudioInput& input, int blockSize,
                    juce::AudioFormatWriter* outputWriter,
                    juce::AudioFormatWriter* inputWriter,
                    LevelReport* report,
                    ProgressBar* progress)
{
    const auto numChannels = input.getNumChannels();
    const auto sampleRate = input.getSampleRate();
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    if (! processor.setBusesLayout (layout))
        throw std::runtime_error ("the processor refused a " + channelSet.getDescription().toStdString() + " layout");

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto waitMs = processor.meterTask.getWaitMs();
    const auto meterPeriod = waitMs > 0 ? (double) waitMs * sampleRate / 1000.0 : (double) blockSize;
    double nextMeterRun = 0.0;

    juce::AudioBuffer<float> inputBlock (numChannels, blockSize);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    const auto length = input.getLengthInSamples();

    for (juce::int64 position = 0; position < length;)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, length - position);

        input.read (inputBlock, numSamples, position);

        block.setSize (numChannels, numSamples, false, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, inputBlock, ch, 0, numSamples);

        processor.processBlock (block, midi);
        position += numSamples;

        while (nextMeterRun < (double) position)
        {
            runMeter();
            nextMeterRun += meterPeriod;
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
}
