// The per-user files read whole at start (the standalone app's settings file,
// the PROM cache) and the state files the command-line tool reads: damaged,
// special, endless and unwritable ones.

#include "ProcessorTestSupport.h"
#include "processor/SavedStateFile.h"
#include "processor/StandaloneSettings.h"
#include "proms/SettingsFileCheck.h"
#include "proms/SettingsLocations.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{
namespace
{
using namespace processortest;

struct TempFolder
{
    TempFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("ostrel-settings-test", "", false))
    {
        root.createDirectory();
    }
    ~TempFolder() { root.deleteRecursively(); }

    const juce::File root;
};

// Options of a settings file in `folder`, as the app's, under another folder.
juce::PropertiesFile::Options optionsIn (const juce::File& folder)
{
    auto options = ostrel::standaloneSettingsOptions();
    options.folderName = folder.getFullPathName();
    return options;
}

std::string nested (int depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
    for (int i = 1; i < depth; ++i)
        text += "<V>";
    for (int i = 1; i < depth; ++i)
        text += "</V>";
    return text + "</PROPERTIES>\n";
}

juce::String settingsWithState (const juce::MemoryBlock& state)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"filterState\" val=\""
           + state.toBase64Encoding() + "\"/>\n  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n</PROPERTIES>\n";
}

// A settings file nested 60,000 levels deep crashed the app at every start;
// one that was not XML was dropped silently and overwritten at exit. Both are
// moved aside as ".damaged" with one line, and the app starts from its defaults.
TEST (StandaloneSettingsFile, DamagedFilesAreSetAsideWithOneLine)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* said;
    };
    const Case cases[] = {
        { "nested 60,000 levels", nested (60000), "is nested deeper than" },
        { "not XML", "PROPERTIES name=filterState", "is not well-formed XML" },
        { "cut short", nested (3).substr (0, 60), "is not well-formed XML" },
        { "not UTF-8", "<PROPERTIES><VALUE name=\"a\" val=\"\xe9\"/></PROPERTIES>", "is not UTF-8 text" },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        const auto options = optionsIn (folder.root);
        const auto file = options.getDefaultFile();
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));

        std::ostringstream said;
        StandaloneSettings settings (options, said);

        ASSERT_NE (settings.get(), nullptr) << c.what;
        EXPECT_EQ (settings.get()->getAllProperties().size(), 0) << c.what;
        EXPECT_NE (said.str().find (c.said), std::string::npos) << c.what << ": " << said.str();
        EXPECT_EQ (juce::StringArray::fromLines (juce::String (said.str()).trim()).size(), 1) << said.str();

        juce::MemoryBlock kept;
        ASSERT_TRUE (file.getSiblingFile (file.getFileName() + ".damaged").loadFileAsData (kept)) << c.what;
        EXPECT_EQ (kept.toString().toStdString().size(), c.text.size()) << c.what;
    }
}

// A saved state whose text is not UTF-8 was dropped silently. The file is
// copied aside with one line, and the processor restores what reads of it.
TEST (StandaloneSettingsFile, AStateThatIsNotUtf8IsCopiedAsideAndRestoredAsFarAsItReads)
{
    auto source = makeProcessor();
    setPlain (*source, ostrel::ids::echoTime, 444.0f);
    auto state = saveState (*source);
    const std::string text (static_cast<const char*> (state.getData()), state.getSize());
    const auto status = text.find ("promStatus=\"");
    ASSERT_NE (status, std::string::npos);
    static_cast<char*> (state.getData())[status + 12] = (char) 0xe9;

    TempFolder folder;
    const auto options = optionsIn (folder.root);
    const auto file = options.getDefaultFile();
    ASSERT_TRUE (file.replaceWithText (settingsWithState (state)));

    std::ostringstream said;
    StandaloneSettings settings (options, said);
    EXPECT_NE (said.str().find ("is not UTF-8 text"), std::string::npos) << said.str();
    EXPECT_TRUE (file.getSiblingFile (file.getFileName() + ".damaged").existsAsFile());

    juce::MemoryBlock blob;
    ASSERT_TRUE (blob.fromBase64Encoding (settings.get()->getValue ("filterState")));
    auto processor = makeProcessor();
    EXPECT_TRUE (processor->restoreState (blob.getData(), blob.getSize()));
    EXPECT_EQ (plainValue (*processor, ostrel::ids::echoTime), 444.0f);
}

TEST (StandaloneSettingsFile, AGoodFileIsReadAsItIs)
{
    TempFolder folder;
    const auto options = optionsIn (folder.root);
    const auto file = options.getDefaultFile();
    auto source = makeProcessor();
    ASSERT_TRUE (file.replaceWithText (settingsWithState (saveState (*source))));

    std::ostringstream said;
    StandaloneSettings settings (options, said);
    EXPECT_EQ (said.str(), "");
    EXPECT_TRUE (settings.get()->containsKey ("filterState"));
    EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".damaged").exists());
}

