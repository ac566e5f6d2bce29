// The parameter layout as hosts see it: order, IDs, names, kinds, ranges,
// defaults, labels and the texts of the value-to-text rules.

#include "ProcessorTestSupport.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel
{
namespace
{
using namespace processortest;

enum class Kind
{
    // An AudioParameterFloat, checked on its range's start, end, interval and skew.
    floating,
    // An AudioParameterInt, checked on its start and end; the table's interval and skew are not
    // read for it.
    integer,
    // An AudioParameterChoice, checked on its choice texts and its default index.
    choice
};

struct ParameterCase
{
    // Position in the processor's getParameters() list, so the order hosts see is checked, not
    // just the presence of each ID.
    int index;
    // The full parameter ID string, compared exactly with getParameterID().
    const char* id;
    const char* name;
    Kind kind;
    // For integer kinds these floats are cast to int before comparing, so 31 and 79 must be exact
    // whole values.
    float start, end, interval, skew; // float: range; integer: start/end; choice: unused
    float defaultValue;               // plain value (choice: index)
    const char* label;
    const char* choices; // "|"-separated, choice kind only
};

// Skew shared by every time parameter; with timeEnd it puts 250 ms at normalised 0.5, as the test
// at the end of this table checks.
constexpr float timeSkew = 0.36869544f;
// Upper end of every time range: 1638.375 ms is 65535 steps of the 0.025 ms interval used by each
// time row.
constexpr float timeEnd = 1638.375f;

// Rows must stay in index order with no gaps, since the count check expects exactly 43 and each
// row looks itself up by its index field.
const ParameterCase parameterCases[] = {
    { 0, "/Ostrel/Tap1/Time", "Tap 1 Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 125, "ms", "" },
    { 1, "/Ostrel/Tap1/Level", "Tap 1 Level", Kind::floating, 0, 10, 0.01f, 1, 8.0f, "", "" },
    { 2, "/Ostrel/Tap1/Output", "Tap 1 Output", Kind::choice, 0, 0, 0, 0, 0, "", "L|L+R|R" },
    { 3, "/Ostrel/Tap2/Time", "Tap 2 Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 250, "ms", "" },
    { 4, "/Ostrel/Tap2/Level", "Tap 2 Level", Kind::floating, 0, 10, 0.01f, 1, 7.0f, "", "" },
    { 5, "/Ostrel/Tap2/Output", "Tap 2 Output", Kind::choice, 0, 0, 0, 0, 2, "", "L|L+R|R" },
    { 6, "/Ostrel/Tap3/Time", "Tap 3 Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 375, "ms", "" },
    { 7, "/Ostrel/Tap3/Level", "Tap 3 Level", Kind::floating, 0, 10, 0.01f, 1, 6.5f, "", "" },
    { 8, "/Ostrel/Tap3/Output", "Tap 3 Output", Kind::choice, 0, 0, 0, 0, 0, "", "L|L+R|R" },
    { 9, "/Ostrel/Tap4/Time", "Tap 4 Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 500, "ms", "" },
    { 10, "/Ostrel/Tap4/Level", "Tap 4 Level", Kind::floating, 0, 10, 0.01f, 1, 6.0f, "", "" },
    { 11, "/Ostrel/Tap4/Output", "Tap 4 Output", Kind::choice, 0, 0, 0, 0, 2, "", "L|L+R|R" },
    { 12, "/Ostrel/Tap5/Time", "Tap 5 Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 625, "ms", "" },
    { 13, "/Ostrel/Tap5/Level", "Tap 5 Level", Kind::floating, 0, 10, 0.01f, 1, 5.5f, "", "" },
    { 14, "/Ostrel/Tap5/Output", "Tap 5 Output", Kind::choice, 0, 0, 0, 0, 0, "", "L|L+R|R" },
    { 15, "/Ostrel/Tap6/Time", "Tap 6 Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 750, "ms", "" },
    { 16, "/Ostrel/Tap6/Level", "Tap 6 Level", Kind::floating, 0, 10, 0.01f, 1, 5.0f, "", "" },
    { 17, "/Ostrel/Tap6/Output", "Tap 6 Output", Kind::choice, 0, 0, 0, 0, 2, "", "L|L+R|R" },
    { 18, "/Ostrel/Tap7/Time", "Tap 7 Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 875, "ms", "" },
    { 19, "/Ostrel/Tap7/Level", "Tap 7 Level", Kind::floating, 0, 10, 0.01f, 1, 4.5f, "", "" },
    { 20, "/Ostrel/Tap7/Output", "Tap 7 Output", Kind::choice, 0, 0, 0, 0, 0, "", "L|L+R|R" },
    { 21, "/Ostrel/Tap8/Time", "Tap 8 Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 1000, "ms", "" },
    { 22, "/Ostrel/Tap8/Level", "Tap 8 Level", Kind::floating, 0, 10, 0.01f, 1, 4.0f, "", "" },
    { 23, "/Ostrel/Tap8/Output", "Tap 8 Output", Kind::choice, 0, 0, 0, 0, 2, "", "L|L+R|R" },
    { 24, "/Ostrel/Echo/Time", "Echo Time", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 300, "ms", "" },
    { 25, "/Ostrel/Slide/Position", "Slide", Kind::floating, -819.2f, 819.175f, 0.025f, 1, 0, "ms", "" },
    { 26, "/Ostrel/Slide/Auto", "Auto Slide", Kind::choice, 0, 0, 0, 0, 0, "", "Off|On" },
    { 27, "/Ostrel/Slide/Auto_Limit", "Auto Limit", Kind::floating, 0, timeEnd, 0.025f, timeSkew, 20, "ms", "" },
    { 28, "/Ostrel/Slide/Auto_Rate", "Auto Rate", Kind::floating, 0, 1999, 1, 1, 1900, "", "" },
    { 29, "/Ostrel/Mode/Delay", "Delay", Kind::choice, 0, 0, 0, 0, 1, "", "Off|On" },
    { 30, "/Ostrel/Mode/Reverb", "Reverb", Kind::choice, 0, 0, 0, 0, 0, "", "Off|On" },
    { 31, "/Ostrel/Mode/Echo", "Echo", Kind::choice, 0, 0, 0, 0, 0, "", "Off|On" },
    { 32, "/Ostrel/Reverb/Memory", "Reverb Memory", Kind::integer, 0, 31, 1, 1, 7, "", "" },
    { 33, "/Ostrel/Delay/Memory", "Delay Memory", Kind::integer, 0, 79, 1, 1, 0, "", "" },
    { 34, "/Ostrel/Front/Input_Level", "Input Level", Kind::floating, -60, 12, 0.1f, 1, 0, "dB", "" },
    { 35, "/Ostrel/Front/Feedback", "Feedback", Kind::floating, 0, 10, 0.01f, 1, 0, "", "" },
    { 36, "/Ostrel/Front/HF_Response", "HF Response", Kind::floating, 0, 10, 0.01f, 1, 10, "", "" },
    { 37, "/Ostrel/Front/LF_Response", "LF Response", Kind::floating, 0, 10, 0.01f, 1, 10, "", "" },
    { 38, "/Ostrel/Front/Bypass_Level", "Bypass Level", Kind::floating, -60, 6, 0.1f, 1, 0, "dB", "" },
    { 39, "/Ostrel/Front/Bypass", "Bypass", Kind::choice, 0, 0, 0, 0, 0, "", "Off|On" },
    { 40, "/Ostrel/Plugin/Compander", "Compander", Kind::choice, 0, 0, 0, 0, 0, "", "On|Off" },
    { 41, "/Ostrel/Plugin/Time_Edits", "Time Edits", Kind::choice, 0, 0, 0, 0, 0, "", "Sweep|Jump" },
    { 42, "/Ostrel/Plugin/Output_Trim", "Output Trim", Kind::floating, -24, 12, 0.1f, 1, 0, "dB", "" },
};

class ParameterTable : public ::testing::Test
{
protected:
    // Each test gets its own processor from makeProcessor, so values moved in one test never reach
    // another and every check starts from the defaults.
    std::unique_ptr<OstrelProcessor> processor = makeProcessor();
};

// Walks the whole table and checks each parameter against its row, first through the common
// RangedAudioParameter interface and then through the concrete class its kind names.
TEST_F (ParameterTable, HostsSeeTheFortyThreeParametersInOrderWithTheirShapes)
{
    const auto& list = processor->getParameters();
    // ASSERT rather than EXPECT, because the loop indexes the list by each row's index and a
    // shorter list would read past its end.
    ASSERT_EQ (list.size(), 43);
    // Keeps the table itself at 43 rows, so a dropped or added row fails here instead of passing
    // silently.
    ASSERT_EQ (std::size (parameterCases), (size_t) 43);

    for (const auto& c : parameterCases)
    {
        // Tags every failure inside the loop with the row's ID, since one loop covers all 43
        // parameters.
        SCOPED_TRACE (c.id);
        // A failed cast yields nullptr, which the next line turns into a fatal failure before
        // anything is dereferenced.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (list[c.index]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), c.id);
        // Every parameter carries version hint 1.
        EXPECT_EQ (withId->getVersionHint(), 1);
        // A limit of 100 characters is long enough for every name in the table, so the full name
        // is compared and not a shortened one.
        EXPECT_EQ (withId->getName (100), c.name);
        EXPECT_EQ (withId->getLabel(), c.label);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (c.kind)
        {
            case Kind::floating:
            {
                // The cast checks the concrete class as well; a float row that built an
                // AudioParameterInt would fail here.
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (withId);
                ASSERT_NE (p, nullptr);
                EXPECT_FLOAT_EQ (p->range.start, c.start);
                EXPECT_FLOAT_EQ (p->range.end, c.end);
                EXPECT_FLOAT_EQ (p->range.interval, c.interval);
                EXPECT_FLOAT_EQ (p->range.skew, c.skew);
                // Every float range uses a one-sided skew, so a skew other than 1 bends the whole
                // range and not just the span around its middle.
                EXPECT_FALSE (p->range.symmetricSkew);
                // get() returns the plain value, so the default is compared in milliseconds, dB or
                // units, not as a 0..1 position.
                EXPECT_FLOAT_EQ (p->get(), c.defaultValue);
                break;
            }
            case Kind::integer:
            {
                auto* p = dynamic_cast<juce::AudioParameterInt*> (withId);
                ASSERT_NE (p, nullptr);
                // getRange() works in ints, so the float table values are cast before comparing.
                EXPECT_EQ (p->getRange().getStart(), (int) c.start);
                EXPECT_EQ (p->getRange().getEnd(), (int) c.end);
                EXPECT_EQ (p->get(), (int) c.defaultValue);
                break;
            }
            case Kind::choice:
            {
                auto* p = dynamic_cast<juce::AudioParameterChoice*> (withId);
                ASSERT_NE (p, nullptr);
                // Joining with "|" rebuilds the row's string, so both the order and the spelling
                // of the choices are checked.
                EXPECT_EQ (p->choices.joinIntoString ("|"), c.choices);
                // For a choice the table's defaultValue holds the index: 2 for the "R" taps, 0 for
                // "L".
                EXPECT_EQ (p->getIndex(), (int) c.defaultValue);
                // A switch's raw value is its choice index.
                EXPECT_FLOAT_EQ (plainValue (*processor, c.id), c.defaultValue);
                break;
            }
        }
    }
}

// Reads each parameter's text at its default through the processor's own value-to-text rules,
// covering every text style the table uses.
TEST_F (ParameterTable, DefaultsShowTheirTexts)
{
    struct TextCase
    {
        const char* id;
        const char* text;
    };
    // Memory values show two digits ("07", "00"); levels and responses show one decimal; times
    // show three decimals below 100 ms and two from 100 ms on.
    const TextCase cases[] = {
        { "/Ostrel/Tap1/Time", "125.00 ms" },     { "/Ostrel/Tap2/Level", "7.0" },
        { "/Ostrel/Tap2/Output", "R" },           { "/Ostrel/Tap3/Output", "L" },
        { "/Ostrel/Slide/Position", "0.000 ms" }, { "/Ostrel/Slide/Auto_Limit", "20.000 ms" },
        { "/Ostrel/Slide/Auto_Rate", "1900" },    { "/Ostrel/Plugin/Compander", "On" },
        { "/Ostrel/Plugin/Time_Edits", "Sweep" }, { "/Ostrel/Reverb/Memory", "07" },
        { "/Ostrel/Delay/Memory", "00" },         { "/Ostrel/Front/Input_Level", "0.0 dB" },
        { "/Ostrel/Front/HF_Response", "10.0" },  { "/Ostrel/Plugin/Output_Trim", "0.0 dB" },
    };

    for (const auto& c : cases)
    {
        // parameter() looks up by ID, so these cases do not depend on list order.
        auto& p = parameter (*processor, c.id);
        EXPECT_EQ (p.getCurrentValueAsText(), c.text) << c.id;
    }
}

// Checks the texts at both ends of the ranges, where the "off" threshold, the sign and the decimal
// count change.
TEST_F (ParameterTable, TheTextsOfTheRangeEnds)
{
    struct EndCase
    {
        const char* id;
        float plain;
        const char* text;
    };
    // At -60 dB both level parameters show "off" rather than a number, while Output Trim at its
    // own floor of -24 dB still shows "-24.0 dB".
    const EndCase cases[] = {
        { "/Ostrel/Front/Input_Level", -60.0f, "off" },
        { "/Ostrel/Front/Input_Level", 12.0f, "+12.0 dB" },
        { "/Ostrel/Front/Bypass_Level", -60.0f, "off" },
        { "/Ostrel/Plugin/Output_Trim", -24.0f, "-24.0 dB" },
        { "/Ostrel/Plugin/Output_Trim", 12.0f, "+12.0 dB" },
        { "/Ostrel/Slide/Position", -819.2f, "-819.200 ms" },
        { "/Ostrel/Slide/Position", 819.175f, "+819.17 ms" },
        { "/Ostrel/Tap1/Time", 1638.375f, "1638.38 ms" },
        { "/Ostrel/Tap1/Time", 0.0f, "0.000 ms" },
        { "/Ostrel/Delay/Memory", 79.0f, "79" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (*processor, c.id);
        // The plain value goes through convertTo0to1 because getText takes a normalised position;
        // the length argument 0 is not used by these rules, as the boundary test shows.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 0), c.text) << c.id << " at " << c.plain;
    }
}

// The two named IDs plus the eight tap times from ids::tapTime cover every parameter that uses
// timeSkew except none, and each must agree with the table's shape.
TEST_F (ParameterTable, EveryTimeParameterPutsTwoHundredFiftyMillisecondsInTheMiddle)
{
    juce::StringArray timeIds { "/Ostrel/Echo/Time", "/Ostrel/Slide/Auto_Limit" };
    for (int n = 1; n <= 8; ++n)
        timeIds.add (ostrel::ids::tapTime (n));

    for (const auto& id : timeIds)
    {
        auto& p = parameter (*processor, id);
        // EXPECT_NEAR with 1e-5 allows for float rounding in the skew curve around the midpoint.
        EXPECT_NEAR (p.convertTo0to1 (250.0f), 0.5f, 1e-5f) << id;
        EXPECT_FLOAT_EQ (p.convertTo0to1 (0.0f), 0.0f) << id;
        EXPECT_FLOAT_EQ (p.convertTo0to1 (1638.375f), 1.0f) << id;
    }
}

// setValueNotifyingHost goes through the range's interval snapping, so the plain value read back
// must sit on the 0.025 ms grid measured from the range start.
TEST_F (ParameterTable, TimesAndSlidesSnapToWholeFrames)
{
    // Any normalised position lands on a whole number of 25 us frames.
    for (const char* id : { "/Ostrel/Tap1/Time", "/Ostrel/Slide/Position" })
    {
        auto& p = parameter (*processor, id);
        for (float position : { 0.1234f, 0.377f, 0.5f, 0.61803f, 0.999f })
        {
            p.setValueNotifyingHost (position);
            // Subtracting the range start matters for the slide, whose grid is counted from -819.2
            // ms; multiplying by 40 turns milliseconds into 0.025 ms frames.
            const double frames = (plainValue (*processor, id) - p.getNormalisableRange().start) * 40.0;
            // The tolerance of 0.02 frames leaves room for float error in the conversion while
            // still catching a value off the grid by a whole or half frame.
            EXPECT_NEAR (frames, std::round (frames), 2e-2) << id << " at " << position;
        }
    }
}

TEST_F (ParameterTable, TypedTextIsReadByTheLeadingNumber)
{
    // No parameter has its own text-to-value rule: "off" reads as 0, "+12.5" as 12.5.
    auto& input = parameter (*processor, "/Ostrel/Front/Input_Level");
    // The round trip from the "off" text thus lands on 0 dB, not on the -60 dB end that produced
    // it.
    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValueForText ("off")), 0.0f);
    auto& tap = parameter (*processor, "/Ostrel/Tap1/Time");
    // Any trailing unit text after the number is dropped when reading.
    EXPECT_FLOAT_EQ (tap.convertFrom0to1 (tap.getValueForText ("12.5 ms")), 12.5f);
    EXPECT_FLOAT_EQ (tap.convertFrom0to1 (tap.getValueForText ("+12.5")), 12.5f);
}

//==============================================================================
// The text rules on their boundaries.

struct RuleCase
{
    // Every text rule shares the signature of a JUCE value-to-text callback: plain value and
    // maximum length.
    juce::String (*rule) (float, int);
    const char* ruleName;
    float value;
    const char* text;
};

// Cases sit on the points where a rule changes style: 99.975 against 100 for the decimal count,
// -60 and below for "off", zero for the sign, and half values for integer rounding.
const RuleCase ruleCases[] = {
    { ostrel::msText, "msText", 99.975f, "99.975 ms" },
    { ostrel::msText, "msText", 100.0f, "100.00 ms" },
    { ostrel::msText, "msText", 1000.0f, "1000.00 ms" },
    { ostrel::msText, "msText", 0.0f, "0.000 ms" },
    { ostrel::msText, "msText", 12.345f, "12.345 ms" },
    { ostrel::msText, "msText", 250.0f, "250.00 ms" },
    { ostrel::signedMsText, "signedMsText", 0.0f, "0.000 ms" },
    { ostrel::signedMsText, "signedMsText", 0.025f, "+0.025 ms" },
    { ostrel::signedMsText, "signedMsText", -0.025f, "-0.025 ms" },
    { ostrel::signedMsText, "signedMsText", 12.5f, "+12.500 ms" },
    { ostrel::signedMsText, "signedMsText", -150.0f, "-150.000 ms" },
    { ostrel::signedMsText, "signedMsText", 150.0f, "+150.00 ms" },
    { ostrel::signedMsText, "signedMsText", 99.975f, "+99.975 ms" },
    { ostrel::signedMsText, "signedMsText", 100.0f, "+100.00 ms" },
    { ostrel::dbOffText, "dbOffText", -60.0f, "off" },
    { ostrel::dbOffText, "dbOffText", -61.0f, "off" },
    { ostrel::dbOffText, "dbOffText", -59.9f, "-59.9 dB" },
    { ostrel::dbOffText, "dbOffText", -12.5f, "-12.5 dB" },
    { ostrel::dbOffText, "dbOffText", 0.0f, "0.0 dB" },
    { ostrel::dbOffText, "dbOffText", 3.5f, "+3.5 dB" },
    { ostrel::dbOffText, "dbOffText", 12.0f, "+12.0 dB" },
    { ostrel::dbText, "dbText", -24.0f, "-24.0 dB" },
    { ostrel::dbText, "dbText", 0.0f, "0.0 dB" },
    { ostrel::dbText, "dbText", 3.5f, "+3.5 dB" },
    { ostrel::oneDecimalText, "oneDecimalText", 6.5f, "6.5" },
    { ostrel::oneDecimalText, "oneDecimalText", 0.0f, "0.0" },
    { ostrel::integerText, "integerText", 1900.0f, "1900" },
    { ostrel::integerText, "integerText", 0.5f, "1" },
    { ostrel::integerText, "integerText", 1998.5f, "1999" },
};

TEST (ParameterTextRules, BoundaryValues)
{
    for (const auto& c : ruleCases)
        EXPECT_EQ (c.rule (c.value, 0), c.text) << c.ruleName << " (" << c.value << ")";

    // The maximum-length argument is ignored.
    EXPECT_EQ (ostrel::msText (250.0f, 3), "250.00 ms");
}

TEST (ParameterTextRules, TwoDigits)
{
    // twoDigitText pads single digits with a leading zero; values up to 79, the Delay Memory end,
    // stay two digits.
    EXPECT_EQ (ostrel::twoDigitText (0), "00");
    EXPECT_EQ (ostrel::twoDigitText (7), "07");
    EXPECT_EQ (ostrel::twoDigitText (31), "31");
    EXPECT_EQ (ostrel::twoDigitText (79), "79");
    // A second argument, like the length argument of the other rules, does not change the text.
    EXPECT_EQ (ostrel::twoDigitText (79, 1), "79");
}
} // namespace
} // namespace ostrel
