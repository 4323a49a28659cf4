#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // The hosted plug-ins write their model files and presets below HOME, so
    // every run gets a fresh temporary one. No display: hosting must work headless.
    char homeTemplate[] = "/tmp/plumtide-hosting-home-XXXXXX";
    if (const char* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    // Only the editor tests that need a real window get one, and only when
    // asked for it: on-virtual-display passes its X server in
    // PLUMTIDE_TEST_DISPLAY.
    if (const char* display = std::getenv ("PLUMTIDE_TEST_DISPLAY"); display != nullptr && *display != 0)
        ::setenv ("DISPLAY", display, 1);
    else
        ::unsetenv ("DISPLAY");

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
