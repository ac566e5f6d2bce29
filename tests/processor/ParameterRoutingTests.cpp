// Each parameter the engine reads reaches its own field of the engine's
// controls, through the processor's raw value handles, whatever order the
// parameter table gives them. The fields and conversions are written out here,
// apart from the table, so a slip in the table or in one of its readers shows.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ostrel
{
namespace
{
using namespace processortest;

// Every field of the controls by name, as a number.
std::map<std::string, double> fieldsOf (const EngineControls& c)
{
    std::map<std::string, double> f;
    for (int i = 0; i < 8; ++i)
    {
        const auto tap = "tap" + std::to_string (i + 1);
        f[tap + ".timeMs"] = c.tapTimeMs[(size_t) i];
        f[tap + ".level"] = c.tapLevel[(size_t) i];
        f[tap + ".output"] = c.tapOutput[(size_t) i];
    }
    f["echoTimeMs"] = c.echoTimeMs;
    f["slidePositionMs"] = c.slidePositionMs;
    f["slideAuto"] = c.slideAuto;
    f["slideAutoLimitMs"] = c.slideAutoLimitMs;
    f["slideAutoRate"] = c.slideAutoRate;
    f["modeDelay"] = c.modeDelay;
    f["modeReverb"] = c.modeReverb;
    f["modeEcho"] = c.modeEcho;
    f["reverbTens"] = c.reverbTens;
    f["reverbUnits"] = c.reverbUnits;
    f["inputLevelDb"] = c.inputLevelDb;
    f["feedback"] = c.feedback;
    f["hfResponse"] = c.hfResponse;
    f["lfResponse"] = c.lfResponse;
    f["bypassLevelDb"] = c.bypassLevelDb;
    f["bypass"] = c.bypass;
    f["companderEngaged"] = c.companderEngaged;
    f["timeEditGlide"] = c.timeEditGlide;
    f["outputTrimDb"] = c.outputTrimDb;
    return f;
}

// A parameter, the value it is set to and the fields that value must reach.
// Continuous values are all different from each other and from every default;
// a switch is moved off its default.
struct Route
{
    juce::String id;
    float value;
    std::map<std::string, double> fields;
};

std::vector<Route> routes()
{
    std::vector<Route> r;
    for (int n = 1; n <= 8; ++n)
    {
        const auto tap = "tap" + std::to_string (n);
        const float time = 100.5f + (float) n; // 101.5 .. 108.5 ms
        const float level = 1.1f * (float) n;  // 1.1 .. 8.8
        r.push_back ({ ids::tapTime (n), time, { { tap + ".timeMs", time } } });
        r.push_back ({ ids::tapLevel (n), level, { { tap + ".level", level / 10.0f } } });
        r.push_back ({ ids::tapOutput (n), 1.0f, { { tap + ".output", 1 } } }); // "L+R"
    }
    r.push_back ({ ids::echoTime, 431.775f, { { "echoTimeMs", 431.775f } } });
    r.push_back ({ ids::slidePosition, -64.5f, { { "slidePositionMs", -64.5f } } });
    r.push_back ({ ids::slideAuto, 1.0f, { { "slideAuto", 1 } } });
    r.push_back ({ ids::slideAutoLimit, 37.525f, { { "slideAutoLimitMs", 37.525f } } });
    r.push_back ({ ids::slideAutoRate, 1234.0f, { { "slideAutoRate", 1234 } } });
    r.push_back ({ ids::modeDelay, 0.0f, { { "modeDelay", 0 } } });
    r.push_back ({ ids::modeReverb, 1.0f, { { "modeReverb", 1 } } });
    r.push_back ({ ids::modeEcho, 1.0f, { { "modeEcho", 1 } } });
    r.push_back ({ ids::reverbMemory, 23.0f, { { "reverbTens", 2 }, { "reverbUnits", 3 } } });
    r.push_back ({ ids::inputLevel, -7.3f, { { "inputLevelDb", -7.3f } } });
    r.push_back ({ ids::feedback, 2.47f, { { "feedback", 2.47f / 10.0f } } });
    r.push_back ({ ids::hfResponse, 3.61f, { { "hfResponse", 3.61f / 10.0f } } });
    r.push_back ({ ids::lfResponse, 5.83f, { { "lfResponse", 5.83f / 10.0f } } });
    r.push_back ({ ids::bypassLevel, -13.7f, { { "bypassLevelDb", -13.7f } } });
    r.push_back ({ ids::bypass, 1.0f, { { "bypass", 1 } } });
    r.push_back ({ ids::compander, 1.0f, { { "companderEngaged", 0 } } }); // "Off"
    r.push_back ({ ids::timeEdits, 1.0f, { { "timeEditGlide", 0 } } });    // "Jump"
    r.push_back ({ ids::outputTrim, -5.9f, { { "outputTrimDb", -5.9f } } });
    return r;
}

std::map<std::string, double> engineFields (OstrelProcessor& processor, MachineEngine& engine)
{
    processor.updateEngineControls (engine);
    return fieldsOf (engine.controls);
}

constexpr double tolerance = 1e-4; // float parameters read back through 0..1
} // namespace

TEST (ParameterRouting, EveryEngineParameterLandsInItsOwnField)
{
    const auto all = routes();
    MachineEngine engine;
    ASSERT_EQ ((int) all.size(), engineParameterCount);

    // One at a time: only the parameter's own fields move.
    {
        auto processor = makeProcessor();
        const auto defaults = engineFields (*processor, engine);

        for (const auto& route : all)
        {
            SCOPED_TRACE (route.id);
            const float before = plainValue (*processor, route.id);
            setPlain (*processor, route.id, route.value);
            const auto fields = engineFields (*processor, engine);

            for (const auto& [name, value] : fields)
            {
                const auto expected = route.fields.find (name);
                if (expected != route.fields.end())
                    EXPECT_NEAR (value, expected->second, tolerance) << name;
                else
                    EXPECT_EQ (value, defaults.at (name)) << name << " moved";
            }

            setPlain (*processor, route.id, before);
        }
    }

    // All at once: each field holds its own parameter's value.
    {
        auto processor = makeProcessor();
        for (const auto& route : all)
            setPlain (*processor, route.id, route.value);

        const auto fields = engineFields (*processor, engine);
        for (const auto& route : all)
            for (const auto& [name, value] : route.fields)
                EXPECT_NEAR (fields.at (name), value, tolerance) << route.id << " -> " << name;
    }
}
} // namespace ostrel
