/*
 * Mutates saved plug-in states and feeds them to the built VST3 and LV2 plug-ins through the raw
 * hosts, checking after each restore that the plug-in still behaves. fuzzPluginStates owns one
 * seeded generator that every helper draws from, so a run is reproducible from its seed. For each
 * non-empty seed list, every loop pass mutates one seed, writes the input to disk, restores it and
 * checks the invariants. withPrivateTrailer and processorPartOf build and take apart the trailer a
 * VST3 state ends in, and mutateVst3 uses both to forge trailers over real processor states.
 */
#include "PluginStateFuzz.h"

#include "RawPluginEntries.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace ostrel
{
namespace
{
// Used both as a trailer's closing tag and as the lead of a forged private-data block; magicSize
// is its length without the NUL.
constexpr const char* privateDataMagic = "JUCEPrivateData";
constexpr size_t magicSize = 15;
// An LV2 restore that reports success must announce exactly this many values in the run that
// follows it.
constexpr int parameterCount = 43;

// MemoryOutputStream writes the value little-endian, which is how processorPartOf reads the size
// field back.
void appendInt64 (juce::MemoryOutputStream& out, uint64_t value) { out.writeInt64 ((juce::int64) value); }

using Random = std::mt19937;

// A number in [0, below); zero for below == 0, so an empty block or list yields index or size 0
// rather than a division by zero.
uint64_t pick (Random& random, uint64_t below) { return below == 0 ? 0 : random() % below; }

// Sizes and counts that sit on the edges a reader gets wrong.
uint64_t edgeNumber (Random& random, uint64_t near)
{
    // near - 1 wraps for near == 0, giving 0xffffffffffffffff a second time; the last entry is a
    // fresh draw, so one pick in twelve is an ordinary value.
    const uint64_t edges[] = { 0,
                               1,
                               near,
                               near - 1,
                               near + 1,
                               0x7fffffffull,
                               0x80000000ull,
                               0xffffffffull,
                               0x100000000ull,
                               0x7fffffffffffffffull,
                               0xffffffffffffffffull,
                               (uint64_t) random() };
    return edges[pick (random, std::size (edges))];
}

juce::MemoryBlock randomBytes (Random& random, size_t size)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) random();
    return block;
}

// Small changes to any block: bytes overwritten, cut short, lengthened, spliced.
juce::MemoryBlock mutateBytes (Random& random, juce::MemoryBlock block, const juce::MemoryBlock& other)
{
    // Cases 0 to 3 keep most of the block; the default, one time in five, replaces it with up to
    // 4095 fresh random bytes.
    switch (pick (random, 5))
    {
        case 0:
            // One to eight single-byte overwrites; an empty block is left as it is.
            for (auto n = 1 + pick (random, 8); n > 0 && block.getSize() > 0; --n)
                block[(size_t) pick (random, block.getSize())] = (char) random();
            break;
        // Cuts to any length from 0 up to the full size, so the block may come back unchanged.
        case 1: block.setSize ((size_t) pick (random, block.getSize() + 1)); break;
        case 2:
        {
            const auto tail = randomBytes (random, (size_t) pick (random, 64));
            block.append (tail.getData(), tail.getSize());
            break;
        }
        case 3:
        {
            // A prefix of block followed by a suffix of other: keep == 0 and from == 0 gives a
            // copy of other, and from equal to other's size appends nothing.
            const auto keep = (size_t) pick (random, block.getSize() + 1);
            const auto from = (size_t) pick (random, other.getSize() + 1);
            block.setSize (keep);
            block.append (static_cast<const char*> (other.getData()) + from, other.getSize() - from);
            break;
        }
        default: block = randomBytes (random, (size_t) pick (random, 4096)); break;
    }
    return block;
}

