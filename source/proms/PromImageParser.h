#pragma once

#include "PromSet.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel
{
// Socket index chosen for an image by its name (the IC number in it) or, failing
// that, by its length (8192 -> IC77, 4096 -> IC101, 32 -> IC81). Nothing otherwise.
std::optional<int> socketForImage (const std::string& name, size_t length);

// Turns a block of bytes into an image of socketSize bytes: taken raw when the
// length matches, otherwise read as an "Address:" text dump. On failure `error`
// holds the text shown to the user and `image` is left alone.
bool parsePromImage (const uint8_t* data, size_t length, size_t socketSize, std::vector<uint8_t>& image,
                     std::string& error);

// Places one named image into its socket of the set and appends exactly one
// report line. True when the image was accepted; a failure keeps the old image.
bool acceptPromImage (PromSet& set, const std::string& name, const uint8_t* data, size_t length, std::string& report);

// The same, also telling which socket received the image (left alone on failure).
bool acceptPromImage (PromSet& set, const std::string& name, const uint8_t* data, size_t length, std::string& report,
                      int& acceptedSocket);
} // namespace ostrel
