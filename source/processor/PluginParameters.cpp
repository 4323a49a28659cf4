#include "processor/PluginParameters.h"

#include "processor/ParameterIds.h"

#include <cmath>
#include <cstring>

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
                                         const char* id, const char* name, float min, float max, float interval,
                                         float defaultValue, const juce::AudioParameterFloatAttributes& attributes)
    {
        return addTo<juce::AudioParameterFloat> (layout, juce::ParameterID { id, 0 }, name,
                                                 juce::NormalisableRange<float> (min, max, interval, 1.0f),
                                                 defaultValue, attributes);
    }

    // Ranges the texts depend on.
    constexpr float dryMixMinimum = -100.0f;
    constexpr float compressMinimum = 0.01f, compressMaximum = 0.35f;
}

/** How each parameter reads and writes its value as text, for hosts. */
struct PluginParameters::Texts
{
    Texts()
    {
        // Host-visible texts speak the panel's language: the decibel controls in
        // dB (the unit is the parameter's label, so hosts print "-3.5 dB"),
        // "Compress" on the panel's 0-10 scale followed by the raw amount, and the
        // boost switch by what it does. Every text reads back to the value it came
        // from. IDs, ranges, defaults and stored values are unchanged.
        using Attributes = juce::AudioParameterFloatAttributes;

        const auto fitTo = [] (const juce::String& text, int maximumLength)
        {
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };

        // The leading number of a text such as "-3.5 dB", "+6" or "1.3 (0.0558)".
        const auto leadingNumber = [] (const juce::String& text)
        {
            return text.trim().retainCharacters ("+-.0123456789eE").getFloatValue();
        };

        const auto decibelText = [fitTo] (float value, int maximumLength)
        {
            const auto rounded = std::round (value * 10.0f) / 10.0f;
            const auto text = (rounded > 0.0f ? "+" : "") + juce::String (rounded == 0.0f ? 0.0f : rounded, 1);
            return fitTo (text, maximumLength);
        };

        const auto decibelValue = [leadingNumber] (const juce::String& text)
        {
            return leadingNumber (text.upToFirstOccurrenceOf ("dB", false, true));
        };

        decibelAttributes = Attributes().withLabel ("dB")
                                                   .withStringFromValueFunction (decibelText)
                                                   .withValueFromStringFunction (decibelValue);

        // "Dry Mix" at its minimum adds no dry signal at all: the panel says OFF,
        // hosts "-inf dB".
        dryMixAttributes = Attributes().withLabel ("dB")
            .withStringFromValueFunction ([decibelText, fitTo] (float value, int maximumLength)
            {
                return value <= dryMixMinimum ? fitTo ("-inf", maximumLength) : decibelText (value, maximumLength);
            })
            .withValueFromStringFunction ([decibelValue] (const juce::String& text)
            {
                const auto word = text.trim().toLowerCase();
                return word.startsWith ("-inf") || word.startsWith ("inf") || word.startsWith ("off") ? dryMixMinimum
                                                                                                        : decibelValue (text);
            });

        // The panel prints 0 ... 10 over the whole travel of the Compress knob.
        compressAttributes = Attributes()
            .withStringFromValueFunction ([fitTo] (float value, int maximumLength)
            {
                const auto panel = juce::String (10.0f * (value - compressMinimum) / (compressMaximum - compressMinimum), 1);
                const auto both = panel + " (" + juce::String (value, 4) + ")";
                // Hosts with little room get the panel figure alone.
                return maximumLength > 0 && both.length() > maximumLength ? fitTo (panel, maximumLength) : both;
            })
            .withValueFromStringFunction ([leadingNumber] (const juce::String& text)
            {
                // "1.3 (0.0558)": the amount in brackets is exact; a bare number
                // is read on the panel's scale.
                if (text.containsChar ('('))
                    return leadingNumber (text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false));

                return compressMinimum + leadingNumber (text) * (compressMaximum - compressMinimum) / 10.0f;
            });


