// `ostrel asm SOURCE... -o DIR`: assembles micro-program and reverb-table sources
// (docs/program-format.md) into raw PROM images: IC72.bin ... IC76.bin when the
// sources hold a program, IC3.bin and IC4.bin when they hold a reverb table, and
// IC81.bin always.
#include "CommandRegistry.h"

#include "assembler/MicroAssembler.h"
#include "engine/ControlProgram.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace ostrel::cli
{
namespace
{
const char* const asmUsage = "asm SOURCE... -o DIR";

int usageError (const std::string& problem)
{
    std::cerr << "ostrel asm: " << problem << "\n"
              << "usage: ostrel " << asmUsage << "\n";
    return exitUsage;
}

bool writeImage (const juce::File& folder, const char* name, const PromImage& image)
{
    const auto file = folder.getChildFile (name);
    if (! file.replaceWithData (image.data(), image.size()))
    {
        std::cerr << file.getFullPathName() << ": cannot write\n";
        return false;
    }
    std::cout << "wrote " << file.getFullPathName() << " (" << image.size() << " bytes)\n";
    return true;
}

int runAsm (const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    std::string outputDir;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (! optionsEnded && arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (! optionsEnded && (arg == "-o" || arg == "--output"))
        {
            if (i + 1 >= args.size())
                return usageError ("-o needs a folder");
            if (! outputDir.empty())
                return usageError ("-o is given twice");
            outputDir = args[++i];
            continue;
        }
        if (! optionsEnded && arg.size() > 1 && arg[0] == '-')
            return usageError ("unknown option '" + arg + "'");
        paths.push_back (arg);
    }

    if (paths.empty())
        return usageError ("no source files given");
    if (outputDir.empty())
        return usageError ("no output folder given (-o DIR)");

    std::vector<MicroSource> sources;
    for (const auto& path : paths)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        if (! file.existsAsFile())
        {
            std::cerr << path << ": cannot read\n";
            return exitFailure;
        }
        sources.push_back ({ path, file.loadFileAsString().toStdString() });
    }

    const auto assembly = assembleMicroProgram (sources);
    if (! assembly.ok())
    {
        for (const auto& error : assembly.errors)
            std::cerr << error.text() << "\n";
        return exitFailure;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (outputDir);
    if (! folder.createDirectory())
    {
        std::cerr << outputDir << ": cannot create the folder\n";
        return exitFailure;
    }

    bool written = true;
    if (assembly.hasControl)
    {
        const char* const names[5] = { "IC72.bin", "IC73.bin", "IC74.bin", "IC75.bin", "IC76.bin" };
        for (size_t i = 0; i < 5; ++i)
            written = written && writeImage (folder, names[i], assembly.control[i]);
    }
    if (assembly.hasReverb)
    {
        written = written && writeImage (folder, "IC3.bin", assembly.reverbHigh);
        written = written && writeImage (folder, "IC4.bin", assembly.reverbLow);
    }
    written = written && writeImage (folder, "IC81.bin", assembly.bcd);
    if (! written)
        return exitFailure;

    if (assembly.hasControl)
    {
        // The unit runs any program; the panel's status line flags one that
        // does not look like a working unit, so say so here already.
        ControlProgram program;
        program.decode (assembly.images());
        if (! checkExpectedSequence (program))
            std::cerr << "note: the control program does not have the expected sequence "
                         "(per half: 8 DRAM reads into each DAC, 1 DRAM write, 16 demultiplexer strobes); "
                         "the PROM status line will report it\n";
    }
    return exitOk;
}

const CommandRegistration registration (
    { "asm",
      asmUsage,
      "assemble program sources into PROM images",
      runAsm,
      "Assemble micro-program and reverb-table sources (docs/program-format.md) into raw PROM images in DIR: "
      "IC72-IC76.bin for a program, IC3.bin and IC4.bin for a reverb table, IC81.bin always. "
      "Errors are printed as FILE:LINE: message (exit 1); usage errors exit 2.",
      { { "-o, --output DIR", "the folder that receives the images (created when missing)" } } });
} // namespace
} // namespace ostrel::cli
