#include "editor/SyntheticWords.h"

#include "engine/MemoryWordCodec.h"

namespace ostrel
{
uint16_t syntheticWord (int displayIndex, float value) noexcept
{
    // The word the engine would write into the RAM row for this value.
    return encodeMemoryWord (displayIndex, (double) value);
}
} // namespace ostrel
