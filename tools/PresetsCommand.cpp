// `ostrel presets`: the factory presets, listed, and written out as the files the
// plug-in hosts read (LV2 presets inside the bundle, VST3 .vstpreset files).
#include "CliOptions.h"
#include "CommandRegistry.h"

#include "processor/FactoryPresets.h"
#include "processor/LayoutParameters.h"

#include <iostream>

namespace ostrel::cli
{
namespace
{
const char* const command = "presets";
// The plug-in's URI: the subject of each preset's lv2:appliesTo and the prefix of every preset
// URI.
const char* const pluginUri = "urn:ostrel:Ostrel";

// The LV2 key under which JUCE's LV2 wrapper keeps the plug-in's state (base-64
// of the state blob); its state restore hands that blob to setStateInformation.
const char* const lv2StateKey = "urn:ostrel:Ostrel:StateString";

// The processor class of the VST3 plug-in, as a .vstpreset names it: JUCE builds
// it from two constants of its VST3 wrapper and the manufacturer and plug-in codes
// ("Ostr", "Ostl").
const char* const vst3ComponentClassId = "ABCDEF019182FAEB4F7374724F73746C";

// Example: the short name "slapback" gives "urn:ostrel:Ostrel:factory:slapback".
juce::String lv2PresetUri (const FactoryPreset& preset)
{
    return juce::String (pluginUri) + ":factory:" + preset.shortName();
}

juce::String turtleText (const juce::String& text)
{
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again: a"b becomes "a\"b".
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The prefixes, and the state key declared as a property, as the LV2 schemas want
// every property a bundle uses to be.
const char* const turtleHead =
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
    "<urn:ostrel:Ostrel:StateString>\n"
    "\ta rdf:Property ;\n"
    "\trdfs:label \"Ostrel state\" ;\n"
    "\trdfs:comment \"The plug-in's whole state, as JUCE's base-64 text of its saved state.\" .\n\n";

// Everything in manifest.ttl from this line onwards is dropped and written again, so rerunning the
// command does not duplicate entries.
const char* const manifestMarker = "# Ostrel's factory presets (written by ostrel presets --lv2)";

// presets.ttl beside manifest.ttl, and one entry a preset in the manifest, which
// JUCE's generator rewrites at every link: the entries are added when missing.
bool writeLv2Presets (const juce::File& bundle, const std::vector<juce::MemoryBlock>& states, std::string& problem)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
    {
        problem = "no manifest.ttl in '" + bundle.getFullPathName().toStdString() + "'";
        return false;
    }

    const auto& presets = factoryPresets();
    juce::String presetsTtl (turtleHead);
    juce::String manifestEntries;
    // The generated block starts with a blank line and the marker, so the next run can find and
    // cut it.
    manifestEntries << "\n" << manifestMarker << "\n";

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        const auto uri = "<" + lv2PresetUri (preset) + ">";
        presetsTtl << uri << "\n"
                   << "\ta pset:Preset ;\n"
                   << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                   << "\trdfs:label " << turtleText (preset.name) << " ;\n"
                   << "\trdfs:comment " << turtleText (preset.category + ": " + preset.about) << " ;\n"
                   << "\tstate:state [ <" << lv2StateKey << "> " << turtleText (states[i].toBase64Encoding())
                   << " ] .\n\n";
        manifestEntries << uri << "\n"
                        << "\ta pset:Preset ;\n"
                        << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                        << "\trdfs:seeAlso <presets.ttl> .\n\n";
    }

    // replaceWithText rewrites the whole file, so presets left over from an earlier run disappear.
    if (! bundle.getChildFile ("presets.ttl").replaceWithText (presetsTtl))
    {
        problem = "cannot write presets.ttl in '" + bundle.getFullPathName().toStdString() + "'";
        return false;
    }

    auto text = manifest.loadFileAsString();
    // When the marker is found, the old block is cut and trailing whitespace trimmed. The single
    // newline plus the block's own leading newline then leave exactly one blank line.
    const int marker = text.indexOf (manifestMarker);
    if (marker >= 0)
        text = text.substring (0, marker).trimEnd() + "\n";
    // The entries use pset:Preset, so the prefix is prepended when the manifest has no text
    // declaring it.
    if (! text.contains ("@prefix pset:"))
        text = "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n" + text;

