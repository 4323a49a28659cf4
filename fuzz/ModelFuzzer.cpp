// RT_LSTM::load_json on arbitrary file contents. A refused file must leave the
// engine exactly as it was (same input size, same output for the same block);
// an accepted one must run.

#include "RT_LSTM.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace
{
    // Shared state for every input: the file path that each input is written to, a model loaded
    // once, and a fixed test block.
    struct Target
    {
        std::string path;
        // Each input starts from a copy of this engine, so it is never changed by an input.
        RT_LSTM loaded; // a real model before every input, so a refusal has something to keep
        std::vector<float> block;

        Target()
        {
            char folder[] = "/tmp/plumtide-fuzz-model-XXXXXX";
            // If no fresh folder can be made, the file goes straight into /tmp.
            path = std::string (::mkdtemp (folder) != nullptr ? folder : "/tmp") + "/model.json";

            loaded.load_json (PLUMTIDE_SOURCE_DIR "/resources/vell1.json");

            // Because 37 and 64 share no factor, i * 37 % 64 visits each of 0 to 63 once, so the
            // block holds each step from -0.4 up to 0.3875 once, in shuffled order; for example, i
            // = 1 gives 0.4 * 5 / 32 = 0.0625.
            for (int i = 0; i < 64; ++i)
                block.push_back (0.4f * static_cast<float> ((i * 37) % 64 - 32) / 32.0f);
        }
    };

    Target* target = nullptr;

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "model fuzzer: %s\n", what);
        std::abort();
    }

    // The engine is taken by value, so the caller's engine object is not the one that processes.
    std::vector<float> run (RT_LSTM engine, const std::vector<float>& input)
    {
        auto output = input;

        // A model with one input gets the block alone; any other gets a constant 0.1 as its second
        // input.
        if (engine.getInputSize() == 1)
            engine.process (output.data(), output.data(), static_cast<int> (output.size()));
        else
            engine.process (output.data(), 0.1f, output.data(), static_cast<int> (output.size()));

        return output;
    }

    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Bits are compared rather than values, so a NaN matches the same NaN, while 0 and -0
        // differ.
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = new Target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    {
        // The stream closes at the end of this scope, so the bytes are flushed before load_json
        // reads the file.
        std::ofstream file (target->path, std::ios::binary | std::ios::trunc);
        file.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
    }

    RT_LSTM engine (target->loaded);
    const auto inputSizeBefore = engine.getInputSize();
    // This is the reference that a refused file must reproduce exactly.
    const auto outputBefore = run (engine, target->block);

    try
    {
        engine.load_json (target->path.c_str());
    }
    catch (...)
    {
        // A refusal must keep both the input size and a bit-identical output for the same block.
        if (engine.getInputSize() != inputSizeBefore || ! sameBits (run (engine, target->block), outputBefore))
            fail ("a refused file changed the engine");

        return 0;
    }

    // Only input sizes 1 and 2 have a process call in run.
    if (engine.getInputSize() != 1 && engine.getInputSize() != 2)
        fail ("an accepted file left an unsupported input size");

    // The output is discarded; the accepted model only has to get through one block.
    run (engine, target->block);
    return 0;
}
