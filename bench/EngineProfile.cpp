#include "BaselineEightLane.h"
#include "EngineInputs.h"
#include "RandomModel.h"
#include "ReferenceLstm.h"
#include "TempDirectory.h"

#include <RT_LSTM.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

/*
    Runs one engine configuration over a fixed number of 512-sample blocks,
    for instruction counts:

      plumtide_engine_profile WHAT KERNEL MODEL BLOCKS [--count]

    WHAT is plain (one channel), right (the other channel alone), pair (both
    channels through processPair interleaved, one model in both), pair2 (the same with a
    different model in the right engine),
    baseline (the previous eight-lane kernel, one channel) or reference (the
    scalar reference, one channel); KERNEL 0-3 as RT_LSTM::Kernel; MODEL 0 for
    a random realistic model on tones and bursts, 1 for the shipped vell1 on
    what the processor feeds it.

    Under callgrind, --toggle-collect='profiledBlocks*' counts just the blocks.
    Valgrind cannot run AVX-512 code (and hides it from the CPU check), so
    --count instead counts the instructions of the blocks here by
    single-stepping them with ptrace: exact, and slow (seconds per block).
    --time prints the median CPU time per channel-sample of 15 runs.
*/
namespace
{
    constexpr int blockSize = 512;

    struct Setup
    {
        std::string what;
        RT_LSTM::Kernel kernel;
        int model;
        int blocks;
    };

    std::string modelPath (int model, TempDirectory& dir)
    {
        if (model == 1)
            return PLUMTIDE_RESOURCES "/vell1.json";
        return dir.write ("plain.json", random_model::make (1, 1, { 1.5f, 0.25f, 0.8f, 0.5f }).dump());
    }

    std::vector<float> inputBlock (int model, int channel) { return engineInputBlock (model, channel, blockSize); }

    struct Engines
    {
        RT_LSTM leftEngine, rightEngine;
        ReferenceLstm reference;
        std::unique_ptr<baseline_eight_lane::Network> baseline;
        std::vector<float> leftInput, rightInput, left, right;
    };

    /** The measured region: every block of the configuration. */
    __attribute__ ((noinline)) void profiledBlocks (const Setup& setup, Engines& e)
    {
        for (int b = 0; b < setup.blocks; ++b)
        {
            if (setup.what == "pair" || setup.what == "pair2")
            {
                e.left = e.leftInput;
                e.right = e.rightInput;
                RT_LSTM::processPair (e.leftEngine, e.rightEngine, e.left.data(), e.right.data(), blockSize,
                                      RT_LSTM::PairSchedule::interleaved);
            }
            else if (setup.what == "plain")
            {
                e.leftEngine.process (e.leftInput.data(), e.left.data(), blockSize);
            }
            else if (setup.what == "right")
            {
                e.rightEngine.process (e.rightInput.data(), e.right.data(), blockSize);
            }
#if defined(__x86_64__) || defined(__i386__)
            else if (setup.what == "baseline")
            {
                baseline_eight_lane::runPlain (*e.baseline, e.leftInput.data(), e.left.data(), blockSize);
            }
#endif
            else
            {
                e.reference.process (e.leftInput.data(), e.left.data(), blockSize);
            }
        }
    }

