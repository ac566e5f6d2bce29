/*
 * Reads every regular file in the demo resource directory and assembles them together into one set
 * of PROM images, built once and shared by every test that calls demoImages; assembly errors and a
 * missing control or reverb part become test failures.
 */
#pragma once

// The shipped demo PROM set, assembled from the sources under resources/demo.

#include "assembler/MicroAssembler.h"
#include "engine/PromImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel
{
namespace enginetest
{
// Assembles every file of resources/demo, in name order, once.
inline const PromImages& demoImages()
{
    // A function-local static runs this lambda only on the first call, so any failure below is
    // reported in whichever test asks first.
    static const PromImages images = [] {
        namespace fs = std::filesystem;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator (fs::path (OSTREL_SOURCE_DIR) / "resources" / "demo"))
            if (entry.is_regular_file())
                files.push_back (entry.path());
        // Directory iteration order is unspecified; sorting the paths keeps the assembler's input
        // order the same on every run.
        std::sort (files.begin(), files.end());

        std::vector<MicroSource> sources;
        for (const auto& f : files)
        {
            std::ifstream in (f);
            std::stringstream text;
            text << in.rdbuf();
            sources.push_back ({ f.filename().string(), text.str() });
        }
        const auto assembly = assembleMicroProgram (sources);
        std::string errors;
        for (const auto& e : assembly.errors)
            errors += e.text() + "\n";
        // The images are returned even when assembly fails, so later tests still run.
        EXPECT_TRUE (assembly.ok()) << errors;
        EXPECT_TRUE (assembly.hasControl && assembly.hasReverb);
        return assembly.images();
    }();
    return images;
}

} // namespace enginetest
} // namespace ostrel
