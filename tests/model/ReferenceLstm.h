#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

/**
    A deliberately plain LSTM: reads the model file itself, keeps the file's
    row layout (gate blocks input, forget, candidate, output) and evaluates the
    per-unit equations one unit at a time with scalar floats. The engine must
    match it bit for bit, so it shares no code with the engine; its constants
    are the published decimal values.
*/
class ReferenceLstm
{
public:
    static constexpr int hiddenSize = 40;

    /** Gate values and state of one unit after a step; the fixture test builds
        its error bound from them.
    */
    struct UnitTrace
    {
        float zInput, zForget, zCandidate, zOutput;
        float i, f, g, o, cPrevious, c, h;
    };

    void load (const char* path)
    {
        std::ifstream stream (path);
        nlohmann::json doc;
        stream >> doc;

        inputSize = doc["model_data"]["input_size"].get<int>();
        const auto& sd = doc["state_dict"];
        weightIh = sd["rec.weight_ih_l0"].get<std::vector<std::vector<float>>>();
        weightHh = sd["rec.weight_hh_l0"].get<std::vector<std::vector<float>>>();
        biasIh = sd["rec.bias_ih_l0"].get<std::vector<float>>();
        biasHh = sd["rec.bias_hh_l0"].get<std::vector<float>>();
        linWeight = sd["lin.weight"][0].get<std::vector<float>>();
        linBias = sd["lin.bias"][0].get<float>();
        reset();
    }

    void reset()
    {
        h.fill (0.0f);
        c.fill (0.0f);
    }

    void process (const float* input, float* output, int numSamples)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const float x[2] = { input[n], 0.0f };
            output[n] = step (x) + x[0];
        }
    }

    /** The control value ramps linearly from the previous call's value and
        reaches the new one at the block's last sample; an unchanged value is
        used as it is.
    */
    void process (const float* input, float condition, float* output, int numSamples)
    {
        const bool ramp = ! (condition == lastCondition);
        const float increment = ramp ? (condition - lastCondition) / static_cast<float> (numSamples) : 0.0f;

        for (int n = 0; n < numSamples; ++n)
        {
            const float value = ramp ? static_cast<float> (n + 1) * increment + lastCondition : condition;
            const float x[2] = { input[n], value };
            output[n] = step (x) + x[0];
        }

        lastCondition = condition;
    }

    float step (const float* x, UnitTrace* trace = nullptr)
    {
        std::array<float, hiddenSize> newH {}, newC {};

        for (std::size_t k = 0; k < hiddenSize; ++k)
        {
            const float zi = preActivation (0, k, x);
            const float zf = preActivation (1, k, x);
            const float zg = preActivation (2, k, x);
            const float zo = preActivation (3, k, x);

            const float i = sigmoid (zi), f = sigmoid (zf), g = tanh (zg), o = sigmoid (zo);
            newC[k] = g * i + f * c[k];
            newH[k] = tanh (newC[k]) * o;

            if (trace != nullptr)
                trace[k] = { zi, zf, zg, zo, i, f, g, o, c[k], newC[k], newH[k] };
        }

        h = newH;
        c = newC;

        float s[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

        for (std::size_t k = 0; k < hiddenSize; ++k)
            s[k % 4] = s[k % 4] + h[k] * linWeight[k];

        return ((s[0] + s[1]) + (s[2] + s[3])) + linBias;
    }

    // e^t with k chosen by the caller: lets tests tell which integer was used.
    static float expWithK (float t, int k)
    {
        const float kf = static_cast<float> (k);
        const float r = (t - kf * 0.693359375f) + kf * 0.000212194442f;
        const float p = ((((0.00139977958f * r + 0.00839556288f) * r + 0.0416654013f) * r + 0.166662768f) * r + 0.5f);
        const float e = ((r * r) * p + r) + 1.0f;
        const std::uint32_t bits = static_cast<std::uint32_t> (k + 127) << 23;
        float scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return e * scale;
    }

    static float exp (float t)
    {
        return expWithK (t, static_cast<int> (std::nearbyint (t * 1.44269502f)));
    }

    static float sigmoid (float z)
    {
        const float t = -z;

        if (std::isnan (t))
            return t;
        if (t >= 88.3762589f)
            return 0.0f;
        if (t <= -88.3762589f)
            return 1.0f;
        return 1.0f / (exp (t) + 1.0f);
    }

    static float tanhPolynomial (float a)
    {
        const float y = a * a;
        const float p = ((((-0.00570498873f * y + 0.020639088f) * y - 0.0537397154f) * y + 0.133314416f) * y - 0.333332807f);
        return ((p * y) * a) + a;
    }

    static float tanhExponential (float a)
    {
        if (a + a >= 88.3762589f)
            return 1.0f;
        const float q = 1.0f / (exp (a + a) + 1.0f);
        return 1.0f - (q + q);
    }

    static float tanh (float z)
    {
        if (std::isnan (z))
            return z;
        const float a = std::fabs (z);
        return std::copysign (a < 0.625f ? tanhPolynomial (a) : tanhExponential (a), z);
    }

    std::array<float, hiddenSize> h {}, c {};
    std::vector<std::vector<float>> weightIh, weightHh;
    std::vector<float> biasIh, biasHh, linWeight;
    float linBias = 0.0f;
    int inputSize = 1;
    float lastCondition = 0.0f;

private:
    float preActivation (std::size_t gateBlock, std::size_t k, const float* x) const
    {
        const std::size_t row = gateBlock * hiddenSize + k;
        float a = 0.0f;

        for (std::size_t j = 0; j < hiddenSize; ++j)
            a = a + weightHh[row][j] * h[j];

        float kernel = weightIh[row][0] * x[0];
        if (inputSize == 2)
            kernel = kernel + weightIh[row][1] * x[1];

        return (a + (biasHh[row] + biasIh[row])) + kernel;
    }
};
