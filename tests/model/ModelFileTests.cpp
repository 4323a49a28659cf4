/*
 * Checks how RT_LSTM::load_json treats model files: which textual and numeric variations load
 * identically, which malformed documents are refused and with what message, and that a refused
 * file leaves the engine unchanged. Each test edits a copy of a generated base document and writes
 * it into a temporary directory. It then either loads the file and compares its observe() vector
 * with that of the plain file, or expects an exception whose text contains a given phrase.
 * observe() gathers the outputs of both process overloads, both networks' states and the input
 * size into one vector, so a single equality compares all of them.
 */
#include "EngineTestHelpers.h"
#include "RandomModel.h"
#include "ReferenceLstm.h"
#include "TempDirectory.h"

#include <RT_LSTM.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine_test;
using Json = nlohmann::json;

namespace
{
    /** Everything a caller can observe: input size, outputs of both operations
        over a test signal (which also runs the state forward) and the states.
    */
    std::vector<float> observe (RT_LSTM engine)
    {
        // The engine is a by-value parameter, so the processing here advances this object's state,
        // not the caller's. seen holds 192 floats: the plain overload fills indexes 0 to 95, then
        // the overload taking 0.3f fills 96 to 191.
        const auto signal = random_model::signal (77, 96);
        std::vector<float> seen (signal.size() * 2);
        engine.process (signal.data(), seen.data(), 96);
        engine.process (signal.data(), 0.3f, seen.data() + 96, 96);

        // Each state is 40 floats, the hidden size named in the shape messages. The loop appends h
        // then c for the network selected by false, then for true, so the vector ends up 192 + 160
        // + 1 = 353 long.
        std::array<float, 40> h {}, c {};
        for (bool conditioned : { false, true })
        {
            engine.copyState (conditioned, h.data(), c.data());
            seen.insert (seen.end(), h.begin(), h.end());
            seen.insert (seen.end(), c.begin(), c.end());
        }

        // Stored as a float so that a load that changes only the input size still changes the
        // compared vector.
        seen.push_back (static_cast<float> (engine.getInputSize()));
        return seen;
    }

    std::vector<float> observeFile (const std::string& path)
    {
        RT_LSTM engine;
        // Any exception from load_json propagates and fails the calling test.
        engine.load_json (path.c_str());
        return observe (engine);
    }

    struct Fixture
    {
        TempDirectory dir;
        // A one-input model; a test may replace it before writing.
        Json base = random_model::make (1, 41);

        std::string write (const std::function<void (Json&)>& edit, const std::string& name = "model.json")
        {
            // Each write starts from base, so edits never accumulate. With the default name the
            // same file is overwritten each time, which is why each path is loaded before the next
            // write.
            Json doc = base;
            edit (doc);
            return dir.write (name, doc.dump());
        }
    };

