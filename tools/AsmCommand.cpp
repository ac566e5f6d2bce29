// `ostrel asm SOURCE... -o DIR`: assembles micro-program and reverb-table sources
// (docs/program-format.md) into raw PROM images: IC72.bin ... IC76.bin when the
// sources hold a program, IC3.bin and IC4.bin when they hold a reverb table, and
// IC81.bin always.
#include "CommandRegistry.h"

#include "assembler/MicroAssembler.h"
#include "engine/ControlProgram.h"
#include "proms/BoundedFileRead.h"
#include "proms/FileSystemItems.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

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

// Far above any program source (the demo's are a few KiB), far below what
// would hurt: /dev/zero or a FIFO is refused rather than read for ever.
constexpr juce::int64 maxSourceBytes = 1 << 20;

// Paths from the command line are used by their raw bytes from here on: a
// folder name that is not UTF-8 is valid on disk, and JUCE's path functions
// would step through it by lead bytes and write somewhere else, or nowhere.
std::string absolutePath (const std::string& path)
{
    if (! path.empty() && path[0] == '/')
        return path;

    std::vector<char> buffer (4096);
    while (::getcwd (buffer.data(), buffer.size()) == nullptr && errno == ERANGE)
        buffer.resize (buffer.size() * 2);
    return std::string (buffer.data()) + "/" + path;
}

// Makes the folder and any missing parents; true when it is there afterwards.
bool makeFolders (const std::string& folder)
{
    for (size_t at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == '/')
            if (::mkdir (folder.substr (0, at).c_str(), 0777) != 0 && errno != EEXIST)
                break;

    return fileSystemItems::statusOf (folder).kind == fileSystemItems::Kind::folder;
}

// Written beside its place and renamed over it, so a failed write never leaves
// half an image under the final name.
bool writeImage (const std::string& folder, const char* name, const PromImage& image)
{
    const auto path = folder + "/" + name;
    const auto partial = path + ".part";

    auto* out = std::fopen (partial.c_str(), "wb");
    bool written = out != nullptr && std::fwrite (image.data(), 1, image.size(), out) == image.size();
    written = out != nullptr && std::fclose (out) == 0 && written;
    written = written && std::rename (partial.c_str(), path.c_str()) == 0;

    if (! written)
    {
        std::remove (partial.c_str());
        std::cerr << path << ": cannot write (" << std::strerror (errno) << ")\n";
        return false;
    }
    std::cout << "wrote " << path << " (" << image.size() << " bytes)\n";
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
        juce::MemoryBlock text;
        juce::String problem;
        if (! readBoundedRegularFile (path, maxSourceBytes, text, problem))
        {
            std::cerr << path << ": cannot read: it " << problem << "\n";
            return exitFailure;
        }
        sources.push_back ({ path, std::string (static_cast<const char*> (text.getData()), text.getSize()) });
    }

    const auto assembly = assembleMicroProgram (sources);
    if (! assembly.ok())
    {
        for (const auto& error : assembly.errors)
            std::cerr << error.text() << "\n";
        return exitFailure;
    }

    const auto folder = absolutePath (outputDir);
    if (! makeFolders (folder))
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
