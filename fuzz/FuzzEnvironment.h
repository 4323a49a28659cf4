#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <stdlib.h>

/**
    What every fuzz target needs before its first input: HOME in a fresh
    temporary folder (model files, presets and settings land there), no
    display, and JUCE's message manager. Created once per process and kept
    until it exits, as libFuzzer never returns from its loop.
*/
class FuzzEnvironment
{
public:
    FuzzEnvironment()
    {
        char path[] = "/tmp/plumtide-fuzz-home-XXXXXX";

        if (::mkdtemp (path) != nullptr)
        {
            ::setenv ("HOME", path, 1);
            home = juce::File (path);
        }

        ::unsetenv ("DISPLAY");
    }

    juce::File home;

private:
    juce::ScopedJuceInitialiser_GUI juce;

    JUCE_DECLARE_NON_COPYABLE (FuzzEnvironment)
};