// Settings that cannot be written were lost without a word. A config path that
// is a file (and, for other users than root, a read-only folder) is reported
// once; saving does not crash and does not repeat it.
TEST (StandaloneSettingsFile, AnUnwritableLocationIsReportedOnce)
{
    TempFolder folder;
    const auto notAFolder = folder.root.getChildFile ("config");
    ASSERT_TRUE (notAFolder.replaceWithText ("a file where the config folder should be"));

    std::ostringstream said;
    StandaloneSettings settings (optionsIn (notAFolder), said);
    ASSERT_NE (settings.get(), nullptr);
    settings.get()->setValue ("filterState", "1.A");
    settings.save();
    settings.save();
    EXPECT_NE (said.str().find ("cannot be written"), std::string::npos) << said.str();
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (said.str()).trim()).size(), 1) << said.str();

    if (geteuid() == 0)
        return; // root writes into read-only folders

    const auto readOnly = folder.root.getChildFile ("read-only");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_EQ (chmod (readOnly.getFullPathName().toRawUTF8(), 0500), 0);
    std::ostringstream saidReadOnly;
    {
        StandaloneSettings readOnlySettings (optionsIn (readOnly), saidReadOnly);
        readOnlySettings.get()->setValue ("x", "1");
        readOnlySettings.save();
    }
    chmod (readOnly.getFullPathName().toRawUTF8(), 0700);
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (saidReadOnly.str()).trim()).size(), 1) << saidReadOnly.str();
}

// The PROM cache file is read whole when the processor first needs it: one
// nested too deep is moved aside instead of crashing the processor.
TEST (PromCacheFile, ADeeplyNestedCacheIsSetAside)
{
    TempFolder folder;
    const auto cache = folder.root.getChildFile ("Ostrel.settings");
    const auto text = nested (60000);
    ASSERT_TRUE (cache.replaceWithData (text.data(), text.size()));

    ProcessorOptions options;
    options.promCacheFile = cache;
    options.runStartupSearch = false;
    testing::internal::CaptureStderr();
    OstrelProcessor processor (options);
    const auto said = testing::internal::GetCapturedStderr();

    EXPECT_NE (said.find ("PROM cache"), std::string::npos) << said;
    EXPECT_NE (processor.getPromCache(), nullptr);
    EXPECT_TRUE (cache.getSiblingFile ("Ostrel.settings.damaged").existsAsFile());
}

// A FIFO given as a state file blocked forever, /dev/zero was read until the
// memory ran out. Only regular files are read, and only up to a bound.
TEST (SavedStateFileRead, SpecialAndEndlessFilesAreRefusedAtOnce)
{
    TempFolder folder;
    const auto fifo = folder.root.getChildFile ("state.fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto big = folder.root.getChildFile ("big");
    ASSERT_TRUE (big.replaceWithData (juce::MemoryBlock ((2 << 20), true).getData(), 2 << 20));

    struct Case
    {
        juce::File file;
        const char* said;
    };
    const Case cases[] = {
        { fifo, "is not a regular file" },
        { juce::File ("/dev/zero"), "is not a regular file" },
        { folder.root, "is a folder" },
        { big, "is larger than" },
        { folder.root.getChildFile ("missing"), "does not exist" },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock blob;
        juce::String problem;
        EXPECT_FALSE (readSavedStateFile (c.file, blob, problem)) << c.file.getFullPathName();
        EXPECT_TRUE (problem.contains (c.said)) << problem;
        EXPECT_TRUE (blob.isEmpty());
    }
}

// A settings file works as a state file too: its "filterState" is the blob.
TEST (SavedStateFileRead, ReadsStateFilesAndSettingsFiles)
{
    TempFolder folder;
    auto source = makeProcessor();
    setPlain (*source, ostrel::ids::echoTime, 444.0f);
    const auto state = saveState (*source);

    const auto stateFile = folder.root.getChildFile ("saved.state");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    const auto settingsFile = folder.root.getChildFile ("Ostrel.settings");
    ASSERT_TRUE (settingsFile.replaceWithText (settingsWithState (state)));
    const auto deepSettings = folder.root.getChildFile ("deep.settings");
    const auto deep = nested (60000);
    ASSERT_TRUE (deepSettings.replaceWithData (deep.data(), deep.size()));

    for (const auto& file : { stateFile, settingsFile })
    {
        juce::MemoryBlock blob;
        juce::String problem;
        ASSERT_TRUE (readSavedStateFile (file, blob, problem)) << problem;
        EXPECT_EQ (blob, state);
    }

    juce::MemoryBlock blob;
    juce::String problem;
    EXPECT_FALSE (readSavedStateFile (deepSettings, blob, problem));
    EXPECT_EQ (problem, "is not a saved Ostrel state");
}
} // namespace
} // namespace ostrel
