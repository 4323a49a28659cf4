#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The presets compiled into the plug-in, and their installation into the
    "Factory" sub-folder of the user's preset folder.

    Installation adds a preset under a name that is free in the Factory folder,
    and replaces only a file an earlier version installed there that nobody has
    changed since (known by its fingerprint), so that the set keeps sounding as
    tuned when the networks change. A user's file, an edited copy or a folder
    of that name is never touched, and nothing is deleted. It runs once per
    plug-in version for each preset folder (remembered, with the fingerprints
    of the files it left, in a hidden file in the Factory folder), so a factory
    preset the user deleted stays deleted until a new version brings its set
    again. Every failure (a read-only folder, a file where the Factory folder
    should be) is silent: the user's presets work as before.
*/
class FactoryPresets
{
public:
    struct Preset
    {
        juce::String name;       // the file is installed as name + ".rcp"
        juce::MemoryBlock data;  // the preset file's bytes
    };

    /** The factory presets compiled into the plug-in, in menu order of their
        names, each named as the preset it holds names itself.
    */
    static std::vector<Preset> getEmbedded();

    /** Installs into presetFolder/Factory the presets whose names are free
        there or hold an unedited earlier factory file, unless this version's
        set was installed there already.
    */
    static void install (const juce::File& presetFolder, const std::vector<Preset>& presets,
                         const juce::String& version);

    static juce::File getFolder (const juce::File& presetFolder);

    /** The hidden file that records which version's set was installed, and
        the size and fingerprint of each factory file that install left.
    */
    static juce::File getInstalledVersionFile (const juce::File& presetFolder);

    /** True for a file anywhere inside presetFolder/Factory. */
    static bool isInFactoryFolder (const juce::File& presetFolder, const juce::File& file);

    /** Whether the processor installs the embedded set when it starts (on by
        default). Tests of the user's own presets turn it off to see their
        folder alone.
    */
    static bool& installsOnStart() noexcept;

    static constexpr const char* folderName = "Factory";

private:
    FactoryPresets() = delete;
};
