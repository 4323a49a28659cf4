#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Every test runs with HOME in a fresh temporary folder so that documents,
    // presets and settings never touch the real user's files.
    char homeTemplate[] = "/tmp/plumtide-test-home-XXXXXX";
    if (const char* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    ::unsetenv ("DISPLAY");

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