    std::string loadError (const std::string& path)
    {
        RT_LSTM engine;
        try
        {
            engine.load_json (path.c_str());
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        // Contains none of the expected phrases, so a file that loads when it should not fails the
        // find check.
        return "(loaded)";
    }
}

TEST (ModelFile, AcceptedVariationsLoadLikeThePlainFile)
{
    Fixture f;
    const auto expected = observeFile (f.write ([] (Json&) {}));
    const auto asText = f.base.dump();

    struct Case { const char* name; std::string text; };
    // These cases expect true and 1.7 to read as input_size 1, text after the first object to be
    // ignored, and unknown members, a layer-1 weight and a different hidden_size or unit_type to
    // have no effect.
    const Case cases[] = {
        { "input_size true", [&] { Json d = f.base; d["model_data"]["input_size"] = true; return d.dump(); }() },
        { "input_size 1.7", [&] { Json d = f.base; d["model_data"]["input_size"] = 1.7; return d.dump(); }() },
        { "text after the object", asText + "\n}{ not json at all" },
        { "indented, other whitespace", f.base.dump (4) },
        { "extra members, other header values", [&] {
              Json d = f.base;
              // Replaces the whole header, keeping only input_size 1 from the original.
              d["model_data"] = { { "input_size", 1 }, { "hidden_size", 64 }, { "unit_type", "GRU" } };
              d["state_dict"]["rec.weight_ih_l1"] = { 1, 2, 3 };
              d["comment"] = "trained elsewhere";
              return d.dump(); }() },
    };

    // All cases share variant.json, overwritten on each iteration.
    for (const auto& c : cases)
        EXPECT_EQ (observeFile (f.dir.write ("variant.json", c.text)), expected) << c.name;
}

TEST (ModelFile, NumberConversions)
{
    Fixture f;
    // Rebuilt as a two-input model, so 2.9 must truncate to 2; rounding to 3 would be refused, as
    // the shape test shows.
    f.base = random_model::make (2, 42);
    const auto two = observeFile (f.write ([] (Json&) {}));
    EXPECT_EQ (observeFile (f.write ([] (Json& d) { d["model_data"]["input_size"] = 2.9; })), two);

    // Weights given as integers or booleans count as those numbers.
    const auto converted = f.write ([] (Json& d) {
        // true and false must load as 1.0 and 0.0, exactly like the reals written by asReals.
        d["state_dict"]["rec.weight_hh_l0"][0][0] = 1;
        d["state_dict"]["rec.weight_hh_l0"][0][1] = true;
        d["state_dict"]["rec.weight_hh_l0"][0][2] = false; });
    const auto asReals = f.write ([] (Json& d) {
        d["state_dict"]["rec.weight_hh_l0"][0][0] = 1.0;
        d["state_dict"]["rec.weight_hh_l0"][0][1] = 1.0;
        d["state_dict"]["rec.weight_hh_l0"][0][2] = 0.0; });
    EXPECT_EQ (observeFile (converted), observeFile (asReals));
}

TEST (ModelFile, MissingMembersAndWrongTypesRaiseTheLibraryErrors)
{
    Fixture f;
    struct Case { const char* name; std::function<void (Json&)> edit; const char* message; };
    // The messages are nlohmann::json type_error text. A missing member reads as null, and
    // removing the whole header makes input_size null as well.
    const Case cases[] = {
        { "no input_size", [] (Json& d) { d["model_data"].erase ("input_size"); }, "type must be number, but is null" },
        { "no header", [] (Json& d) { d.erase ("model_data"); }, "type must be number, but is null" },
        { "input_size text", [] (Json& d) { d["model_data"]["input_size"] = "1"; }, "type must be number, but is string" },
        { "no weight_ih", [] (Json& d) { d["state_dict"].erase ("rec.weight_ih_l0"); }, "type must be array, but is null" },
        { "no weight_hh", [] (Json& d) { d["state_dict"].erase ("rec.weight_hh_l0"); }, "type must be array, but is null" },
        { "no bias_ih", [] (Json& d) { d["state_dict"].erase ("rec.bias_ih_l0"); }, "type must be array, but is null" },
        { "no bias_hh", [] (Json& d) { d["state_dict"].erase ("rec.bias_hh_l0"); }, "type must be array, but is null" },
        { "no lin.weight", [] (Json& d) { d["state_dict"].erase ("lin.weight"); }, "type must be array, but is null" },
        { "no lin.bias", [] (Json& d) { d["state_dict"].erase ("lin.bias"); }, "type must be array, but is null" },
        { "weight_hh a number", [] (Json& d) { d["state_dict"]["rec.weight_hh_l0"] = 5; }, "type must be array, but is number" },
        { "bias an object", [] (Json& d) { d["state_dict"]["rec.bias_ih_l0"] = Json::object(); }, "type must be array, but is object" },
        { "weight a string", [] (Json& d) { d["state_dict"]["rec.weight_hh_l0"][7][3] = "0.5"; }, "type must be number, but is string" },
        { "bias a null", [] (Json& d) { d["state_dict"]["lin.bias"][0] = nullptr; }, "type must be number, but is null" },
    };

    for (const auto& c : cases)
    {
        const auto message = loadError (f.write (c.edit));
        EXPECT_NE (message.find (c.message), std::string::npos) << c.name << ": " << message;
    }

    // A missing file gives the parser no input, so it raises parse_error rather than a type error.
    EXPECT_THROW (RT_LSTM().load_json ((f.dir.path / "absent.json").c_str()), nlohmann::json::parse_error);
}

TEST (ModelFile, WrongShapesAndInputSizesAreRefusedByName)
{
    Fixture f;
    const auto resize = [] (const char* member, std::size_t size) {
        // Truncates the array, or pads it with 0.5, to the given length.
        return [member, size] (Json& d) { d["state_dict"][member].get_ref<Json::array_t&>().resize (size, Json (0.5)); };
    };

    struct Case { const char* name; std::function<void (Json&)> edit; const char* message; };
    // 160 rows are four gates of 40 units, and a one-input file needs one number per input row.
    // The 2^32 + 1 case expects the full value 4294967297 in the message; the 1e300 case checks
    // only the common phrase.
    const Case cases[] = {
        { "159 input rows", resize ("rec.weight_ih_l0", 159), "\"rec.weight_ih_l0\" must be 160 rows of 1 numbers" },
        { "2 inputs in a 1-input file", [] (Json& d) { d["state_dict"]["rec.weight_ih_l0"][9].push_back (0.5); }, "\"rec.weight_ih_l0\" must be 160 rows of 1 numbers" },
        { "short recurrent row", [] (Json& d) { d["state_dict"]["rec.weight_hh_l0"][159].erase (39); }, "\"rec.weight_hh_l0\" must be 160 rows of 40 numbers" },
        { "no recurrent rows", [] (Json& d) { d["state_dict"]["rec.weight_hh_l0"] = Json::array(); }, "\"rec.weight_hh_l0\" must be 160 rows of 40 numbers" },
        { "short input bias", resize ("rec.bias_ih_l0", 159), "\"rec.bias_ih_l0\" must be 160 numbers" },
        { "long recurrent bias", resize ("rec.bias_hh_l0", 161), "\"rec.bias_hh_l0\" must be 160 numbers" },
        { "no output row", [] (Json& d) { d["state_dict"]["lin.weight"] = Json::array(); }, "\"lin.weight\" must be at least 1 row of 40 numbers" },
        { "short output row", [] (Json& d) { d["state_dict"]["lin.weight"][0].erase (0); }, "\"lin.weight\" must be at least 1 row of 40 numbers" },
        { "no output bias", [] (Json& d) { d["state_dict"]["lin.bias"] = Json::array(); }, "\"lin.bias\" must be at least 1 number" },
        { "input_size 3", [] (Json& d) { d["model_data"]["input_size"] = 3; }, "\"input_size\" 3 is not supported" },
        { "input_size 0", [] (Json& d) { d["model_data"]["input_size"] = 0; }, "\"input_size\" 0 is not supported" },
        { "input_size 2^32 + 1", [] (Json& d) { d["model_data"]["input_size"] = 4294967297LL; }, "\"input_size\" 4294967297 is not supported" },
        { "input_size 1e300", [] (Json& d) { d["model_data"]["input_size"] = 1e300; }, "is not supported" },
    };

    for (const auto& c : cases)
    {
        const auto message = loadError (f.write (c.edit));
        EXPECT_NE (message.find (c.message), std::string::npos) << c.name << ": " << message;
    }

    // Extra output rows and biases are allowed: only the first of each is used.
    const auto extended = f.write ([] (Json& d) {
        d["state_dict"]["lin.weight"].push_back (d["state_dict"]["lin.weight"][0]);
        // A bias of 9.0 would visibly shift every output if it were read.
        d["state_dict"]["lin.bias"].push_back (9.0); });
    EXPECT_EQ (observeFile (extended), observeFile (f.write ([] (Json&) {})));
}

TEST (ModelFile, FailedLoadLeavesTheEngineExactlyAsItWas)
{
    Fixture f;
    const auto good = f.write ([] (Json&) {}, "good.json");
    const auto goodText = f.base.dump();

    // Each failure comes after a valid "input_size" of the other network
    // and, where possible, after several valid arrays.
    const auto conditionedDoc = random_model::make (2, 43);
    // conditionedDoc is a two-input model, so its valid input_size differs from the loaded
    // engine's 1, and a partial load would show in getInputSize.
    const auto withConditioned = [&] (const std::function<void (Json&)>& edit) {
        Json d = conditionedDoc;
        edit (d);
        return d.dump();
    };

    const std::pair<const char*, std::string> failures[] = {
        { "last bias missing", withConditioned ([] (Json& d) { d["state_dict"].erase ("lin.bias"); }) },
        { "short recurrent bias", withConditioned ([] (Json& d) { d["state_dict"]["rec.bias_hh_l0"].erase (0); }) },
        { "bad element late", withConditioned ([] (Json& d) { d["state_dict"]["lin.weight"][0][39] = "x"; }) },
        { "input_size 5", withConditioned ([] (Json& d) { d["model_data"]["input_size"] = 5; }) },
        { "truncated file", goodText.substr (0, goodText.size() / 2) },
        { "empty file", "" },
    };

    // Loaded from the one-input good file. Running both overloads below makes the states nonzero
    // before the snapshot.
    RT_LSTM engine;
    engine.load_json (good.c_str());
    const auto signal = random_model::signal (78, 100);
    std::vector<float> out (signal.size());
    engine.process (signal.data(), out.data(), 100);       // state is part of what must survive
    engine.process (signal.data(), -0.4f, out.data(), 100);

    // observe works on its by-value parameter, so taking this snapshot does not advance engine.
    const auto before = observe (engine);

    for (const auto& [name, text] : failures)
    {
        // Every failure overwrites bad.json. After each one, the input size, outputs and both
        // states must still match the snapshot.
        EXPECT_ANY_THROW (engine.load_json (f.dir.write ("bad.json", text).c_str())) << name;
        EXPECT_EQ (engine.getInputSize(), 1) << name;
        EXPECT_EQ (observe (engine), before) << name;
    }
}
