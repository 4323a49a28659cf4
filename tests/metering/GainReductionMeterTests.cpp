/*
 * Tests the gain reduction meter in two halves. The first half is its background task: after
 * prepare it holds a window length, a pause and detector coefficients, and it turns a two-channel
 * window into a dB figure. The second half is the component: on each paint it glides its displayed
 * value toward the task's figure and copies one film-strip frame, chosen by getFilmStripSourceY.
 * Figures come either from calling runTask on a window directly or from pushing samples and
 * calling runTaskOnBackgroundThread on the test thread. Component tests set gainReductionDb on the
 * task themselves and paint through snapshots.
 */
#include "metering/GainReductionMeter.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <ostream>
#include <string>

namespace
{
    //==============================================================================
    struct PrepareCase
    {
        double sampleRate;
        int samplesToTrack;
        float attackCoef;
        float releaseCoef;

        // Prints only the rate, so a failing case is named by the sample rate it was prepared at.
        friend std::ostream& operator<< (std::ostream& os, const PrepareCase& c)   { return os << c.sampleRate << " Hz"; }
    };

    class GainReductionMeterBackgroundTaskPrepareTest : public ::testing::TestWithParam<PrepareCase> {};

    //==============================================================================
    struct FigureCase
    {
        const char* name;
        float inputLevel;    // RMS of a square wave on channel 0
        float outputLevel;   // RMS of a square wave on channel 1
        int windowLength;
        float gainBetweenTaps;
        float expectedDb;
        float tolerance;

        friend std::ostream& operator<< (std::ostream& os, const FigureCase& c)   { return os << c.name; }
    };

    class GainReductionMeterBackgroundTaskFigureTest : public ::testing::TestWithParam<FigureCase> {};

    juce::AudioBuffer<float> makeSquareWaveWindow (float inputLevel, float outputLevel, int length)
    {
        juce::AudioBuffer<float> window (2, length);

        for (int i = 0; i < length; ++i)
        {
            // The sign flips on every sample, so each sample's magnitude equals the level. The RMS
            // is therefore exactly that level for any length, even or odd.
            const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
            window.setSample (0, i, sign * inputLevel);
            window.setSample (1, i, sign * outputLevel);
        }

        return window;
    }

    //==============================================================================
    // A film strip of the meter's geometry whose every row has a colour of its own:
    // red and green hold the row number, so a drawn pixel tells which row it came from.
    const juce::Image& getRowCodedStrip()
    {
        // Built once on first use and shared by every test that draws with it.
        static const juce::Image strip = []
        {
            // The strip holds 64 frames, one above another. It is created cleared, so only the
            // filled rows carry colour.
            juce::Image image (juce::Image::ARGB, GainReductionMeter::frameWidth, 64 * GainReductionMeter::frameHeight, true);
            juce::Graphics g (image);

            for (int y = 0; y < image.getHeight(); ++y)
            {
                // The row number is split across red (high byte) and green (low byte), which can
                // name rows up to 65535. Blue is a fixed tag and alpha is opaque, so stripRowAt
                // can tell a copied pixel from background.
                g.setColour (juce::Colour (static_cast<juce::uint8> (y >> 8), static_cast<juce::uint8> (y & 0xff),
                                           static_cast<juce::uint8> (0x5a), static_cast<juce::uint8> (0xff)));
                g.fillRect (0, y, image.getWidth(), 1);
            }

            return image;
        }();

        return strip;
    }

    // The strip row a snapshot pixel was copied from, or -1 where nothing was drawn.
    int stripRowAt (const juce::Image& snapshot, int x, int y)
    {
        const auto colour = snapshot.getPixelAt (x, y);

        // Any pixel without the opaque alpha and the blue tag was not copied from the strip.
        if (colour.getAlpha() != 0xff || colour.getBlue() != 0x5a)
            return -1;

        // Reverses the split: red 1 and green 4 give row 260.
        return colour.getRed() * 256 + colour.getGreen();
    }

    juce::Image paintOnce (GainReductionMeter& meter)
    {
        // Each snapshot runs one paint, which advances the meter's glide by one step.
        return meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    }

