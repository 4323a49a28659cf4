#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdlib.h>
#include <iostream>
#include <sstream>

/** Points HOME at a fresh, empty folder for the life of the object, so that
    documents, presets and settings of one test never meet another's.
*/
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          home (makeUniqueFolder())
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        ::setenv ("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File getHome() const { return home; }
    juce::File getDocuments() const { return home.getChildFile ("Documents"); }

private:
    // mkdtemp, because several test binaries may run at once.
    static juce::File makeUniqueFolder()
    {
        char path[] = "/tmp/plumtide-home-XXXXXX";
        return juce::File (::mkdtemp (path) != nullptr ? juce::String (path) : juce::String ("/tmp/plumtide-home-fallback"));
    }

    juce::String previous;
    juce::File home;

    JUCE_DECLARE_NON_COPYABLE (ScopedTemporaryHome)
};

/** Collects what is written to std::cerr while it lives. */
class ScopedStandardErrorCapture
{
public:
    ScopedStandardErrorCapture() : old (std::cerr.rdbuf (captured.rdbuf())) {}
    ~ScopedStandardErrorCapture() { std::cerr.rdbuf (old); }

    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* old;

    JUCE_DECLARE_NON_COPYABLE (ScopedStandardErrorCapture)
};
