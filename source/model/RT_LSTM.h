#pragma once

#include "LstmNetwork.h"

#include <cstdint>
#include <iosfwd>

/**
    The neural compressor: one LSTM layer of 40 units and a linear output,
    run sample by sample over one channel, its output added to the input.

    Plain class, fixed-size storage, no heap: process() is real-time safe.
    load_json() is not (it reads and parses a file) and must not overlap a
    process() call on the same engine.
*/
class RT_LSTM
{
public:
    static constexpr int hiddenSize = plumtide::lstmHiddenSize;

    /** The vector code that runs the network. All give identical bits; the
        constructor picks the fastest one the CPU supports.
    */
    enum class Kernel
    {
        portable,   // four lanes in plain C++
        fourWide,   // SSE2 on x86-64, NEON on arm64 (plain C++ elsewhere)
        eightWide,  // AVX2 (no FMA), x86 only, chosen at run time
        sixteenWide // AVX-512F (no FMA), x86 only, chosen at run time
    };

    RT_LSTM() noexcept;

    /** Reads a model file and loads it into the network its input size selects.
        All or nothing: on any error (unreadable file, malformed JSON, wrong
        types or shapes, unsupported input size) an exception is thrown and the
        engine is left exactly as it was.
    */
    void load_json (const char* path);

    /** The same, reading the model from a stream (for example compiled-in bytes). */
    void load_json (std::istream& stream);

    /** Runs the one-input network over a block; input and output may alias.
        A state that a NaN or infinite input has made non-finite is cleared
        first, so a bad sample spoils only the block that carries it.
    */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** How processPair runs the two networks. */
    enum class PairSchedule
    {
        automatic,        // the faster schedule as measured (docs/performance.md): one after the other
        interleaved,      // sample by sample together: both matrix products, then both nonlinearity halves
        oneAfterTheOther  // the left block, then the right block
    };

    /** Runs the one-input networks of a stereo pair over their blocks in place.
        The result, output and state, is bit for bit that of
        left.process (leftSamples, leftSamples, n) followed by
        right.process (rightSamples, rightSamples, n), whatever the schedule;
        so is the handling of a non-finite state. The two blocks must not
        overlap (the same pointer twice, or one engine twice, makes those two
        calls). Interleaved, both run with the left engine's kernel.

        Interleaving lets two independent recurrences fill each other's
        latency gaps, and with one model in both engines it reads one copy of
        the weights. It pays only where a kernel is latency-bound; every kernel
        here is bound by the throughput of the vector units, and interleaved
        it measured as fast or slower, so automatic runs one after the other.
        The signal chain should call this rather than process twice, so that a
        better schedule for some processor needs no change there.
    */
    static void processPair (RT_LSTM& left, RT_LSTM& right, float* leftSamples, float* rightSamples,
                             int numSamples, PairSchedule schedule = PairSchedule::automatic) noexcept;

    /** Runs the two-input network with a control value ramped across the block;
        input and output may alias. A non-finite state is cleared first, as above.
    */
    void process (const float* input, float condition, float* output, int numSamples) noexcept;

    /** Clears the recurrent state of the network the current input size selects. */
    void reset() noexcept;

    int getInputSize() const noexcept { return inputSize; }

    /** Recurrent state, for tests: h (previous outputs) and c (cell state) of
        the one-input (conditioned == false) or two-input network, unit order.
    */
    void copyState (bool conditioned, float* hOut, float* cOut) const noexcept;

    static bool isKernelAvailable (Kernel k) noexcept;

    /** Switches the vector code (tests, benchmarks); false, and no change, when
        this CPU cannot run it.
    */
    bool useKernel (Kernel k) noexcept;

    Kernel getKernel() const noexcept { return kernel; }

private:
    int32_t inputSize = 1;
    float lastCondition = 0.0f;
    float conditionStep = 0.0f;
    bool isRamping = false;
    Kernel kernel = Kernel::portable;

    // Which one-input parameters this engine holds: 0 for the all-zero ones of
    // a new engine, otherwise a number given to each model load, never reused.
    // The interleaved processPair remembers whether its partner holds the same
    // parameter bits, so that both networks read one copy (half the cache).
    std::uint64_t plainParameterVersion = 0;
    const RT_LSTM* pairPartner = nullptr;
    std::uint64_t pairVersions[2] = { 0, 0 };
    bool pairSharesParameters = false;

    plumtide::LstmNetwork<1> plainNetwork {};
    plumtide::LstmNetwork<2> conditionedNetwork {};
};
