#pragma once

// The names of the saved state's document, shared by the processor, the
// command-line tool and the tests. The document is JUCE's binary XML of a
// "PARAMS" element: one "PARAM" child per parameter, the attributes "memories",
// "latchedMemory" and "promStatus", and (from format 1 on) a "FORMAT" child whose
// "version" says which format wrote it. docs/saved-state.md tells how a later
// release reads older formats.
namespace ostrel::savedState
{
// The root element's tag, which is also the type of the parameters' value tree.
inline constexpr const char* rootTag = "PARAMS";

// One parameter: <PARAM id="..." value="..."/>, the shape JUCE's parameter tree
// keeps its values in.
inline constexpr const char* parameterTag = "PARAM";
inline constexpr const char* idAttribute = "id";
inline constexpr const char* valueAttribute = "value";

// The root's own attributes: the 80 delay memories (base64 of their 1920-byte
// block), the number of the memory in use and the PROM status line at the save.
inline constexpr const char* memoriesAttribute = "memories";
inline constexpr const char* latchedMemoryAttribute = "latchedMemory";
inline constexpr const char* promStatusAttribute = "promStatus";

// A factory preset's state names the preset in this attribute and holds no
// memories: restoring it sets the panel and keeps the memories and the memory in use.
inline constexpr const char* presetAttribute = "preset";

// The format stamp: <FORMAT version="1"/>. A state without it was written by
// release 1.0.0, whose documents are format 1 too.
inline constexpr const char* formatTag = "FORMAT";
inline constexpr const char* versionAttribute = "version";
inline constexpr int formatVersion = 1;
} // namespace ostrel::savedState
