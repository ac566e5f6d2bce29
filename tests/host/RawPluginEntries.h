// The built plug-ins driven through their own C entry points, as a host drives
// them, without JUCE's hosting in between: the exact bytes a host hands the
// LV2 state restore and the VST3 component's setState, the patch:Set messages
// the LV2 plug-in sends, and the parameter descriptions the VST3 controller gives.

#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace ostrel
{
// One instance of the LV2 plug-in in a bundle folder (Ostrel.lv2).
class RawLv2Plugin
{
public:
    explicit RawLv2Plugin (const juce::File& bundle);
    ~RawLv2Plugin();

    bool isLoaded() const noexcept;
    juce::String getError() const;

    // Hands the plug-in's state restore a state whose JUCE state string holds
    // `size` bytes (a host passes strings with their terminating NUL, added here).
    // Returns the LV2 status (0 is success).
    int restore (const void* data, size_t size);

    // The JUCE state string that the plug-in's state save stores.
    juce::String store();

    // Runs one block of silence, after a patch:Get when asked, and returns the
    // values the plug-in sent as patch:Set, by property URI (the last of each).
    std::map<juce::String, float> run (bool sendPatchGet = false);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// One component and its edit controller of the VST3 plug-in in a bundle (Ostrel.vst3).
class RawVst3Plugin
{
public:
    explicit RawVst3Plugin (const juce::File& bundle);
    ~RawVst3Plugin();

    bool isLoaded() const noexcept;
    juce::String getError() const;

    struct Parameter
    {
        juce::String title;
        unsigned int id = 0;
        int stepCount = 0;
        int flags = 0;
        double defaultNormalised = 0.0;
    };

    std::vector<Parameter> getParameters() const;

    // What the controller shows for a normalised value of a parameter.
    juce::String getText (unsigned int id, double normalised) const;
    double getNormalised (unsigned int id) const;

    // The component's setState with exactly these bytes, then the controller's
    // setComponentState, as a host restores a session. Returns setState's result.
    int setState (const void* data, size_t size);
    juce::MemoryBlock getState() const;

    // The values of kIsList and kIsBypass in ParameterInfo::flags.
    static int listFlag() noexcept;
    static int bypassFlag() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace ostrel
