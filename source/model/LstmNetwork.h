#pragma once

namespace plumtide
{
    /** The number of LSTM units: the one place it is set. Model files of another
        size are refused by the reader. */
    inline constexpr int lstmHiddenSize = 40;

    /**
        One LSTM layer of 40 units with a linear output, sized at compile time.

        The four gate blocks (forget, input, output, candidate) of one input
        sit side by side in a row of 160 "gate rows" (row = gate * 40 + unit),
        each block unit-contiguous. Every row of 160 is 64-byte aligned, so it
        is 40, 20 or 10 aligned vectors of 4, 8 or 16 floats, and a gate block
        starts on a 4- and 8-float boundary. Parameters and state are separate
        so that a model load can replace the parameters in one copy and keep
        the state.
    */
    template <int numInputs>
    struct LstmNetwork
    {
        static constexpr int hiddenSize = lstmHiddenSize;
        static constexpr int numGates = 4;
        static constexpr int numRows = numGates * hiddenSize;

        enum Gate { forget = 0, input = 1, output = 2, candidate = 3 };

        static constexpr int row (int gate, int unit) noexcept { return gate * hiddenSize + unit; }

        struct Parameters
        {
            alignas (64) float W[static_cast<unsigned> (numInputs)][numRows]; // input u -> gate row
            alignas (64) float U[hiddenSize][numRows];                        // previous h[j] -> gate row
            alignas (64) float b[numRows];                                    // bias_ih + bias_hh
            alignas (64) float w[hiddenSize];                                 // output weights
            float d;                                                          // output bias
        };

        struct State
        {
            alignas (64) float h[hiddenSize];
            alignas (64) float c[hiddenSize];
        };

        Parameters parameters;
        State state;
    };
}
