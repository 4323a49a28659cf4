#pragma once

#include <cstdint>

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
    static constexpr int hiddenSize = 40;

    RT_LSTM() noexcept;

    /** Reads a model file and loads it into the network its input size selects.
        All or nothing: on any error (unreadable file, malformed JSON, wrong
        types or shapes, unsupported input size) an exception is thrown and the
        engine is left exactly as it was.
    */
    void load_json (const char* path);

    /** Runs the one-input network over a block; input and output may alias. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** Runs the two-input network with a control value ramped across the block;
        input and output may alias.
    */
    void process (const float* input, float condition, float* output, int numSamples) noexcept;

    /** Clears the recurrent state of the network the current input size selects. */
    void reset() noexcept;

    int getInputSize() const noexcept { return inputSize; }

    /** Recurrent state, for tests: h (previous outputs) and c (cell state) of
        the one-input (conditioned == false) or two-input network, unit order.
    */
    void copyState (bool conditioned, float* hOut, float* cOut) const noexcept;

private:
    int32_t inputSize = 1;
    float lastCondition = 0.0f;
    float conditionStep = 0.0f;
    bool isRamping = false;

    // Parameters are stored per gate in the order forget, input, output,
    // candidate, each block unit-contiguous so that four (or eight) units
    // are computed by one vector operation.
    template <int numInputs>
    struct alignas (32) Network
    {
        static constexpr int numGates = 4;
        alignas (32) float W[numGates][numInputs][hiddenSize];  // kernel: input u -> unit k
        alignas (32) float U[numGates][hiddenSize][hiddenSize]; // recurrent: h[j] -> unit k
        alignas (32) float b[numGates][hiddenSize];             // bias_ih + bias_hh
        alignas (32) float w[hiddenSize];                       // output weights
        float d;                                                // output bias
        alignas (32) float h[hiddenSize];
        alignas (32) float c[hiddenSize];
    };

    Network<1> plainNetwork;
    Network<2> conditionedNetwork;
};
