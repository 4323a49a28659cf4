#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

/**
    Random models in the trainer's file layout, and test signals. The scales
    control how hard the gates are driven: small recurrent weights give a mild,
    nearly linear network; large ones push most units into saturation.
*/
namespace random_model
{
    struct Scales
    {
        float input = 1.0f;
        float recurrent = 0.2f;
        float bias = 0.5f;
        float output = 0.3f;
    };

    inline nlohmann::json make (int inputSize, std::uint32_t seed, Scales scales = {})
    {
        std::mt19937 rng (seed);
        std::normal_distribution<float> normal (0.0f, 1.0f);

        const auto matrix = [&] (int rows, int columns, float scale)
        {
            std::vector<std::vector<float>> m (static_cast<std::size_t> (rows));
            for (auto& row : m)
                for (int j = 0; j < columns; ++j)
                    row.push_back (normal (rng) * scale);
            return m;
        };

        const auto vector = [&] (int size, float scale)
        {
            std::vector<float> v;
            for (int j = 0; j < size; ++j)
                v.push_back (normal (rng) * scale);
            return v;
        };

        nlohmann::json doc;
        doc["model_data"] = { { "model", "SimpleRNN" }, { "input_size", inputSize }, { "skip", 1 },
                              { "output_size", 1 }, { "unit_type", "LSTM" }, { "num_layers", 1 },
                              { "hidden_size", 40 }, { "bias_fl", true } };
        auto& sd = doc["state_dict"];
        sd["rec.weight_ih_l0"] = matrix (160, inputSize, scales.input);
        sd["rec.weight_hh_l0"] = matrix (160, 40, scales.recurrent);
        sd["rec.bias_ih_l0"] = vector (160, scales.bias);
        sd["rec.bias_hh_l0"] = vector (160, scales.bias);
        sd["lin.weight"] = matrix (1, 40, scales.output);
        sd["lin.bias"] = vector (1, scales.bias);
        return doc;
    }

    /** Tones and noise under a slowly changing level, with occasional loud
        bursts, so that the network sees both its linear and its saturated range.
    */
    inline std::vector<float> signal (std::uint32_t seed, int numSamples, float peak = 1.0f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> x (static_cast<std::size_t> (numSamples));

        for (std::size_t n = 0; n < x.size(); ++n)
        {
            const double t = static_cast<double> (n);
            const double level = 0.5 + 0.5 * std::sin (t * 0.0021);
            const double tone = std::sin (t * 0.0573) + 0.5 * std::sin (t * 0.31);
            const float burst = (n / 97) % 5 == 0 ? 4.0f : 1.0f;
            x[n] = peak * burst * static_cast<float> (level * tone * 0.6) + 0.2f * peak * uniform (rng);
        }

        return x;
    }
}
