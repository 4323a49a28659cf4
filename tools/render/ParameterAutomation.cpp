/*
 * Evaluates a curve of time–value points for one parameter and pushes the result into the
 * parameter as a host would. getValueAt finds the segment for a time and either holds its value or
 * interpolates across it. getNextPointAfter lets a caller cut blocks at the points. applyAt
 * converts the value to the 0–1 range and sets the parameter only when the value changes.
 */
#include "ParameterAutomation.h"

#include <limits>

// Boolean and choice parameters step even when straight lines were asked for, so no value between
// two options is ever produced.
ParameterAutomation::ParameterAutomation (juce::RangedAudioParameter& parameterToAutomate,
                                          std::vector<Point> curvePoints, bool holdUntilNextPoint)
    : parameter (parameterToAutomate),
      points (std::move (curvePoints)),
      stepped (holdUntilNextPoint || dynamic_cast<juce::AudioParameterBool*> (&parameterToAutomate) != nullptr
               || dynamic_cast<juce::AudioParameterChoice*> (&parameterToAutomate) != nullptr)
{
    jassert (! points.empty());
}

float ParameterAutomation::getValueAt (double seconds) const noexcept
{
    if (seconds < points.front().seconds)
        return points.front().value;

    // The last point at or before this time; later points at the same time
    // win, so a pair of points at one time is a jump.
    size_t index = 0;

    while (index + 1 < points.size() && points[index + 1].seconds <= seconds)
        ++index;

    const auto& from = points[index];

    if (stepped || index + 1 == points.size())
        return from.value;

    const auto& to = points[index + 1];
    // Here from.seconds <= seconds < to.seconds, so the divisor is positive; with points 0:0.05
    // and 4:0.35, 2 s gives a proportion of 0.5 and a value of 0.2.
    const auto proportion = (seconds - from.seconds) / (to.seconds - from.seconds);
    return (float) ((double) from.value + proportion * ((double) to.value - (double) from.value));
}

double ParameterAutomation::getNextPointAfter (double seconds) const noexcept
{
    for (const auto& point : points)
        if (point.seconds > seconds)
            return point.seconds;

    return std::numeric_limits<double>::infinity();
}

void ParameterAutomation::applyAt (double seconds)
{
    const auto normalised = parameter.convertTo0to1 (getValueAt (seconds));

    // Setting the parameter only on a change avoids a host notification for every sub-block while
    // a stepped or flat stretch holds.
    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost (normalised);
}

juce::String ParameterAutomation::describe() const
{
    juce::StringArray items;

    // Trailing zeros and then the point are trimmed, so 4.000 s prints as 4 and 0.0500 prints as
    // 0.05.
    for (const auto& point : points)
        items.add (juce::String (point.seconds, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " s "
                   + juce::String (point.value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."));

    return items.joinIntoString (", ") + (stepped ? " (stepped)" : " (straight lines)");
}