    // If this fails, the presets.ttl written above stays in place.
    if (! manifest.replaceWithText (text + manifestEntries))
    {
        problem = "cannot rewrite '" + manifest.getFullPathName().toStdString() + "'";
        return false;
    }
    return true;
}

// JUCE's output streams write integers little-endian, the byte order the file uses.
void writeLittleEndian (juce::MemoryOutputStream& out, int64_t value) { out.writeInt64 (value); }

// A .vstpreset: the header ("VST3", version 1, the processor's class ID, the
// offset of the chunk list), the component state, a small meta-information
// chunk, and the chunk list naming both.
juce::MemoryBlock vstPresetFile (const FactoryPreset& preset, const juce::MemoryBlock& state)
{
    // The header is 4 + 4 + 32 + 8 = 48 bytes, so the component state always starts at offset 48.
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (vst3ComponentClassId, 32);
    const auto listOffsetPosition = out.getPosition();
    // A placeholder, since the list offset is known only after the state and the info are written;
    // it is patched in after the stream is copied.
    writeLittleEndian (out, 0); // the chunk list's offset, filled in below

    const auto stateOffset = (int64_t) out.getPosition();
    out.write (state.getData(), state.getSize());

    juce::XmlElement info ("MetaInfo");
    const auto addAttribute = [&info] (const juce::String& id, const juce::String& value) {
        auto* attr = info.createNewChildElement ("Attr");
        attr->setAttribute ("id", id);
        attr->setAttribute ("value", value);
        attr->setAttribute ("type", "string");
    };
    addAttribute ("MediaType", "VstPreset");
    addAttribute ("PlugInName", "Ostrel");
    addAttribute ("PlugInCategory", "Fx|Delay|Reverb");
    addAttribute ("Name", preset.name);
    addAttribute ("MusicalCategory", preset.category);
    const auto infoText = info.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    const auto infoOffset = (int64_t) out.getPosition();
    // The XML declaration is written by hand because toString was told to leave it out. infoSize
    // counts the declaration too.
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>" << infoText;
    const auto infoSize = (int64_t) out.getPosition() - infoOffset;

    const auto listOffset = (int64_t) out.getPosition();
    // The chunk list: "List", a count of 2, then for each chunk its ID and its 8-byte offset and
    // size. With a 1000-byte state, Comp is at 48 with size 1000 and Info starts at 1048.
    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    writeLittleEndian (out, stateOffset);
    writeLittleEndian (out, (int64_t) state.getSize());
    out.write ("Info", 4);
    writeLittleEndian (out, infoOffset);
    writeLittleEndian (out, infoSize);

    juce::MemoryBlock file (out.getData(), out.getDataSize());
    // Written over the placeholder at byte 40. swapIfBigEndian makes the raw byte copy
    // little-endian on any host.
    const auto offsetLE = juce::ByteOrder::swapIfBigEndian ((juce::uint64) listOffset);
    file.copyFrom (&offsetLE, (int) listOffsetPosition, sizeof (offsetLE));
    return file;
}

bool writeVst3Presets (const juce::File& folder, const std::vector<juce::MemoryBlock>& states, std::string& problem)
{
    // JUCE's createDirectory also succeeds when the folder already exists.
    if (! folder.createDirectory())
    {
        problem = "cannot create '" + folder.getFullPathName().toStdString() + "'";
        return false;
    }
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // Each file is named after the preset's full name and replaces any existing file. The
        // first failed write stops the loop, and files written before it stay.
        const auto file = folder.getChildFile (presets[i].name + ".vstpreset");
        const auto data = vstPresetFile (presets[i], states[i]);
        if (! file.replaceWithData (data.getData(), data.getSize()))
        {
            problem = "cannot write '" + file.getFullPathName().toStdString() + "'";
            return false;
        }
    }
    return true;
}

void printList()
{
    const auto& presets = factoryPresets();
    // Widths start at the heading lengths ("NAME" is 4, "CATEGORY" is 8), so the headings always
    // fit.
    size_t nameWidth = 4, categoryWidth = 8;
    for (const auto& preset : presets)
    {
        nameWidth = std::max (nameWidth, (size_t) preset.name.length());
        categoryWidth = std::max (categoryWidth, (size_t) preset.category.length());
    }
    const auto padded = [] (const juce::String& text, size_t width) {
        return text.toStdString() + std::string (width + 2 - (size_t) text.length(), ' ');
    };
    std::cout << padded ("NAME", nameWidth) << padded ("CATEGORY", categoryWidth) << "ABOUT\n";
    for (const auto& preset : presets)
        std::cout << padded (preset.name, nameWidth) << padded (preset.category, categoryWidth) << preset.about << "\n";
}

