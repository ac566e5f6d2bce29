// The per-user files read whole at start (the standalone app's settings file,
// the PROM cache) and the state files the command-line tool reads: damaged,
// special, endless and unwritable ones.

#include "ProcessorTestSupport.h"
#include "processor/SavedStateFile.h"
#include "processor/SavedStateReader.h"
#include "processor/StandaloneSettings.h"
#include "proms/DamagedCopies.h"
#include "proms/SettingsFileCheck.h"
#include "proms/SettingsLocations.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
// JUCE's message loop step (juce_events): the tests run no loop of their own.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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

// A state whose base-64 decodes but that the restore would not read (one quote
// flipped to '#', or nested past any state) was restored as nothing, silently,
// and overwritten at exit. The file is copied aside with one line and the
// state dropped; a state of a later format that reads is kept as it is.
TEST (StandaloneSettingsFile, AStateTheRestoreWouldNotReadIsCopiedAsideWithOneLine)
{
    auto source = makeProcessor();
    setPlain (*source, ostrel::ids::echoTime, 444.0f);
    const auto good = saveState (*source);
    const std::string goodText (static_cast<const char*> (good.getData()) + 8, good.getSize() - 8);

    auto flipped = good;
    const auto quote = goodText.find ("value=\"");
    ASSERT_NE (quote, std::string::npos);
    static_cast<char*> (flipped.getData())[8 + quote + 6] = '#';

    std::string deepText = "<PARAMS latchedMemory=\"3\">";
    for (int i = 0; i < maxSavedStateDepth; ++i) // PARAMS and 16 more levels
        deepText += "<LATER>";
    for (int i = 0; i < maxSavedStateDepth; ++i)
        deepText += "</LATER>";
    deepText += "</PARAMS>";

    juce::MemoryBlock laterFormat;
    ASSERT_TRUE (juce::File (OSTREL_SOURCE_DIR)
                     .getChildFile ("tests/processor/states/later-format-nested-elements.state")
                     .loadFileAsData (laterFormat));

    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        bool reads;
    };
    const Case cases[] = {
        { "a quote flipped to '#'", flipped, false },
        { "nested one level past the bound", wrapText (deepText), false },
        { "a later format with elements inside elements", laterFormat, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto options = optionsIn (folder.root);
        const auto file = options.getDefaultFile();
        ASSERT_TRUE (file.replaceWithText (settingsWithState (c.state)));
        const auto text = file.loadFileAsString();

        std::ostringstream said;
        StandaloneSettings settings (options, said);
        const auto copy = file.getSiblingFile (file.getFileName() + ".damaged");

        if (c.reads)
        {
            EXPECT_EQ (said.str(), "");
            EXPECT_TRUE (settings.get()->containsKey ("filterState"));
            continue;
        }

        EXPECT_NE (said.str().find ("does not read as an Ostrel state"), std::string::npos) << said.str();
        EXPECT_NE (said.str().find (copy.getFullPathName().toStdString()), std::string::npos) << said.str();
        EXPECT_EQ (juce::StringArray::fromLines (juce::String (said.str()).trim()).size(), 1) << said.str();
        EXPECT_EQ (copy.loadFileAsString(), text);
        EXPECT_FALSE (settings.get()->containsKey ("filterState"));
    }
}

