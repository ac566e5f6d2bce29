#pragma once

#include <cstddef>

namespace ostrel
{
// Checks and repairs of text from outside (file and archive entry names, saved
// states). JUCE keeps the bytes of text that is not well-formed UTF-8 as they
// are and then steps through it by lead bytes alone, past its end; such text
// must be caught before JUCE reads it.

// True when every byte belongs to a well-formed UTF-8 sequence: no stray
// continuation byte, no lead byte without its continuation, no overlong form,
// no surrogate, nothing past U+10FFFF. Zero bytes count as characters.
bool isWellFormedUtf8 (const char* text, size_t length) noexcept;

// Replaces, in place, every byte that isWellFormedUtf8 would reject with '?'.
// Returns how many bytes were replaced.
size_t repairUtf8 (char* text, size_t length) noexcept;
} // namespace ostrel
