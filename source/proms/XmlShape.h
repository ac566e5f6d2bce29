#pragma once

#include <cstddef>

namespace ostrel
{
// A check of XML text from outside (saved states, the settings file, the PROM
// cache) that runs before JUCE parses it. JUCE's XML reader recurses once per
// nesting level, so a document of some ten thousand nested elements overflows
// the stack, and no exception handler can catch that. This scan is one linear
// pass without recursion over the plain XML that JUCE writes: an optional
// "<?xml ...?>" header, comments, processing instructions, elements with quoted
// attributes, text, CDATA and the standard character references (processing
// instructions only outside the document element: inside, one that follows text
// makes JUCE's reader loop forever). Anything else
// (a DOCTYPE, whose entities JUCE would expand into more elements, an unknown
// entity, an unquoted attribute, text cut off inside a tag) is refused, so that
// whatever passes is parsed by JUCE into exactly the element tree counted here.

struct XmlShapeLimits
{
    int maxDepth = 2; // the document element is depth 1
    int maxElements = 1 << 30;
};

enum class XmlShape
{
    fine,
    tooDeep,
    tooManyElements,
    malformed
};

// Text ends at `length` or at the first zero byte, as JUCE's strings do.
// Everything after the document element is ignored, as JUCE ignores it.
XmlShape checkXmlShape (const char* text, size_t length, const XmlShapeLimits& limits) noexcept;
} // namespace ostrel
