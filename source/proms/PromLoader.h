#pragma once

#include "PromSet.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace ostrel
{
// Fills a PromSet from files, folders and .zip archives, keeps the per-user PROM
// cache up to date and restores the set at start-up. Message thread only.
class PromLoader
{
public:
    // getCache may return nullptr: then no cache is read or written. installPromSet may be empty.
    PromLoader (PromSet& set, std::function<juce::PropertiesFile*()> getCache, std::function<void()> installPromSet);

    // One load of the given items; on an exception the previous images come back.
    bool loadPromFiles (const juce::Array<juce::File>& items, juce::String& report); // exception guard

    // One load: visit the items, write the cache, refresh the status, rebuild the engine.
    bool loadPromFilesImpl (const juce::Array<juce::File>& items, juce::String& report);

    // Cache restore, then the start-up search from the module's folder.
    void restorePromSet (const juce::File& moduleFile);

    // The cache restore alone (no search, no status update): for processors
    // created without the start-up search.
    void restoreFromCache();

    // The folders the start-up search looks in for a module file: its own folder
    // and, inside a .vst3 bundle, also the bundle and the bundle's folder.
    static juce::Array<juce::File> startupSearchFolders (const juce::File& moduleFile);

    // Called with each file just before it is read or opened as an archive.
    // Meant for tests that need a load to fail half-way; empty in normal use.
    std::function<void (const juce::File&)> beforeReadingFile;

private:
    struct LoadState;
    struct FolderWalk;

    // One load that leaves the sockets marked in keptSockets as they are.
    bool load (const juce::Array<juce::File>& items, juce::String& report,
               const std::array<bool, promSocketCount>& keptSockets);
    void visitChosen (const juce::File& item, LoadState& state);
    void visit (const std::string& path, int depth, FolderWalk& walk, LoadState& state);
    void visitFolder (const std::string& path, int depth, FolderWalk& walk, LoadState& state);
    void visitArchive (const juce::String& archiveName, const std::vector<uint8_t>& bytes, bool chosen,
                       LoadState& state);
    void accept (const juce::String& name, const uint8_t* data, size_t size, const juce::String& prefix,
                 bool alwaysReport, LoadState& state);
    void writeCache (const LoadState& state);

    PromSet& promSet;
    std::function<juce::PropertiesFile*()> getCache;
    std::function<void()> installPromSet;
};
} // namespace ostrel
