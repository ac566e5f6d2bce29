#pragma once

// A loader over a fresh PromSet, with its PROM cache in a private temporary folder
// and a counter of engine rebuilds.

#include "PromTestFiles.h"

#include "proms/PromLoader.h"
#include "proms/PromSockets.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace ostrel
{
class PromLoaderFixture : public ::testing::Test
{
protected:
    static juce::PropertiesFile::Options cacheOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Ostrel";
        options.filenameSuffix = ".settings";
        return options;
    }

    juce::File cacheLocation() const { return temp.file ("config/Ostrel/Ostrel.settings"); }

    juce::PropertiesFile* cache()
    {
        if (cacheObject == nullptr)
            cacheObject = std::make_unique<juce::PropertiesFile> (cacheLocation(), cacheOptions());

        return cacheObject.get();
    }

    // What a later run would read back from disk.
    std::unique_ptr<juce::PropertiesFile> cacheOnDisk() const
    {
        return std::make_unique<juce::PropertiesFile> (cacheLocation(), cacheOptions());
    }

    static juce::String hex (const std::vector<uint8_t>& bytes)
    {
        juce::String text;

        for (const auto b : bytes)
        {
            char pair[3];
            std::snprintf (pair, sizeof (pair), "%02x", (unsigned) b);
            text << pair;
        }

        return text;
    }

    // The image a test writes for a socket, different for each seed.
    static std::vector<uint8_t> imageFor (int socket, int seed = 0)
    {
        return promtest::pattern (promSockets[(size_t) socket].size, socket + 10 * seed);
    }

    juce::String load (const juce::Array<juce::File>& items, bool& accepted)
    {
        juce::String report;
        accepted = loader.loadPromFiles (items, report);
        return report;
    }

    promtest::TempFolder temp;
    PromSet set;
    std::unique_ptr<juce::PropertiesFile> cacheObject;
    int installs = 0;
    std::function<void()> onInstall;
    PromLoader loader { set, [this] { return cache(); },
                        [this] {
                            ++installs;
                            if (onInstall)
                                onInstall();
                        } };
};

// The seven sockets a complete set needs, the cache key of a socket's image and
// the file name a test gives it.
inline constexpr int requiredSockets[] = { promIC72, promIC73, promIC74, promIC75, promIC76, promIC3, promIC4 };

inline juce::String cacheKeyFor (int socket) { return "promIC" + juce::String (promSockets[(size_t) socket].icNumber); }

inline juce::String fileNameFor (int socket)
{
    return "IC" + juce::String (promSockets[(size_t) socket].icNumber) + ".bin";
}

inline const juce::String stillMissingAll =
    "still missing: IC72 control, IC73 control, IC74 control, IC75 control, IC76 control, "
    "IC3 reverb (high), IC4 reverb (low)\n";

inline const juce::String notOneOfLine =
    ": not one of IC3 IC4 IC72-IC76 IC77 IC81 IC101 (name the file after its socket)\n";
} // namespace ostrel