        // "boostButton" is on (1, the default) while the low shelf is bypassed and
        // off (0) while the shelf is engaged, which the panel shows as its lit
        // BOOST ON. The texts name that state; the stored values keep their meaning.
        boostAttributes = juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([fitTo] (bool shelfBypassed, int maximumLength)
            {
                const juce::String text (shelfBypassed ? "Boost off" : "Boost on");
                return maximumLength > 0 && text.length() > maximumLength ? fitTo (shelfBypassed ? "Off" : "On", maximumLength)
                                                                          : text;
            })
            .withValueFromStringFunction ([] (const juce::String& text)
            {
                // Returns the parameter's own value: true = shelf bypassed. Words
                // name the boost ("Boost on", "on", "yes"); numbers and true/false
                // are the raw value.
                auto word = text.trim().toLowerCase();

                for (const auto* prefix : { "boost", "shelf" })
                    if (word.startsWith (prefix))
                        word = word.substring ((int) std::strlen (prefix)).trim();

                if (word == "on" || word == "yes")
                    return false;

                if (word == "off" || word == "no")
                    return true;

                if (word == "true" || word == "false")
                    return word == "true";

                return word.getIntValue() != 0;
            });

        // Character is named by its sound. Typed texts may give a name in any
        // case, or its first letters, or the index; anything else is the default.
        characterAttributes = juce::AudioParameterChoiceAttributes()
            .withStringFromValueFunction ([fitTo] (int index, int maximumLength)
            {
                return fitTo (characterNames[index], maximumLength);
            })
            .withValueFromStringFunction ([] (const juce::String& text)
            {
                const auto word = text.trim();

                if (word.isEmpty())
                    return 0;

                for (int i = 0; i < characterNames.size(); ++i)
                    if (characterNames[i].startsWithIgnoreCase (word))
                        return i;

                return word.containsOnly ("0123456789") ? juce::jlimit (0, characterNames.size() - 1, word.getIntValue()) : 0;
            });
    }

    juce::AudioParameterFloatAttributes decibelAttributes, dryMixAttributes, compressAttributes;
    juce::AudioParameterBoolAttributes boostAttributes;
    juce::AudioParameterChoiceAttributes characterAttributes;
};

const juce::StringArray PluginParameters::characterNames { "Smooth", "Punchy" };

bool PluginParameters::isNewerThanOldStates (const juce::RangedAudioParameter& parameter)
{
    return parameter.getParameterID() == ParameterIds::character;
}

PluginParameters::PluginParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
    : PluginParameters (layout, Texts())
{
}

PluginParameters::PluginParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const Texts& texts)
    : compress (addFloat (layout, ParameterIds::compress, "Compress", compressMinimum, compressMaximum, 0.0001f, 0.0558f,
                          texts.compressAttributes)),
      output (addFloat (layout, ParameterIds::output, "Output", -12.0f, 12.0f, 0.1f, 0.0f, texts.decibelAttributes)),
      dryMix (addFloat (layout, ParameterIds::dryMix, "Dry Mix", dryMixMinimum, 12.0f, 0.1f, dryMixMinimum,
                        texts.dryMixAttributes)),
      inputAdj (addFloat (layout, ParameterIds::inputAdj, "Input Adj", -12.0f, 12.0f, 0.1f, 0.0f, texts.decibelAttributes)),
      outputAdj (addFloat (layout, ParameterIds::outputAdj, "Output Adj", -12.0f, 12.0f, 0.1f, 0.0f, texts.decibelAttributes)),
      boost (addTo<juce::AudioParameterBool> (layout, juce::ParameterID { ParameterIds::boost, 0 }, "Boost Switch", true,
                                              texts.boostAttributes)),
      // Added after the six above, and last, so that their VST3 IDs and LV2 port
      // indices stay where they were; the version hint tells hosts that order
      // parameters by it (AU) that it is new.
      character (addTo<juce::AudioParameterChoice> (layout, juce::ParameterID { ParameterIds::character, 1 }, "Character",
                                                    characterNames, 0, texts.characterAttributes))
{
}