juce::MemoryBlock mutateVst3 (Random& random, const StateSeeds& seeds)
{
    // Both picks index seeds.vst3, so it must not be empty; fuzzPluginStates only calls this when
    // it is not. base and other may be the same seed.
    const auto& base = seeds.vst3[(size_t) pick (random, seeds.vst3.size())];
    const auto& other = seeds.vst3[(size_t) pick (random, seeds.vst3.size())];
    // Half the inputs are plain byte mutations of a whole saved state, trailer included.
    if (pick (random, 2) == 0)
        return mutateBytes (random, base, other);

    // A forged trailer: JUCE's private data, random bytes or a tree header with
    // edge counts, under a size field that may lie.
    juce::MemoryOutputStream privateData;
    switch (pick (random, 3))
    {
        // The magic with its NUL, then two compressed ints drawn near 1 and near 0.
        case 0:
            privateData << privateDataMagic;
            privateData.writeByte (0);
            privateData.writeCompressedInt ((int) edgeNumber (random, 1));
            privateData.writeCompressedInt ((int) edgeNumber (random, 0));
            break;
        case 1:
        {
            const auto bytes = randomBytes (random, (size_t) pick (random, 48));
            privateData.write (bytes.getData(), bytes.getSize());
            break;
        }
        default: break;
    }
    // Three times in four the real processor state of base, with its trailer cut off, stays in
    // front of the forged trailer.
    const auto processorPart =
        pick (random, 4) == 0 ? randomBytes (random, (size_t) pick (random, 64)) : processorPartOf (base);
    // Half the time the size field tells the truth; otherwise it is an edge value around processor
    // and private data together, e.g. for 100 and 20 bytes one of 120, 119, 121, 0, 1 or a 32- or
    // 64-bit boundary.
    const auto claimed = pick (random, 2) == 0
                             ? (uint64_t) privateData.getDataSize()
                             : edgeNumber (random, processorPart.getSize() + privateData.getDataSize());
    auto forged = withPrivateTrailer (processorPart, privateData.getMemoryBlock(), claimed);
    if (pick (random, 4) == 0)
        forged = mutateBytes (random, forged, other);
    return forged;
}

// Requires seeds.lv2 to be non-empty. Changes the count before the dot, the raw bytes or single
// characters; the result is the text's UTF-8 bytes without a terminating NUL, which
// RawLv2Plugin::restore adds.
juce::MemoryBlock mutateLv2 (Random& random, const StateSeeds& seeds)
{
    const auto& base = seeds.lv2[(size_t) pick (random, seeds.lv2.size())];
    const auto& other = seeds.lv2[(size_t) pick (random, seeds.lv2.size())];
    // With no dot, dot is -1 and payload is the whole string.
    const auto dot = base.indexOfChar ('.');
    const auto payload = base.substring (dot + 1);

    juce::String text;
    switch (pick (random, 3))
    {
        case 0:
        {
            // Another count before the dot: an edge number, negative, or not a number.
            const auto count = edgeNumber (random, (uint64_t) base.substring (0, dot).getLargeIntValue());
            switch (pick (random, 3))
            {
                case 0: text = juce::String (count) + "." + payload; break;
                // count % 100000 keeps the negated value short, e.g. 123456 becomes -23456.
                case 1: text = "-" + juce::String (count % 100000) + "." + payload; break;
                default: text = juce::String (count) + "x." + payload; break;
            }
            break;
        }
        case 1:
        {
            const auto a = juce::MemoryBlock (base.toRawUTF8(), base.getNumBytesAsUTF8());
            const auto b = juce::MemoryBlock (other.toRawUTF8(), other.getNumBytesAsUTF8());
            return mutateBytes (random, a, b);
        }
        default:
            // The count right, the characters damaged.
            text = base;
            for (auto n = 1 + pick (random, 4); n > 0 && text.isNotEmpty(); --n)
            {
                const auto at = (int) pick (random, (uint64_t) text.length());
                // Each replacement is one printable ASCII character, 32 to 126, so the length in
                // characters stays the same; positions are drawn over the whole text, the digits
                // before the dot included.
                text = text.substring (0, at) + juce::String::charToString ((juce::juce_wchar) (32 + pick (random, 95)))
                       + text.substring (at + 1);
            }
            break;
    }
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// The file is closed before the input is used, so it is complete on disk if the restore then
// crashes; if it cannot be opened, nothing is written and fuzzing goes on.
void writeCurrent (const juce::File& current, const char* format, const juce::MemoryBlock& input)
{
    if (auto* f = std::fopen (current.getFullPathName().toRawUTF8(), "wb"))
    {
        std::fwrite (format, 1, std::strlen (format), f);
        std::fwrite ("\n", 1, 1, f);
        std::fwrite (input.getData(), 1, input.getSize(), f);
        std::fclose (f);
    }
}
} // namespace

// claimedSize is written as given, so it may disagree with privateData's real size.
juce::MemoryBlock withPrivateTrailer (const juce::MemoryBlock& processorState, const juce::MemoryBlock& privateData,
                                      uint64_t claimedSize)
{
    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());
    appendInt64 (out, 0);
    out.write (privateData.getData(), privateData.getSize());
    appendInt64 (out, claimedSize);
    out.write (privateDataMagic, magicSize);
    return out.getMemoryBlock();
}