// A second damaged file replaced the first ".damaged" copy, which may have been
// the owner's only record. Every copy is kept under its own name, the same
// damage is not copied twice, and the count stays bounded: past the bound the
// oldest gives way and the line says so.
TEST (StandaloneSettingsFile, EveryDamagedCopyIsKeptUpToTheBound)
{
    TempFolder folder;
    const auto options = optionsIn (folder.root);
    const auto file = options.getDefaultFile();
    const auto copies = [&] {
        return folder.root.findChildFiles (juce::File::findFiles, false, file.getFileName() + ".damaged*");
    };

    juce::StringArray contents;
    for (int round = 0; round < maxDamagedCopies + 2; ++round)
    {
        SCOPED_TRACE (round);
        const auto text = "not XML, damage number " + juce::String (round);
        contents.add (text);

        // The same damage twice in a row: copied once.
        for (int again = 0; again < 2; ++again)
        {
            ASSERT_TRUE (file.replaceWithText (text));
            std::ostringstream said;
            StandaloneSettings settings (options, said);
            const auto line = juce::String (said.str());
            const auto kept =
                line.fromFirstOccurrenceOf ("it was moved to ", false, false).upToFirstOccurrenceOf (";", false, false);
            ASSERT_TRUE (juce::File (kept).existsAsFile()) << line;
            EXPECT_EQ (juce::File (kept).loadFileAsString(), text);
            EXPECT_EQ (line.contains ("was deleted to make room"), round >= maxDamagedCopies && again == 0) << line;
        }

        EXPECT_EQ (copies().size(), juce::jmin (round + 1, maxDamagedCopies));
    }

    // The newest ten damages are all kept; the two oldest gave way.
    juce::StringArray kept;
    for (const auto& copy : copies())
        kept.add (copy.loadFileAsString());
    for (int round = 0; round < contents.size(); ++round)
        EXPECT_EQ (kept.contains (contents[round]), round >= 2) << round;
}

// A settings file or PROM cache that is a symbolic link (into a synced folder)
// became a plain file at the first write. Both are written through the link.
TEST (StandaloneSettingsFile, ALinkedSettingsFileStaysALink)
{
    TempFolder folder;
    const auto options = optionsIn (folder.root.getChildFile ("config"));
    const auto link = options.getDefaultFile();
    const auto target = folder.root.getChildFile ("synced/Ostrel.settings");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    ASSERT_EQ (symlink ("../synced/Ostrel.settings", link.getFullPathName().toRawUTF8()), 0); // not there yet

    {
        std::ostringstream said;
        StandaloneSettings settings (options, said);
        settings.get()->setValue ("shouldMuteInput", "1");
        settings.save();
        EXPECT_EQ (said.str(), "");
    }

    EXPECT_TRUE (link.isSymbolicLink());
    juce::PropertiesFile written (target, options);
    EXPECT_EQ (written.getValue ("shouldMuteInput"), "1");
}

TEST (PromCacheFile, ALinkedCacheStaysALink)
{
    TempFolder folder;
    const auto link = folder.root.getChildFile ("config/Ostrel/Ostrel.settings");
    const auto target = folder.root.getChildFile ("synced/cache.settings");
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n"));
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto image = folder.root.getChildFile ("IC3.bin");
    ASSERT_TRUE (image.replaceWithData (juce::MemoryBlock (256, true).getData(), 256));

    ProcessorOptions options;
    options.promCacheFile = link;
    options.runStartupSearch = false;
    {
        OstrelProcessor processor (options);
        juce::String report;
        EXPECT_TRUE (processor.loadPromFiles ({ image }, report)) << report;
    }

    EXPECT_TRUE (link.isSymbolicLink());
    juce::PropertiesFile written (target, juce::PropertiesFile::Options());
    EXPECT_EQ (written.getValue ("promIC3").length(), 512);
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

// The app saves its settings a few seconds after each change, between start
// and exit, through PropertiesFile's timer, which dropped a failure unseen. A
// save that fails there is reported once, however often it fails.
TEST (StandaloneSettingsFile, ATimedSaveThatFailsIsReportedOnce)
{
    TempFolder folder;
    auto options = optionsIn (folder.root);
    options.millisecondsBeforeSaving = 20;
    const auto file = options.getDefaultFile();

    std::ostringstream said;
    StandaloneSettings settings (options, said);
    ASSERT_NE (settings.get(), nullptr);
    EXPECT_EQ (said.str(), "");

    // Between start and exit the file stops being writable: a folder takes its place.
    ASSERT_TRUE (file.createDirectory());

    const auto waitForSave = [&] {
        const auto until = juce::Time::getMillisecondCounter() + 2000;
        while (juce::Time::getMillisecondCounter() < until)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (5);
    };
    settings.get()->setValue ("shouldMuteInput", "1");
    waitForSave();
    EXPECT_NE (said.str().find ("cannot be written"), std::string::npos) << said.str();

    settings.get()->setValue ("shouldMuteInput", "0");
    waitForSave();
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (said.str()).trim()).size(), 1) << said.str();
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
