// The standalone app's "Load a saved state...": JUCE's own menu read whatever
// file was picked, whole and unchecked, and handed it to the processor. The
// app's menu goes through loadStateFile, which reads as every other state file
// is read and restores only an Ostrel state.
#include "ProcessorTestSupport.h"
#include "processor/StateFileLoad.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ostrel
{
namespace
{
using namespace processortest;

// Each case loads one file into a fresh processor whose echo time is 222. A load that succeeds
// must bring back 444 from the saved state, and a refused one must leave 222 and report a problem
// containing the case's phrase.
TEST (StateFileLoad, RestoresStateAndSettingsFilesAndRefusesEverythingElse)
{
    // A fresh, not-yet-existing name, so runs never share a folder; it is deleted at the end.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("ostrel-state-load-test", "", false);
    ASSERT_TRUE (folder.createDirectory());

    auto source = makeProcessor();
    // 444 marks the saved state, so a restore shows against the 222 set before each load.
    setPlain (*source, ids::echoTime, 444.0f);
    const auto state = saveState (*source);

    const auto stateFile = folder.getChildFile ("saved.state");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    const auto settingsFile = folder.getChildFile ("Ostrel.settings");
    // The settings file carries the same blob, base-64 encoded under "filterState", which
    // loadStateFile must extract.
    ASSERT_TRUE (settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                               "  <VALUE name=\"filterState\" val=\""
                                               + state.toBase64Encoding() + "\"/>\n</PROPERTIES>\n"));
    const auto fifo = folder.getChildFile ("state.fifo");
    // With no writer, opening this FIFO for reading would block, so it must be refused before any
    // read.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto big = folder.getChildFile ("big.state");
    // 2 << 20 is 2,097,152 zero bytes, which must be refused for size.
    ASSERT_TRUE (big.replaceWithData (juce::MemoryBlock (2 << 20, true).getData(), 2 << 20));
    const auto otherPlugin = folder.getChildFile ("other.state");
    // A well-formed state whose root is not PARAMS: it reads, but holds nothing Ostrel can
    // restore.
    const auto otherState = wrapText ("<OTHER gain=\"1\"/>");
    ASSERT_TRUE (otherPlugin.replaceWithData (otherState.getData(), otherState.getSize()));
    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not a state"));

    struct Case
    {
        juce::File file;
        const char* said; // nullptr: restored
    };
    const Case cases[] = {
        { stateFile, nullptr },
        { settingsFile, nullptr },
        { fifo, "is not a regular file" },
        { juce::File ("/dev/zero"), "is not a regular file" },
        { big, "is larger than" },
        { folder, "is a folder" },
        { otherPlugin, "holds no Ostrel state" },
        { text, "is not a saved Ostrel state" },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        setPlain (*processor, ids::echoTime, 222.0f);

        juce::String problem;
        const bool loaded = loadStateFile (*processor, c.file, problem);

        EXPECT_EQ (loaded, c.said == nullptr) << c.file.getFileName() << ": " << problem;
        if (c.said != nullptr)
            EXPECT_TRUE (problem.contains (c.said)) << c.file.getFileName() << ": " << problem;
        // A refused file must change nothing, so 222 survives.
        EXPECT_FLOAT_EQ (plainValue (*processor, ids::echoTime), loaded ? 444.0f : 222.0f) << c.file.getFileName();
    }

    folder.deleteRecursively();
}
} // namespace
} // namespace ostrel