    /** Instructions the child executes between its two SIGSTOPs. */
    long long countInstructions (const Setup& setup, Engines& e)
    {
        const pid_t child = fork();

        if (child == 0)
        {
            ptrace (PTRACE_TRACEME, 0, nullptr, nullptr);
            raise (SIGSTOP);
            profiledBlocks (setup, e);
            raise (SIGSTOP);
            _exit (0);
        }

        int status = 0;
        waitpid (child, &status, 0); // stopped before the blocks
        long long steps = 0;

        for (;;)
        {
            ptrace (PTRACE_SINGLESTEP, child, nullptr, nullptr);
            waitpid (child, &status, 0);

            if (! WIFSTOPPED (status) || WSTOPSIG (status) != SIGTRAP)
                break;

            ++steps;
        }

        ptrace (PTRACE_CONT, child, nullptr, nullptr);
        waitpid (child, &status, 0);
        return steps;
    }
}

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s plain|right|pair|pair2|baseline|reference KERNEL MODEL BLOCKS [--count]\n", argv[0]);
        return 2;
    }

    const Setup setup { argv[1], static_cast<RT_LSTM::Kernel> (std::atoi (argv[2])), std::atoi (argv[3]), std::atoi (argv[4]) };
    const bool count = argc > 5 && std::strcmp (argv[5], "--count") == 0;
    const bool time = argc > 5 && std::strcmp (argv[5], "--time") == 0;

    TempDirectory dir;
    const auto path = modelPath (setup.model, dir);
    Engines e;

    if (! e.leftEngine.useKernel (setup.kernel) || ! e.rightEngine.useKernel (setup.kernel))
    {
        std::fprintf (stderr, "kernel %d not supported on this CPU\n", static_cast<int> (setup.kernel));
        return 3;
    }

    e.leftEngine.load_json (path.c_str());
    e.rightEngine.load_json (setup.what == "pair2" ? dir.write ("other.json", random_model::make (1, 9, { 1.5f, 0.25f, 0.8f, 0.5f }).dump()).c_str()
                                                   : path.c_str());
    e.reference.load (path.c_str());
    e.baseline = std::make_unique<baseline_eight_lane::Network>();
    baseline_eight_lane::load (*e.baseline, e.reference);
    e.leftInput = inputBlock (setup.model, 0);
    e.rightInput = inputBlock (setup.model, 1);
    e.left.resize (blockSize);
    e.right.resize (blockSize);

#if defined(__x86_64__) || defined(__i386__)
    const bool hasBaseline = __builtin_cpu_supports ("avx") != 0;
#else
    const bool hasBaseline = false;
#endif

    if (setup.what == "baseline" && ! hasBaseline)
    {
        std::fprintf (stderr, "the baseline kernel needs AVX\n");
        return 3;
    }

    const int channels = setup.what == "pair" || setup.what == "pair2" ? 2 : 1;
    const double samples = static_cast<double> (setup.blocks) * blockSize * channels;

    if (count)
    {
        const Setup none { setup.what, setup.kernel, setup.model, 0 };
        const long long overhead = countInstructions (none, e);
        const long long total = countInstructions (setup, e);
        std::printf ("%s kernel %d model %d: %lld instructions in %d blocks, %.1f per channel-sample\n",
                     setup.what.c_str(), static_cast<int> (setup.kernel), setup.model, total - overhead,
                     setup.blocks, static_cast<double> (total - overhead) / samples);
        return 0;
    }

    if (time)
    {
        // A quick look between builds; the figures of record come from plumtide_bench.
        std::vector<double> perSample;

        for (int repetition = 0; repetition < 15; ++repetition)
        {
            timespec start {}, end {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
            profiledBlocks (setup, e);
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
            const double elapsed = static_cast<double> (end.tv_sec - start.tv_sec) * 1.0e9
                                   + static_cast<double> (end.tv_nsec - start.tv_nsec);
            perSample.push_back (elapsed / samples);
        }

        std::sort (perSample.begin(), perSample.end());
        std::printf ("%s kernel %d model %d: median %.1f ns per channel-sample (min %.1f)\n", setup.what.c_str(),
                     static_cast<int> (setup.kernel), setup.model, perSample[7], perSample[0]);
        return 0;
    }

    profiledBlocks (setup, e);
    std::printf ("%s kernel %d model %d: %d blocks, %.0f channel-samples; kernel in use %d\n", setup.what.c_str(),
                 static_cast<int> (setup.kernel), setup.model, setup.blocks, samples,
                 static_cast<int> (e.leftEngine.getKernel()));
    return 0;
}
