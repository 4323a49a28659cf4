#include "processor/AtomicFileWriter.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <unistd.h>
#endif

namespace
{
    // The folder is the caller's business: a folder that vanished (a preset
    // folder deleted under the editor) is a failure, not something to recreate.
    bool writeCompletely (const juce::File& file, const void* data, size_t numBytes)
    {
        {
            juce::FileOutputStream out (file, 16384);

            if (! out.openedOk() || (numBytes > 0 && ! out.write (data, numBytes)))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return file.getSize() == (juce::int64) numBytes;
    }

    juce::File partialNameFor (const juce::File& target)
    {
        return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName(), ".partial", false);
    }
}

bool AtomicFileWriter::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    juce::TemporaryFile temp (target, partialNameFor (target));

    if (! writeCompletely (temp.getFile(), data, numBytes))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool AtomicFileWriter::createWithData (const juce::File& target, const void* data, size_t numBytes)
{
    if (target.exists())
        return false;

    juce::TemporaryFile temp (target, partialNameFor (target));

    if (! writeCompletely (temp.getFile(), data, numBytes))
        return false;

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // A hard link is made only under a free name, so a file that appeared
    // since the check above (another instance, the user) is never replaced.
    // The temporary name is removed when temp goes.
    const auto linked = ::link (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (linked || target.exists())
        return linked;

    // File systems without hard links (FAT, some network shares) fall back
    // to the rename, with only the check above to keep an existing file.
   #endif

    return temp.overwriteTargetFileWithTemporary();
}
