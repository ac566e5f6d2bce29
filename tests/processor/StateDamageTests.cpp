// Saved states shaped to hurt a host: nested deep enough to overflow JUCE's
// recursive XML reader, large enough to freeze a restore or every later save,
// with a byte that is not UTF-8, or a memory number past 32 bits. Each is
// restored as far as a valid state could hold it, quickly, or refused whole.

#include "ProcessorTestSupport.h"
#include "processor/SavedStateReader.h"
#include "proms/XmlShape.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace ostrel
{
namespace
{
using namespace processortest;
using Clock = std::chrono::steady_clock;

// The document of a state saved with memory 12 in use and a few edited values.
std::string editedDocument()
{
    const auto blob = editedState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
}

std::string insertAfter (const std::string& text, const std::string& marker, const std::string& what)
{
    const auto at = text.find (marker);
    EXPECT_NE (at, std::string::npos) << marker;
    return text.substr (0, at + marker.size()) + what + text.substr (at + marker.size());
}

double secondsToRestore (OstrelProcessor& processor, const juce::MemoryBlock& blob, bool& restored)
{
    const auto start = Clock::now();
    restored = processor.restoreState (blob.getData(), blob.getSize());
    return std::chrono::duration<double> (Clock::now() - start).count();
}

bool restoresEditedValues (OstrelProcessor& processor)
{
    return processor.memoryBank.latchedMemory.load() == 12 && plainValue (processor, ids::tapTime (2)) == 321.0f
           && std::abs (plainValue (processor, ids::feedback) - 3.3f) < 1e-4f;
}

TEST (XmlShapeCheck, CountsNestingAndRefusesWhatJuceWouldReadDifferently)
{
    struct Case
    {
        const char* what;
        std::string text;
        int maxDepth;
        XmlShape shape;
    };
    const Case cases[] = {
        { "a plain state", "<?xml version=\"1.0\"?>\n<A x=\"1\" y='2'><B/><B z=\"&amp;&lt;&#65;&#x42;\"></B></A>", 2,
          XmlShape::fine },
        { "comments, text and CDATA", "<!-- c --><A>text &gt; <![CDATA[<C><C>]]><!-- <C> --><B/></A> trailing", 2,
          XmlShape::fine },
        { "three levels", "<A><B><C/></B></A>", 2, XmlShape::tooDeep },
        { "a close tag undoes a level", "<A><B></B><B><C/></B></A>", 2, XmlShape::tooDeep },
        { "three levels allowed", "<A><B><C/></B></A>", 3, XmlShape::fine },
        { "a quote inside a comment inside a tag", "<A <!-- \" --> ><B><C/></B></A>", 2, XmlShape::malformed },
        { "a DOCTYPE, whose entities JUCE expands", "<!DOCTYPE A [<!ENTITY e \"<B><C/></B>\">]><A>&e;</A>", 9,
          XmlShape::malformed },
        { "an unknown entity", "<A>&e;</A>", 9, XmlShape::malformed },
        { "a processing instruction after text (JUCE loops forever)", "<A>x<?p?>y</A>", 9, XmlShape::malformed },
        { "a '<' inside an attribute", "<A x=\"<B>\"/>", 9, XmlShape::malformed },
        { "an unquoted attribute", "<A x=1/>", 9, XmlShape::malformed },
        { "cut inside a tag", "<A><B x=\"1\"", 9, XmlShape::malformed },
        { "cut after the root's start", "<PARAMS", 9, XmlShape::malformed },
        { "never closed", "<A><B/>", 9, XmlShape::malformed },
        { "a zero byte ends the text", std::string ("<A/>\0<B>", 8), 9, XmlShape::fine },
        { "nothing", "", 9, XmlShape::malformed },
    };

    for (const auto& c : cases)
    {
        XmlShapeLimits limits;
        limits.maxDepth = c.maxDepth;
        EXPECT_EQ (checkXmlShape (c.text.data(), c.text.size(), limits), c.shape) << c.what;
    }

    XmlShapeLimits fewElements;
    fewElements.maxDepth = 9;
    fewElements.maxElements = 3;
    const std::string four = "<A><B/><B/><B/></A>";
    EXPECT_EQ (checkXmlShape (four.data(), four.size(), fewElements), XmlShape::tooManyElements);
}

// 20,000-30,000 nested elements overflowed the stack inside setStateInformation
// (JUCE's XML reader recurses per level). Today's states nest two levels and a
// later format may nest a few more; one deeper than the bound is damaged and
// changes nothing, however deep.
TEST (StateDamage, DeeplyNestedStatesAreRefusedBeforeJuceParsesThem)
{
    for (const int depth : { maxSavedStateDepth + 1, 30000 })
    {
        std::string text = "<PARAMS latchedMemory=\"5\">";
        for (int i = 1; i < depth; ++i)
            text += "<PARAM id=\"/Ostrel/Echo/Time\" value=\"5\">";
        for (int i = 1; i < depth; ++i)
            text += "</PARAM>";
        text += "</PARAMS>";

        auto processor = makeProcessor();
        const auto before = saveState (*processor);
        bool restored = true;
        const double seconds = secondsToRestore (*processor, wrapText (text), restored);
        EXPECT_FALSE (restored) << depth;
        EXPECT_EQ (saveState (*processor), before) << depth;
        EXPECT_LT (seconds, 2.0) << depth;
    }
}

// 100,000 repeated attributes took 15 s (a quadratic pass); 100,000 distinct
// ones were kept and made every later save take minutes. A state larger than
// a valid one can be is refused at once; inside the bound, what a valid state
// cannot hold is dropped and the rest restored.
TEST (StateDamage, HugeStatesAreBoundedAndRestoreInLinearTime)
{
    const auto document = editedDocument();

    std::string repeated, distinct;
    for (int i = 0; i < 100000; ++i)
    {
        repeated += " a=\"1\"";
        distinct += " a" + std::to_string (i) + "=\"1\"";
    }

    auto processor = makeProcessor();
    const auto before = saveState (*processor);
    for (const auto* junk : { &repeated, &distinct })
    {
        bool restored = true;
        const double seconds =
            secondsToRestore (*processor, wrapText (insertAfter (document, "<PARAMS", *junk)), restored);
        EXPECT_FALSE (restored);
        EXPECT_LT (seconds, 2.0);
        EXPECT_EQ (saveState (*processor), before);
    }

    // Within the size bound: 2,500 distinct attributes on the root and on a
    // parameter, 2,000 unknown elements. The valid parts come back; the next
    // save is an ordinary state of ordinary size.
    std::string someDistinct, someElements;
    for (int i = 0; i < 2500; ++i)
        someDistinct += " b" + std::to_string (i) + "=\"\"";
    for (int i = 0; i < 2000; ++i)
        someElements += "<X/>";
    auto damaged = insertAfter (document, "<PARAMS", someDistinct);
    damaged = insertAfter (damaged, "<PARAM ", someDistinct);
    damaged = insertAfter (damaged, "\">", someElements);
    ASSERT_LT (damaged.size(), maxSavedStateBytes);

    auto reference = makeProcessor();
    restoreState (*reference, wrapText (document));
    bool restored = false;
    const double seconds = secondsToRestore (*processor, wrapText (damaged), restored);
    EXPECT_TRUE (restored);
    EXPECT_LT (seconds, 2.0);
    EXPECT_TRUE (restoresEditedValues (*processor));
    EXPECT_EQ (saveState (*processor), saveState (*reference));
}

// One Latin-1 byte in the informational "promStatus" made the restore apply
// nothing, silently. The byte is repaired and everything else restored.
TEST (StateDamage, ABytePastUtf8IsRepairedAndTheRestRestored)
{
    const auto document = editedDocument();
    for (const char* bad : { "\xe9", "\x80", "\xc0\xaf", "\xed\xa0\x80" })
    {
        const auto text = insertAfter (document, "promStatus=\"", bad);
        auto processor = makeProcessor();
        EXPECT_TRUE (processor->restoreState (wrapText (text).getData(), wrapText (text).getSize()));
        EXPECT_TRUE (restoresEditedValues (*processor)) << (int) (unsigned char) bad[0];

        const auto saved = readSavedState (wrapText (text).getData(), wrapText (text).getSize(),
                                           parameterIdsOf (processor->getParameters()));
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (saved->repairedBytes, std::strlen (bad));
        EXPECT_TRUE (saved->promStatus->startsWith (juce::String::repeatedString ("?", (int) std::strlen (bad))));
    }

    // A state cut inside a multi-byte sequence: nothing past the end is read,
    // and a document cut short is refused.
    const std::string cut = "<PARAMS latchedMemory=\"7\"><PARAM id=\"/Ostrel/Echo/Time\" value=\"5\"/>\xf4\x80";
    auto processor = makeProcessor();
    EXPECT_FALSE (processor->restoreState (wrapText (cut).getData(), wrapText (cut).getSize()));
    EXPECT_EQ (processor->memoryBank.latchedMemory.load(), 0);
}

// 4294967308 wrapped to memory 12. Every out-of-range memory number clamps.
TEST (StateDamage, TheMemoryInUseClampsWithoutWrapping)
{
    const auto document = editedDocument();
    struct Case
    {
        const char* text;
        int memory;
    };
    const Case cases[] = {
        { "4294967308", 79 }, { "18446744073709551628", 79 }, { "1e400", 79 }, { "80", 79 },
        { "-1", 0 },          { "-4294967284", 0 },           { "nan", 0 },    { "12.9", 12 },
        { "33", 33 },
    };

    for (const auto& c : cases)
    {
        const auto text =
            juce::String (document).replace ("latchedMemory=\"12\"", juce::String ("latchedMemory=\"") + c.text + "\"");
        auto processor = makeProcessor();
        restoreState (*processor, wrapText (text.toStdString()));
        EXPECT_EQ (processor->memoryBank.latchedMemory.load(), c.memory) << c.text;
    }
}

// A state naming no parameter and holding no memories is nothing to restore:
// the restore says so and changes nothing (the tools exit 2 on it).
TEST (StateDamage, AStateWithNothingRestorableIsReported)
{
    for (const std::string text : { "<PARAMS/>", "<PARAMS><PARAM id=\"/Ostrel/Nothing\" value=\"1\"/></PARAMS>",
                                    "<OTHER latchedMemory=\"3\"/>", "<PARAMS" })
    {
        auto processor = makeProcessor();
        setPlain (*processor, ids::echoTime, 99.0f);
        const auto before = saveState (*processor);
        EXPECT_FALSE (processor->restoreState (wrapText (text).getData(), wrapText (text).getSize())) << text;
        EXPECT_EQ (saveState (*processor), before) << text;
    }
}
} // namespace
} // namespace ostrel
