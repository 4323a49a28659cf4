#include "presets/FactoryPresets.h"

#include "processor/AtomicFileWriter.h"

#include <BinaryData.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <map>

namespace
{
    const juce::String presetExtension { ".rcp" };

    // The name a preset file gives itself (the preset box shows it and finds
    // the menu item by it), so the installed file must carry the same name.
    juce::String storedName (const juce::MemoryBlock& data)
    {
        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
        return tree.getProperty ("Current_Selected_Preset").toString();
    }

    // FNV-1a over the bytes: enough to tell one of our own unedited files from
    // anything a user made (an edit changes the bytes). Not a guard against
    // someone who writes an earlier factory file's exact bytes on purpose: that
    // file gets the current factory preset, which is what it stood for.
    struct Fingerprint
    {
        juce::int64 size = -1;
        juce::uint64 hash = 0;

        bool operator== (const Fingerprint& other) const noexcept { return size == other.size && hash == other.hash; }
    };

    Fingerprint fingerprintOf (const void* data, size_t size) noexcept
    {
        juce::uint64 hash = 0xcbf29ce484222325ull;

        for (size_t i = 0; i < size; ++i)
        {
            hash ^= static_cast<const juce::uint8*> (data)[i];
            hash *= 0x100000001b3ull;
        }

        return { (juce::int64) size, hash };
    }

    struct EarlierFile
    {
        const char* name;
        Fingerprint fingerprint;
    };

    // Factory files shipped before installs recorded what they wrote (the 0.1.0
    // sets, tuned for the first networks): one of these, unedited, is brought up
    // to date. Later sets need no entry here: the record lists them.
    const EarlierFile unrecordedEarlierFiles[] {
        { "Bass Weight",    { 329, 0xd2ba0c3c6b361802ull } },
        { "Drum Bus",       { 326, 0xf211acd5e79a56a2ull } },
        { "Gentle",         { 324, 0xc8e985ff2b3921ebull } },
        { "Mix Glue",       { 326, 0xbdc01f4889c2787bull } },
        { "Parallel Crush", { 332, 0xc6e38b2353ccb995ull } },
        { "Vocal Leveller", { 332, 0x825db4cff83649bcull } },
        { "Voice-over",     { 328, 0xd0df13d9353d3768ull } },
        { "Bass Weight",    { 371, 0xf075984cb3dd7c93ull } },
        { "Drum Bus",       { 368, 0x8585e9f7096cdde1ull } },
        { "Gentle",         { 366, 0xdcc242309faec8ecull } },
        { "Mix Glue",       { 368, 0x0f8a245ead5e14d8ull } },
        { "Parallel Crush", { 374, 0x33c64bf4549673c2ull } },
        { "Vocal Leveller", { 374, 0x8d777bdf29f028afull } },
        { "Voice-over",     { 370, 0xb81fe6f977b780d2ull } },
        { "Bass Weight",    { 371, 0x956e4ae3821370bdull } },
        { "Drum Bus",       { 368, 0xc24884a9d09f360full } },
        { "Gentle",         { 366, 0x07b36d6761e7aaf5ull } },
        { "Mix Glue",       { 368, 0xf270de55d2cc7f45ull } },
        { "Parallel Crush", { 374, 0xcfd15fe5909ef9c8ull } },
        { "Vocal Leveller", { 374, 0xe8f26e3238b2f9faull } },
        { "Voice-over",     { 370, 0xb2b3cdc97c946189ull } },
    };

    /** What the record file says: the version whose set was installed, and the
        fingerprint of each factory file that install left in place.
        Its first line is the version alone, as versions before the fingerprints
        wrote it and read it.
    */
    struct InstallRecord
    {
        juce::String version;
        std::map<juce::String, Fingerprint> files;

        static InstallRecord read (const juce::File& file)
        {
            InstallRecord record;

            // A record is a few hundred bytes; anything far larger is not ours.
            if (! file.existsAsFile() || file.getSize() > 64 * 1024)
                return record;

            juce::StringArray lines;
            lines.addLines (file.loadFileAsString());

            if (lines.isEmpty())
                return record;

            record.version = lines[0].trim();

            for (int i = 1; i < lines.size(); ++i)
            {
                // "<size> <hash in hex> <preset name>"; the name may hold spaces.
                const auto line = lines[i].trim();
                const auto size = line.upToFirstOccurrenceOf (" ", false, false);
                const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
                const auto hash = rest.upToFirstOccurrenceOf (" ", false, false);
                const auto name = rest.fromFirstOccurrenceOf (" ", false, false);

                if (size.containsOnly ("0123456789") && size.isNotEmpty()
                    && hash.containsOnly ("0123456789abcdef") && hash.length() == 16 && name.isNotEmpty())
                {
                    record.files[name] = { size.getLargeIntValue(), (juce::uint64) hash.getHexValue64() };
                }
            }

            return record;
        }

