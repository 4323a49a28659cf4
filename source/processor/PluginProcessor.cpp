#include "PluginProcessor.h"

LarkspanAudioProcessor::LarkspanAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

LarkspanAudioProcessor::~LarkspanAudioProcessor() = default;

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LarkspanAudioProcessor();
}
