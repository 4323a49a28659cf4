#include "processor/PluginParameters.h"

#include "processor/ParameterIds.h"

namespace
{
    template <typename Param, typename... Args>
    Param& addTo (juce::AudioProcessorValueTreeState::ParameterLayout& layout, Args&&... args)
    {
        auto parameter = std::make_unique<Param> (std::forward<Args> (args)...);
        auto& reference = *parameter;
        layout.add (std::move (parameter));
        return reference;
    }

    juce::AudioParameterFloat& addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                         const char* id, const char* name,
                                         float min, float max, float interval, float defaultValue)
    {
        return addTo<juce::AudioParameterFloat> (layout,
                                                 juce::ParameterID { id, 0 },
                                                 name,
                                                 juce::NormalisableRange<float> (min, max, interval, 1.0f),
                                                 defaultValue,
                                                 juce::AudioParameterFloatAttributes().withLabel (id));
    }
}

PluginParameters::PluginParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
    : compress (addFloat (layout, ParameterIds::compress, "Compress", 0.01f, 0.35f, 0.0001f, 0.0558f)),
      output (addFloat (layout, ParameterIds::output, "Output", -12.0f, 12.0f, 0.1f, 0.0f)),
      dryMix (addFloat (layout, ParameterIds::dryMix, "Dry Mix", -100.0f, 12.0f, 0.1f, -100.0f)),
      inputAdj (addFloat (layout, ParameterIds::inputAdj, "Input Adj", -12.0f, 12.0f, 0.1f, 0.0f)),
      outputAdj (addFloat (layout, ParameterIds::outputAdj, "Output Adj", -12.0f, 12.0f, 0.1f, 0.0f)),
      boost (addTo<juce::AudioParameterBool> (layout,
                                              juce::ParameterID { ParameterIds::boost, 0 },
                                              "Boost Switch",
                                              true,
                                              juce::AudioParameterBoolAttributes().withLabel (ParameterIds::boost)))
{
}