        juce::String toText() const
        {
            auto text = version + "\n";

            for (const auto& [name, fingerprint] : files)
                text << juce::String (fingerprint.size) << " "
                     << juce::String::toHexString ((juce::int64) fingerprint.hash).paddedLeft ('0', 16) << " "
                     << name << "\n";

            return text;
        }
    };

    /** The fingerprint of a file, when its size is one of the candidates
        (so a large file in the way is never read).
    */
    Fingerprint fingerprintOfFile (const juce::File& file, const std::vector<Fingerprint>& candidates)
    {
        if (! file.existsAsFile())
            return {};

        const auto size = file.getSize();

        if (std::none_of (candidates.begin(), candidates.end(), [size] (const Fingerprint& f) { return f.size == size; }))
            return {};

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != size)
            return {};

        return fingerprintOf (bytes.getData(), bytes.getSize());
    }
}

std::vector<FactoryPresets::Preset> FactoryPresets::getEmbedded()
{
    std::vector<Preset> presets;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* resource = BinaryData::namedResourceList[i];

        if (! juce::String (BinaryData::getNamedResourceOriginalFilename (resource)).endsWithIgnoreCase (presetExtension))
            continue;

        int size = 0;
        const auto* bytes = BinaryData::getNamedResource (resource, size);
        juce::MemoryBlock data (bytes, (size_t) size);
        auto name = storedName (data);

        if (name.isNotEmpty())
            presets.push_back ({ std::move (name), std::move (data) });
    }

    std::sort (presets.begin(), presets.end(), [] (const Preset& a, const Preset& b) { return a.name < b.name; });
    return presets;
}

juce::File FactoryPresets::getFolder (const juce::File& presetFolder)
{
    return presetFolder.getChildFile (folderName);
}

juce::File FactoryPresets::getInstalledVersionFile (const juce::File& presetFolder)
{
    return getFolder (presetFolder).getChildFile (".installed-version");
}

bool FactoryPresets::isInFactoryFolder (const juce::File& presetFolder, const juce::File& file)
{
    return file.isAChildOf (getFolder (presetFolder));
}

bool& FactoryPresets::installsOnStart() noexcept
{
    static bool installs = true;
    return installs;
}

void FactoryPresets::install (const juce::File& presetFolder, const std::vector<Preset>& presets,
                              const juce::String& version)
{
    // Once per version rather than at every start: a user who deleted a
    // factory preset meant it, while a new version may bring a changed set.
    const auto versionFile = getInstalledVersionFile (presetFolder);
    const auto record = InstallRecord::read (versionFile);

    if (record.version == version)
        return;

    const auto folder = getFolder (presetFolder);

    if (! folder.isDirectory() && ! folder.createDirectory())
        return;

    InstallRecord installed { version, {} };
    bool complete = true;

    for (const auto& preset : presets)
    {
        const auto target = folder.getChildFile (preset.name + presetExtension);
        const auto current = fingerprintOf (preset.data.getData(), preset.data.getSize());

        // The files of this name that earlier versions installed: the record's,
        // or, for versions that kept none, the list of their sets.
        std::vector<Fingerprint> earlier;

        if (const auto found = record.files.find (preset.name); found != record.files.end())
            earlier.push_back (found->second);

        for (const auto& file : unrecordedEarlierFiles)
            if (preset.name == file.name)
                earlier.push_back (file.fingerprint);

        auto candidates = earlier;
        candidates.push_back (current);

        if (! target.exists())
        {
            AtomicFileWriter::createWithData (target, preset.data.getData(), preset.data.getSize());
        }
        else if (const auto found = fingerprintOfFile (target, candidates);
                 ! (found == current) && std::find (earlier.begin(), earlier.end(), found) != earlier.end())
        {
            // An earlier factory file nobody edited: the new set replaces it,
            // tuned as the new version sounds. Anything else of that name is
            // the user's and stays exactly as it is.
            AtomicFileWriter::replaceWithData (target, preset.data.getData(), preset.data.getSize());
        }

        const auto now = fingerprintOfFile (target, candidates);

        if (now == current)
            installed.files[preset.name] = current;
        else if (! target.exists() || std::find (earlier.begin(), earlier.end(), now) != earlier.end())
            complete = false;   // a write failed: the next start tries again
    }

    // Recorded only once every name holds this version's file or the user's:
    // after a failed or interrupted install the next start tries again, and
    // it adds or updates only what is still missing or out of date.
    if (! complete)
        return;

    const auto text = installed.toText();
    AtomicFileWriter::replaceWithData (versionFile, text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8());
}
