#pragma once

namespace plumtide
{
    /**
        One LSTM layer of 40 units with a linear output, sized at compile time.

        Gate blocks are stored forget, input, output, candidate; every row runs
        over the 40 units contiguously and is 32-byte aligned, so four or eight
        units are one aligned vector. Parameters and state are separate so that
        a model load can replace the parameters in one copy and keep the state.
    */
    template <int numInputs>
    struct LstmNetwork
    {
        static constexpr int hiddenSize = 40;
        static constexpr int numGates = 4;

        enum Gate { forget = 0, input = 1, output = 2, candidate = 3 };

        struct Parameters
        {
            alignas (32) float W[numGates][static_cast<unsigned> (numInputs)][hiddenSize]; // input u -> unit k
            alignas (32) float U[numGates][hiddenSize][hiddenSize]; // previous h[j] -> unit k
            alignas (32) float b[numGates][hiddenSize];             // bias_ih + bias_hh
            alignas (32) float w[hiddenSize];                       // output weights
            float d;                                                // output bias
        };

        struct State
        {
            alignas (32) float h[hiddenSize];
            alignas (32) float c[hiddenSize];
        };

        Parameters parameters;
        State state;
    };
}
