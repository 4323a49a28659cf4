#include "processor/AtomicFileWriter.h"

bool AtomicFileWriter::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    // The folder is the caller's business: a folder that vanished (a preset
    // folder deleted under the editor) is a failure, not something to recreate.
    const auto folder = target.getParentDirectory();
    const auto partial = folder.getNonexistentChildFile ("." + target.getFileName(), ".partial", false);
    juce::TemporaryFile temp (target, partial);

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk() || (numBytes > 0 && ! out.write (data, numBytes)))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}
