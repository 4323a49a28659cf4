#pragma once

#include "presets/ProcessorPresetManager.h"

#include <vector>

/** Stands in for the user at the preset file dialogs while it lives: every
    dialog is recorded and answered with `answer` (the empty file cancels).
    JUCE's real chooser cannot run without a display.
*/
class ScopedFileDialog
{
public:
    struct Call
    {
        juce::String title;
        juce::File initial;
        juce::String pattern;
        bool saveMode;
    };

    ScopedFileDialog()
        : previous (ProcessorPresetManager::fileDialog())
    {
        ProcessorPresetManager::fileDialog() = [this] (const juce::String& title, const juce::File& initial,
                                                       const juce::String& pattern, bool saveMode)
        {
            calls.push_back ({ title, initial, pattern, saveMode });
            return answer;
        };
    }

    ~ScopedFileDialog()
    {
        ProcessorPresetManager::fileDialog() = previous;
    }

    juce::File answer;
    std::vector<Call> calls;

private:
    ProcessorPresetManager::FileDialog previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileDialog)
};
