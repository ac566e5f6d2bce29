/*
 * Unwraps JUCE's binary XML, bounds the text, repairs bytes that are not UTF-8 and checks the
 * nesting before any parse, then takes known parameter values and the root's attributes into a
 * SavedState.
 */
#include "SavedStateReader.h"

#include "SavedBase64.h"
#include "SavedStateFormat.h"
#include "proms/WellFormedUtf8.h"
#include "proms/XmlShape.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace ostrel
{
namespace
{
// The first four bytes of JUCE's copyXmlToBinary form.
constexpr uint32_t binaryXmlMagic = 0x21324356;

// The memory in use as JUCE would read the text's leading number, but without
// wrapping around at 32 bits: 4294967308 is far above 79, not 12.
int latchedMemoryFromText (const juce::String& text)
{
    const double number = text.getDoubleValue();
    // NaN is caught first because jlimit passes NaN through and casting it to int is undefined.
    if (std::isnan (number))
        return 0;
    // For example "12.9" gives 12, "-4" gives 0 and "4294967308" gives 79.
    return (int) juce::jlimit (0.0, (double) (delayMemoryCount - 1), std::trunc (number));
}
} // namespace

SavedStateText savedStateText (const void* data, size_t size) noexcept
{
    // The eight-byte header (magic, then little-endian length) must be followed by at least one
    // byte of text.
    if (data == nullptr || size <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    // Cast to int, a declared length with its top bit set is negative and so refused.
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic || declared <= 0)
        return {};

    // A 100-byte blob declaring 500 gives 92 bytes of text; declaring 20 gives 20.
    return { bytes + 8, juce::jmin (size - 8, (size_t) declared) };
}

juce::StringArray parameterIdsOf (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray ids;
    for (auto* p : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.add (ranged->getParameterID());
    return ids;
}

std::optional<SavedState> readSavedState (const void* data, size_t size, const juce::StringArray& parameterIds)
{
    const auto wrapped = savedStateText (data, size);
    if (wrapped.text == nullptr || wrapped.length > maxSavedStateBytes)
        return std::nullopt;

    std::string text (wrapped.text, wrapped.length);
    text.resize (std::char_traits<char>::length (text.c_str())); // JUCE's text ends at a zero byte

    SavedState state;
    // The shape check and the parse both see the repaired text; the count of changed bytes is kept
    // for the caller.
    state.repairedBytes = repairUtf8 (text.data(), text.size());

    XmlShapeLimits limits;
    limits.maxDepth = maxSavedStateDepth;
    if (checkXmlShape (text.data(), text.size(), limits) != XmlShape::fine)
        return std::nullopt;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    if (xml == nullptr || ! xml->hasTagName (savedState::rootTag))
        return std::nullopt;

    std::map<juce::String, size_t> index;
    // If an ID is given twice, emplace keeps its first position, so the later slot is never
    // filled.
    for (int i = 0; i < parameterIds.size(); ++i)
        index.emplace (parameterIds[i], (size_t) i);
    state.values.resize ((size_t) parameterIds.size());

    for (auto* child : xml->getChildWithTagNameIterator (savedState::parameterTag))
    {
        const auto found = index.find (child->getStringAttribute (savedState::idAttribute));
        // Unknown IDs and repeats of an ID already read are skipped, so the first PARAM for each
        // ID wins.
        if (found == index.end() || state.values[found->second].saved)
            continue;

        // A PARAM without a value counts as damaged: the parameter gets its default.
        auto& value = state.values[found->second];
        value.saved = true;
        value.value = child->getStringAttribute (savedState::valueAttribute).getFloatValue();
        value.finite = child->hasAttribute (savedState::valueAttribute) && std::isfinite (value.value);
    }

    juce::MemoryBlock block;
    DelayMemories memories {};
    // Memories are kept only when both the base-64 and memoriesFromBlock accept the block; a bad
    // block leaves them unset without rejecting the rest.
    if (decodeSavedBase64 (xml->getStringAttribute (savedState::memoriesAttribute), block)
        && memoriesFromBlock (block, memories))
        state.memories = memories;

    if (xml->hasAttribute (savedState::latchedMemoryAttribute))
        state.latchedMemory = latchedMemoryFromText (xml->getStringAttribute (savedState::latchedMemoryAttribute));

    if (xml->hasAttribute (savedState::promStatusAttribute))
        state.promStatus = xml->getStringAttribute (savedState::promStatusAttribute);

    if (xml->hasAttribute (savedState::presetAttribute))
        state.presetName = xml->getStringAttribute (savedState::presetAttribute);

    const bool anyValue =
        std::any_of (state.values.begin(), state.values.end(), [] (const auto& v) { return v.saved; });
    // promStatus or a preset name alone do not make a usable state.
    if (! anyValue && ! state.memories.has_value() && ! state.latchedMemory.has_value())
        return std::nullopt;
    return state;
}
} // namespace ostrel
