#pragma once

// Parameter IDs: host automation, saved projects and preset files address
// the parameters by these strings, so they must never change.
namespace ParameterIds
{
    inline constexpr const char* compress = "CompKnob";
    inline constexpr const char* output = "OutKnob";
    inline constexpr const char* dryMix = "DryMix";
    inline constexpr const char* inputAdj = "InputKnob";
    inline constexpr const char* outputAdj = "OutputKnob";
    inline constexpr const char* boost = "boostButton";
    inline constexpr const char* character = "character";
}