    //==============================================================================
    struct FrameCase
    {
        float displayedDb;
        int sourceY;

        friend std::ostream& operator<< (std::ostream& os, const FrameCase& c)   { return os << c.displayedDb << " dB"; }
    };

    class GainReductionMeterFrameTest : public ::testing::TestWithParam<FrameCase> {};

    std::string describe (const ::testing::TestParamInfo<FrameCase>& info)
    {
        // Test names may hold only letters, digits and underscores, so -14.48 becomes "m14p48" and
        // 6.0 becomes "6p00".
        auto name = juce::String (info.param.displayedDb, 2).replaceCharacter ('-', 'm').replaceCharacter ('.', 'p');
        return name.toStdString();
    }
}

//==============================================================================
TEST_P (GainReductionMeterBackgroundTaskPrepareTest, WindowPauseAndDetectorCoefficients)
{
    const auto& param = GetParam();
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    task.prepare (param.sampleRate, 512, 2);

    // Both cases expect 0.02 s of audio: 882 / 44100 and 960 / 48000.
    EXPECT_EQ (task.getSamplesToTrack(), param.samplesToTrack);
    // The pause between runs is expected to be the same at both rates.
    EXPECT_EQ (task.getWaitMs(), 4);
    EXPECT_NEAR (task.getAttackCoefficient(), param.attackCoef, 1.0e-6f);
    EXPECT_NEAR (task.getReleaseCoefficient(), param.releaseCoef, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, GainReductionMeterBackgroundTaskPrepareTest,
    ::testing::Values (PrepareCase { 44100.0, 882, 0.998576f, 0.999870f },
                       PrepareCase { 48000.0, 960, 0.998692f, 0.999881f }));

//==============================================================================
// Each case feeds the detector long enough to settle, then reads the figure.
TEST_P (GainReductionMeterBackgroundTaskFigureTest, ReportsTheGainBetweenTheTapsLessTheFixedGain)
{
    const auto& param = GetParam();
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    task.setGainBetweenTaps (param.gainBetweenTaps);
    task.prepare (44100.0, 512, 2);
    task.gainReductionDb = 42.0f;   // anything the task must overwrite

    const auto window = makeSquareWaveWindow (param.inputLevel, param.outputLevel, param.windowLength);

    // One hundred runs give the detector time to settle before the figure is read.
    for (int run = 0; run < 100; ++run)
        task.runTask (window);

    // A tolerance of 0 demands the exact figure, as for the silent and empty cases.
    EXPECT_NEAR (task.getGainReductionDb(), param.expectedDb, param.tolerance);
}

// In the gainBetweenTaps cases the output-to-input ratio is divided by that gain. In
// "trimmedOnly", 0.01 / 0.05 = 0.2, and 0.2 / 0.2 = 1, which reads 0 dB. In "trimmedAndHalved" the
// ratio is 0.1, and 0.1 / 0.2 = 0.5, which gives 20 log10 0.5 ≈ -6.0206 dB. A silent input reads 0
// dB, a silent output reads exactly -100 dB, and an empty window must still replace the preset 42.
INSTANTIATE_TEST_SUITE_P (Levels, GainReductionMeterBackgroundTaskFigureTest,
    // A network that passes a signal unchanged reads 0 dB at every level: the
    // reading is the network's gain, not the signal's level.
    ::testing::Values (FigureCase { "equalAtFullScale",      1.0f,    1.0f,    882, 1.0f,    0.0f,    1.0e-3f },
                       FigureCase { "equalAtMinus20dB",      0.1f,    0.1f,    882, 1.0f,    0.0f,    1.0e-3f },
                       FigureCase { "equalAtMinus60dB",      0.001f,  0.001f,  882, 1.0f,    0.0f,    1.0e-3f },
                       FigureCase { "outputHalved",          1.0f,    0.5f,    882, 1.0f,   -6.0206f, 1.0e-3f },
                       FigureCase { "trimmedOnly",           0.05f,   0.01f,   882, 0.2f,    0.0f,    1.0e-3f },
                       FigureCase { "trimmedAndHalved",      0.05f,   0.005f,  882, 0.2f,   -6.0206f, 1.0e-3f },
                       FigureCase { "silentInput",           0.0f,    0.5f,    882, 1.0f,    0.0f,    0.0f },
                       FigureCase { "silentOutput",          1.0f,    0.0f,    882, 0.2f, -100.0f,    0.0f },
                       FigureCase { "emptyWindow",           1.0f,    0.5f,      0, 1.0f,    0.0f,    0.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The whole road: samples pushed by the audio side reach the figure through the window.
TEST (GainReductionMeterBackgroundTaskTest, FigureFollowsPushedAudio)
{
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    // A 480-sample block at 48000 Hz; 200 pushes feed two seconds of audio.
    task.prepare (48000.0, 480, 2);
    task.reset();

    const auto block = makeSquareWaveWindow (1.0f, 0.5f, 480);

    for (int i = 0; i < 200; ++i)
    {
        task.pushSamples (block);
        // Called directly on the test thread, so each push is analysed before the next one
        // arrives.
        task.runTaskOnBackgroundThread();
    }

    EXPECT_NEAR (task.getGainReductionDb(), -6.0206f, 1.0e-3f);
}

// A NaN that reaches the taps must not pin the meter for good.
TEST (GainReductionMeterBackgroundTaskTest, RecoversAfterANonFiniteWindow)
{
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    task.prepare (44100.0, 512, 2);

    auto poisoned = makeSquareWaveWindow (1.0f, 0.5f, 882);
    // The NaN lands on channel 0 and the infinity on channel 1, so both taps see a non-finite
    // sample in the same window.
    poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 20, std::numeric_limits<float>::infinity());
    task.runTask (poisoned);

    const auto window = makeSquareWaveWindow (1.0f, 0.5f, 882);

    // After clean windows the figure must settle back to the halved-output reading of about -6.02
    // dB.
    for (int run = 0; run < 100; ++run)
        task.runTask (window);

    EXPECT_NEAR (task.getGainReductionDb(), -6.0206f, 1.0e-3f);
}

//==============================================================================
TEST_P (GainReductionMeterFrameTest, DisplayedValueSelectsFilmStripRow)
{
    EXPECT_EQ (GainReductionMeter::getFilmStripSourceY (GetParam().displayedDb), GetParam().sourceY);
}

// At or above 0 dB the top of the strip is used, and the row grows as the value falls. -14.48 and
// -14.49 fall on different rows, and from -14.49 dB down every value gives the same last row.
INSTANTIATE_TEST_SUITE_P (Values, GainReductionMeterFrameTest,
    ::testing::Values (FrameCase {    6.0f,     0 },
                       FrameCase {    0.0f,     0 },
                       FrameCase {   -1.0f,  2520 },
                       FrameCase {   -6.0f, 16380 },
                       FrameCase {  -10.0f, 27090 },
                       FrameCase {  -14.48f, 39060 },
                       FrameCase {  -14.49f, 39690 },
                       FrameCase {  -20.0f, 39690 },
                       FrameCase { -100.0f, 39690 }),
    describe);

//==============================================================================
TEST (GainReductionMeterTest, GlidesToANewFigureOverTwentyFivePaints)
{
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    GainReductionMeter meter (task, getRowCodedStrip());
    meter.setSize (GainReductionMeter::frameWidth, GainReductionMeter::frameHeight);

    // The glide starts from the displayed value of 0 dB.
    task.gainReductionDb = -10.0f;

    for (int paint = 1; paint <= 25; ++paint)
    {
        const auto snapshot = paintOnce (meter);
        // Each paint moves a twenty-fifth of the way from start to target: (-10 - 0) / 25 = -0.4
        // per paint, so paint 25 lands on -10 exactly.
        const float expected = -0.4f * static_cast<float> (paint);

        if (paint < 25)
            EXPECT_NEAR (meter.getDisplayedDb(), expected, 1.0e-4f) << "paint " << paint;
        else
            EXPECT_EQ (meter.getDisplayedDb(), -10.0f);

        // Each intermediate value must also select its own strip frame, not only the final one.
        EXPECT_EQ (stripRowAt (snapshot, 0, 0), GainReductionMeter::getFilmStripSourceY (meter.getDisplayedDb()))
            << "paint " << paint;
    }

    // Once the target is reached, further paints hold the value.
    paintOnce (meter);
    EXPECT_EQ (meter.getDisplayedDb(), -10.0f);

    // A new figure starts a new glide from the value shown.
    task.gainReductionDb = 0.0f;
    paintOnce (meter);
    // The new glide starts from -10: (0 - -10) / 25 = 0.4, so the first paint shows -9.6.
    EXPECT_NEAR (meter.getDisplayedDb(), -9.6f, 1.0e-4f);
}

TEST (GainReductionMeterTest, DrawsOneFrameUnscaledAtTheTopLeft)
{
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    GainReductionMeter meter (task, getRowCodedStrip());
    // The component is larger than a frame in both directions, so any stretching or drawing
    // outside the frame would be visible.
    meter.setSize (GainReductionMeter::frameWidth + 31, GainReductionMeter::frameHeight + 70);

    for (const auto& [db, sourceY] : { std::pair { -6.0f, 16380 }, std::pair { -100.0f, 39690 }, std::pair { 3.0f, 0 } })
    {
        task.gainReductionDb = db;
        juce::Image snapshot;

        // Twenty-five paints complete the glide to each figure.
        for (int paint = 0; paint < 25; ++paint)
            snapshot = paintOnce (meter);

        constexpr int right = GainReductionMeter::frameWidth - 1;
        constexpr int bottom = GainReductionMeter::frameHeight - 1;

        // The corners map to sourceY at the top and sourceY + bottom at the bottom, which shows
        // the rows are copied one to one. The pixels just past the right and bottom edges must
        // stay blank. For 3 dB the frame at the top of the strip is expected.
        EXPECT_EQ (stripRowAt (snapshot, 0, 0), sourceY) << db << " dB";
        EXPECT_EQ (stripRowAt (snapshot, right, 0), sourceY) << db << " dB";
        EXPECT_EQ (stripRowAt (snapshot, 0, bottom), sourceY + bottom) << db << " dB";
        EXPECT_EQ (stripRowAt (snapshot, right, bottom), sourceY + bottom) << db << " dB";
        EXPECT_EQ (stripRowAt (snapshot, right + 1, 0), -1) << db << " dB";
        EXPECT_EQ (stripRowAt (snapshot, 0, bottom + 1), -1) << db << " dB";
    }
}

TEST (GainReductionMeterTest, RunsTheTaskWhileItExists)
{
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    task.prepare (48000.0, 512, 2);

    {
        // Built without a strip, so the meter draws from its own default one. Constructing it
        // starts the task, and destroying it at the end of this scope stops the task.
        GainReductionMeter meter (task);
        EXPECT_TRUE (task.isRunningOnBackgroundThread());
    }

    EXPECT_FALSE (task.isRunningOnBackgroundThread());
}

TEST (GainReductionMeterTest, DrawsTheCompiledInFilmStrip)
{
    GainReductionMeter::BackgroundTask task ("Gain Reduction Meter Background Task");
    GainReductionMeter meter (task);
    meter.setSize (GainReductionMeter::frameWidth, GainReductionMeter::frameHeight);

    // The embedded strip is expected to have the same geometry as the row-coded one: one frame
    // wide and 64 frames tall.
    const auto strip = juce::ImageCache::getFromMemory (BinaryData::meter_strip_png, BinaryData::meter_strip_pngSize);
    EXPECT_EQ (strip.getWidth(), GainReductionMeter::frameWidth);
    EXPECT_EQ (strip.getHeight(), 64 * GainReductionMeter::frameHeight);

    const auto snapshot = paintOnce (meter);
    bool anythingDrawn = false;

    // Any pixel that is not fully transparent counts as drawn.
    for (int y = 0; y < snapshot.getHeight() && ! anythingDrawn; ++y)
        for (int x = 0; x < snapshot.getWidth() && ! anythingDrawn; ++x)
            anythingDrawn = snapshot.getPixelAt (x, y).getAlpha() != 0;

    EXPECT_TRUE (anythingDrawn);
}