juce::MemoryBlock processorPartOf (const juce::MemoryBlock& vst3State)
{
    const auto size = vst3State.getSize();
    const auto* bytes = static_cast<const char*> (vst3State.getData());
    // Without room for the two int64 fields and the magic, or without the magic at the very end,
    // the state counts as having no trailer.
    if (size < magicSize + 16 || std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) != 0)
        return vst3State;
    const auto privateSize = (uint64_t) juce::ByteOrder::littleEndianInt64 (bytes + size - magicSize - 8);
    // A size field larger than the bytes before it would reach past the start, so such a state is
    // returned whole.
    if (privateSize > size - magicSize - 16)
        return vst3State;
    // Drops the zero field, the private data, the size field and the magic: for a 100-byte
    // processor state and 20 bytes of private data, 151 - 15 - 16 - 20 = 100.
    return { bytes, (size_t) (size - magicSize - 16 - privateSize) };
}

FuzzResult fuzzPluginStates (const juce::File& vst3Bundle, const juce::File& lv2Bundle, const StateSeeds& seeds,
                             double seconds, uint32_t seed, const juce::File& current)
{
    FuzzResult result;
    // Every draw comes from this generator in a fixed order, so a seed reproduces the same inputs;
    // how many depends on the time limit.
    Random random (seed);
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    // Records the failure with the input file's path and returns the counts so far; every check
    // returns through it at once.
    const auto fail = [&] (const juce::String& what) {
        result.failure = what + " (input in " + current.getFullPathName() + ")";
        return result;
    };

    // One instance of each serves many inputs, as one processor serves the state
    // fuzzer's; a fresh one now and then, so a damaged state cannot hide in history.
    constexpr int inputsPerInstance = 256;
    std::unique_ptr<RawVst3Plugin> vst3;
    std::unique_ptr<RawLv2Plugin> lv2;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (! seeds.vst3.empty())
        {
            // The counter is 0 at the start and after each 256 inputs, so each new instance serves
            // the next 256.
            if (vst3 == nullptr || result.vst3Inputs % inputsPerInstance == 0)
            {
                // Resetting first destroys the old instance and closes its library before the new
                // one is created, so two instances never exist at once.
                vst3 = nullptr;
                vst3 = std::make_unique<RawVst3Plugin> (vst3Bundle);
                if (! vst3->isLoaded())
                    return fail ("VST3: " + vst3->getError());
            }
            const auto input = mutateVst3 (random, seeds);
            writeCurrent (current, "vst3", input);
            vst3->setState (input.getData(), input.getSize());
            // The restore's result is not checked: a damaged state may be refused, but the plug-in
            // must still save a non-empty state.
            if (vst3->getState().getSize() == 0)
                return fail ("VST3: no state saved after a restore");
            ++result.vst3Inputs;

            // Now and then: the instance still restores a genuine state exactly.
            if (result.vst3Inputs % 32 == 0)
            {
                const auto& genuine = seeds.vst3.front();
                vst3->setState (genuine.getData(), genuine.getSize());
                if (processorPartOf (vst3->getState()) != processorPartOf (genuine))
                    return fail ("VST3: a genuine state no longer restores after a damaged one");
            }
        }

        if (! seeds.lv2.empty())
        {
            if (lv2 == nullptr || result.lv2Inputs % inputsPerInstance == 0)
            {
                lv2 = nullptr;
                lv2 = std::make_unique<RawLv2Plugin> (lv2Bundle);
                if (! lv2->isLoaded())
                    return fail ("LV2: " + lv2->getError());
                // Consumes the fresh instance's first block here, so those values are not counted
                // against the first restore.
                lv2->run(); // the values announced at start
            }
            const auto input = mutateLv2 (random, seeds);
            writeCurrent (current, "lv2", input);
            const auto status = lv2->restore (input.getData(), input.getSize());
            const auto sent = lv2->run();
            for (const auto& [uri, value] : sent)
                if (! std::isfinite (value))
                    return fail ("LV2: " + uri + " announced as " + juce::String (value));
            // Status 0 is LV2_STATE_SUCCESS; only then must the run announce all 43 parameters,
            // while a refused restore may announce any number.
            if (status == 0 && (int) sent.size() != parameterCount)
                return fail ("LV2: a restore announced " + juce::String ((int) sent.size()) + " values");
            if (lv2->store().isEmpty())
                return fail ("LV2: no state saved after a restore");
            ++result.lv2Inputs;
        }
    }
    return result;
}
} // namespace ostrel