void printPreset (const FactoryPreset& preset, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    std::cout << preset.name << " (" << preset.category << "): " << preset.about << "\n";
    for (auto* p : parameters)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto id = parameter->getParameterID();
            const bool kept = keptByPresets().contains (id);
            const auto name = parameter->getName (1024);
            // Parameters kept by presets print "(kept)" whatever the preset holds. The others are
            // looked up in the preset's values by display name, not ID, and print "(default)" when
            // absent.
            const auto text = kept ? juce::String ("(kept)") : preset.values.getValue (name, "(default)");
            std::cout << "  " << name << ": " << text << "\n";
        }
}

int runPresets (const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    if (auto problem = parseArguments (args, { "--lv2", "--vst3" }, parsed))
        return usageError (command, *problem);

    LayoutParameters layout;
    const auto& presets = factoryPresets();

    // A NAME takes precedence over the writing options: with one positional argument the preset is
    // printed and --lv2 and --vst3 are ignored.
    if (parsed.positional.size() > 1)
        return usageError (command, "one preset name at most");
    if (parsed.positional.size() == 1)
    {
        const int index = findFactoryPreset (juce::String::fromUTF8 (parsed.positional[0].c_str()));
        if (index < 0)
            return usageError (command, "no factory preset is named '" + parsed.positional[0] + "'");
        printPreset (presets[(size_t) index], layout.all());
        return exitOk;
    }

    if (! parsed.has ("--lv2") && ! parsed.has ("--vst3"))
    {
        printList();
        return exitOk;
    }

    // Every preset is checked with presetPlainValues before any file is written, so one bad preset
    // leaves nothing half-written. The states follow factoryPresets() order and are paired with
    // the presets by index.
    std::vector<juce::MemoryBlock> states;
    for (const auto& preset : presets)
    {
        juce::String problem;
        if (! presetPlainValues (preset, layout.all(), problem).has_value())
        {
            std::cerr << "ostrel presets: " << problem << "\n";
            return exitFailure;
        }
        states.push_back (factoryPresetState (preset, layout.all()));
    }

    std::string problem;
    // LV2 is written before VST3, so a VST3 failure still leaves the LV2 files in place. A
    // repeated option takes its last value.
    if (parsed.has ("--lv2") && ! writeLv2Presets (fileArgument (parsed.last ("--lv2")), states, problem))
    {
        std::cerr << "ostrel presets: " << problem << "\n";
        return exitFailure;
    }
    if (parsed.has ("--vst3") && ! writeVst3Presets (fileArgument (parsed.last ("--vst3")), states, problem))
    {
        std::cerr << "ostrel presets: " << problem << "\n";
        return exitFailure;
    }
    return exitOk;
}

// Registers `presets` during static initialisation, alongside the other commands.
const CommandRegistration registration (
    { command,
      "presets [NAME] [--lv2 BUNDLE] [--vst3 FOLDER]",
      "list the factory presets, show one, or write them for the plug-in hosts",
      runPresets,
      "Without arguments, list the factory presets: name, category and what each is for. With a NAME (the "
      "preset's name or its short name, e.g. slapback), print what the preset sets: every parameter with the "
      "preset's value, (default) where it takes the parameter's default, or (kept) for the parameters a preset "
      "leaves alone (Delay Memory, Input Level, Bypass, Time Edits, Output Trim). A preset never touches the "
      "delay memories or the PROMs. `ostrel render --preset NAME` renders through one. The build uses --lv2 "
      "and --vst3 to put the presets where hosts find them. Exit 0, 1 when a file cannot be written, 2 on a "
      "usage error.",
      { { "--lv2 BUNDLE", "write presets.ttl into the LV2 bundle folder and list the presets in its manifest.ttl" },
        { "--vst3 FOLDER", "write one NAME.vstpreset a preset into FOLDER (created if missing)" } } });
} // namespace
} // namespace ostrel::cli
