#pragma once

// The names of the saved state's document, shared by the processor, the
// command-line tool and the tests. The document is JUCE's binary XML of a
// "PARAMS" element: one "PARAM" child per parameter and the attributes
// "memories", "latchedMemory" and "promStatus".
namespace ostrel::savedState
{
// The root element's tag, which is also the type of the parameters' value tree.
inline constexpr const char* rootTag = "PARAMS";
} // namespace ostrel::savedState
