/*
 * Hosts the built plug-in binaries directly through their C entry points and the VST3 SDK
 * interfaces, so tests can restore and save raw states. RawLv2Plugin and RawVst3Plugin each keep
 * everything in an Impl that loads the shared library with dlopen, creates and connects one
 * instance in its constructor and tears it down in reverse order in its destructor; a failed step
 * leaves an error text and isLoaded false. The LV2 side supplies its own URID map, options and
 * port buffers, and its restore and store pass the state string through callbacks that read and
 * write Impl's fields. The VST3 side connects component and edit controller and hands each state
 * to both.
 */
#include "RawPluginEntries.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Asks JUCE's VST3 header for the SDK's interface headers alone.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>

namespace ostrel
{
namespace
{
// dlopen's handle, closed last.
struct Library
{
    void* handle = nullptr;

    // As the first member of each Impl it is destroyed after the Impl destructor's body, so the
    // library stays mapped while the plug-in's objects are torn down.
    ~Library()
    {
        if (handle != nullptr)
            dlclose (handle);
    }
};

juce::String dlopenError()
{
    // dlerror returns null when no error is pending.
    const char* text = dlerror();
    return text != nullptr ? juce::String (text) : juce::String ("unknown error");
}
} // namespace

//==============================================================================
struct RawLv2Plugin::Impl
{
    // The ports of JUCE's LV2 wrapper for a stereo effect, as the bundle's dsp.ttl lists them.
    enum Port : uint32_t
    {
        // The values are the indices passed to connect_port; the audio loop relies on audioIn1 to
        // audioOut2 being 0 to 3.
        audioIn1 = 0,
        audioIn2,
        audioOut1,
        audioOut2,
        atomIn,
        atomOut,
        latency,
        freeWheeling,
        enabled
    };
    // Every run processes exactly this many samples, and each audio buffer holds this many.
    static constexpr int blockSize = 512;
    // Capacity of each atom port buffer in bytes, also announced as the sequence-size option.
    static constexpr size_t atomBufferSize = 64 * 1024;

    Library library;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    // Null when the plug-in offers no state extension; isLoaded is then false.
    const LV2_State_Interface* state = nullptr;
    juce::String error;

    // A URID is an index into this list: mapping finds a known URI by linear search or appends a
    // new one, so the same URI always gets the same id, and the first URI mapped gets 1.
    std::vector<std::string> uris { "" }; // URID 0 is no URI
    // The map's handle is this Impl, so the Impl must keep one address; it lives behind a
    // unique_ptr.
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                          auto& list = static_cast<Impl*> (h)->uris;
                          for (size_t i = 1; i < list.size(); ++i)
                              if (list[i] == uri)
                                  return (LV2_URID) i;
                          list.emplace_back (uri);
                          return (LV2_URID) (list.size() - 1);
                      } };

    // The options point at these fields, so they must outlive the instance.
    int32_t maxBlock = blockSize, sequenceSize = (int32_t) atomBufferSize;
    // Two options and an all-zero entry that ends the list.
    std::array<LV2_Options_Option, 3> options {};
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    // Null-terminated, as instantiate and the state calls expect.
    const LV2_Feature* features[4] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    std::array<std::vector<float>, 4> audio;
    // uint64_t elements keep the atom buffers 8-byte aligned; 64 KiB / 8 gives 8192 elements.
    std::vector<uint64_t> atomInBuffer = std::vector<uint64_t> (atomBufferSize / 8);
    std::vector<uint64_t> atomOutBuffer = std::vector<uint64_t> (atomBufferSize / 8);
    float latencyValue = 0.0f, freeWheelingValue = 0.0f, enabledValue = 1.0f;

    // What the state callbacks exchange with the plug-in.
    const void* retrieveData = nullptr;
    size_t retrieveSize = 0;
    juce::String stored;

    LV2_URID urid (const char* uri) { return map.map (map.handle, uri); }
    juce::String unmap (LV2_URID id) const { return id < uris.size() ? juce::String (uris[id]) : juce::String(); }
    // The one key both state callbacks accept; values under any other key are ignored.
    LV2_URID stateKey() { return urid ("urn:ostrel:Ostrel:StateString"); }

    // Every failing step stores error and returns early, leaving instance null unless only the
    // state interface is missing.
    explicit Impl (const juce::File& bundle)
    {
        // The bundle's manifest names the binary (lv2:binary <...>).
        const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        // For lv2:binary <Ostrel.so> this gives Ostrel.so; without the tag it is empty and the
        // fallback name is used.
        const auto binaryName =
            manifest.fromFirstOccurrenceOf ("lv2:binary <", false, false).upToFirstOccurrenceOf (">", false, false);
        const auto binary = bundle.getChildFile (binaryName.isNotEmpty() ? binaryName : juce::String ("Ostrel.so"));
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here.
        library.handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library.handle == nullptr)
        {
            error = "cannot load " + binary.getFullPathName() + ": " + dlopenError();
            return;
        }
        using Entry = const LV2_Descriptor* (*) (uint32_t);
        const auto entry = reinterpret_cast<Entry> (dlsym (library.handle, "lv2_descriptor"));
        // Only the first descriptor, index 0, is used.
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
        {
            error = "no lv2_descriptor in " + binary.getFullPathName();
            return;
        }

        // Filled only after the map exists, since each key and type needs a URID.
        options[0] = { LV2_OPTIONS_INSTANCE, 0,        urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                       urid (LV2_ATOM__Int), &maxBlock };
        options[1] = {
            LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), urid (LV2_ATOM__Int),
            &sequenceSize
        };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        // The bundle path is passed with a trailing slash; the rate is fixed at 48 kHz.
        instance =
            descriptor->instantiate (descriptor, 48000.0, (bundle.getFullPathName() + "/").toRawUTF8(), features);
        if (instance == nullptr)
        {
            error = "the plug-in refused to instantiate";
            return;
        }

        // Every port is connected before activate and before any run.
        for (uint32_t p = audioIn1; p <= audioOut2; ++p)
        {
            audio[p].assign (blockSize, 0.0f);
            descriptor->connect_port (instance, p, audio[p].data());
        }
        descriptor->connect_port (instance, atomIn, atomInBuffer.data());
        descriptor->connect_port (instance, atomOut, atomOutBuffer.data());
        descriptor->connect_port (instance, latency, &latencyValue);
        descriptor->connect_port (instance, freeWheeling, &freeWheelingValue);
        descriptor->connect_port (instance, enabled, &enabledValue);
        if (descriptor->activate != nullptr)
            descriptor->activate (instance);

        // Queried after activation; without it the instance stays alive but isLoaded reports
        // false.
        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        if (state == nullptr)
            error = "no state interface";
    }

    // deactivate and cleanup run only for an existing instance; the library closes after this body
    // returns.
    ~Impl()
    {
        if (instance != nullptr)
        {
            if (descriptor->deactivate != nullptr)
                descriptor->deactivate (instance);
            descriptor->cleanup (instance);
        }
    }

    // Runs one block and returns the parameter values the plug-in announced in it, keyed by
    // property URI; a property announced twice keeps its last value.
    std::map<juce::String, float> run (bool sendPatchGet)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        // The forge writes the input sequence in place in atomInBuffer, which the atomIn port
        // already points at.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomInBuffer.data()), atomBufferSize);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (sendPatchGet)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Get));
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);

        // The output sequence's size tells the plug-in how much room it has.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOutBuffer.data());
        // On an output atom port the host writes a Chunk whose size is the room available; the
        // plug-in writes its sequence over it.
        out->atom.type = urid (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (atomBufferSize - sizeof (LV2_Atom));

        descriptor->run (instance, blockSize);

        std::map<juce::String, float> sent;
        const auto patchSet = urid (LV2_PATCH__Set), property = urid (LV2_PATCH__property),
                   value = urid (LV2_PATCH__value), objectType = urid (LV2_ATOM__Object),
                   uridType = urid (LV2_ATOM__URID), floatType = urid (LV2_ATOM__Float);
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            // Only patch:Set objects whose property is a URID and whose value is a Float are kept;
            // every other event is skipped.
            if (event->body.type != objectType)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom* key = nullptr;
            const LV2_Atom* number = nullptr;
            lv2_atom_object_get (object, property, &key, value, &number, 0);
            if (key != nullptr && key->type == uridType && number != nullptr && number->type == floatType)
                sent[unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body)] =
                    reinterpret_cast<const LV2_Atom_Float*> (number)->body;
        }
        return sent;
    }
};

RawLv2Plugin::RawLv2Plugin (const juce::File& bundle)
    : impl (std::make_unique<Impl> (bundle))
{
}
RawLv2Plugin::~RawLv2Plugin() = default;

// Both the instance and the state interface are required.
bool RawLv2Plugin::isLoaded() const noexcept { return impl->instance != nullptr && impl->state != nullptr; }
juce::String RawLv2Plugin::getError() const { return impl->error; }

// Returns the plug-in's LV2_State_Status, 0 on success.
int RawLv2Plugin::restore (const void* data, size_t size)
{
    // A host stores a string with its terminating NUL and hands both back.
    std::vector<char> text (static_cast<const char*> (data), static_cast<const char*> (data) + size);
    // The added NUL counts in retrieveSize, so a 10-byte input is handed over as 11 bytes.
    text.push_back (0);
    impl->retrieveData = text.data();
    impl->retrieveSize = text.size();

    // A captureless lambda converts to the C callback and reaches Impl through the handle.
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* outSize, uint32_t* type,
                              uint32_t* flags) -> const void* {
        auto& self = *static_cast<Impl*> (handle);
        if (key != self.stateKey())
            return nullptr;
        *outSize = self.retrieveSize;
        *type = self.urid (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.retrieveData;
    };
    // Flags 0 and the same feature list as instantiate.
    const auto status = impl->state->restore (impl->instance, retrieve, impl.get(), 0, impl->features);
    // text dies when this function returns, so the pointer is cleared.
    impl->retrieveData = nullptr;
    return (int) status;
}

// Returns the string saved under the state key without trailing NULs, or empty when none was
// saved; the save's own status is not consulted.
juce::String RawLv2Plugin::store()
{
    impl->stored = {};
    const auto storeValue = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t,
                                uint32_t) -> LV2_State_Status {
        auto& self = *static_cast<Impl*> (handle);
        // Values under other keys are accepted and dropped; a later value under the state key
        // replaces an earlier one.
        if (key == self.stateKey())
            self.stored = juce::String::fromUTF8 (static_cast<const char*> (value), (int) size)
                              .trimCharactersAtEnd (juce::String::charToString (0));
        return LV2_STATE_SUCCESS;
    };
    impl->state->save (impl->instance, storeValue, impl.get(), 0, impl->features);
    return impl->stored;
}

std::map<juce::String, float> RawLv2Plugin::run (bool sendPatchGet) { return impl->run (sendPatchGet); }

//==============================================================================
struct RawVst3Plugin::Impl
{
    // Declared first so it is destroyed last, after the destructor body has released every
    // interface.
    Library library;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    // Obtained by queryInterface, so each holds a reference the destructor releases.
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    juce::String error;

    explicit Impl (const juce::File& bundle)
    {
        // Only the Linux x86-64 binary inside the bundle is tried.
        const auto binary = bundle.getChildFile ("Contents/x86_64-linux/Ostrel.so");
        library.handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library.handle == nullptr)
        {
            error = "cannot load " + binary.getFullPathName() + ": " + dlopenError();
            return;
        }
        // Linux VST3 modules want ModuleEntry before anything else.
        using ModuleEntry = bool (*) (void*);
        // Called only when the module exports it; its result is not checked.
        if (const auto entry = reinterpret_cast<ModuleEntry> (dlsym (library.handle, "ModuleEntry")))
            entry (library.handle);
        using GetFactory = Steinberg::IPluginFactory* (*) ();
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (library.handle, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
        {
            error = "no plug-in factory in " + binary.getFullPathName();
            return;
        }

        Steinberg::TUID componentId {}, controllerId {};
        bool haveComponent = false, haveController = false;
        // If several classes share a category, the last one listed wins.
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) != Steinberg::kResultOk)
                continue;
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentId, info.cid, sizeof (componentId));
                haveComponent = true;
            }
            else if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
            {
                std::memcpy (controllerId, info.cid, sizeof (controllerId));
                haveController = true;
            }
        }
        if (! haveComponent || ! haveController)
        {
            error = "the factory lacks a component or a controller class";
            return;
        }

        // Both objects are initialized with no host context.
        if (factory->createInstance (componentId, Steinberg::Vst::IComponent::iid, (void**) &component)
                != Steinberg::kResultOk
            || component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
        {
            error = "cannot create the component";
            return;
        }
        if (factory->createInstance (controllerId, Steinberg::Vst::IEditController::iid, (void**) &controller)
                != Steinberg::kResultOk
            || controller == nullptr || controller->initialize (nullptr) != Steinberg::kResultOk)
        {
            error = "cannot create the edit controller";
            return;
        }
        component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint == nullptr || controllerPoint == nullptr)
        {
            error = "no connection points";
            return;
        }
        // Connected both ways so messages can pass in each direction.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    // Reverse of construction: disconnect, release the connection points, terminate and release
    // controller then component, release the factory, call ModuleExit, and Library then closes the
    // module.
    ~Impl()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (library.handle != nullptr)
        {
            using ModuleExit = bool (*)();
            if (const auto exit = reinterpret_cast<ModuleExit> (dlsym (library.handle, "ModuleExit")))
                exit();
        }
    }
};

RawVst3Plugin::RawVst3Plugin (const juce::File& bundle)
    : impl (std::make_unique<Impl> (bundle))
{
}
RawVst3Plugin::~RawVst3Plugin() = default;

// controllerPoint is set only near the end of construction and error only on failure, so together
// they mean every step succeeded.
bool RawVst3Plugin::isLoaded() const noexcept { return impl->controllerPoint != nullptr && impl->error.isEmpty(); }
juce::String RawVst3Plugin::getError() const { return impl->error; }

// Entries whose info cannot be read are left out, so list positions need not match the
// controller's indices.
std::vector<RawVst3Plugin::Parameter> RawVst3Plugin::getParameters() const
{
    std::vector<Parameter> list;
    for (Steinberg::int32 i = 0; i < impl->controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (impl->controller->getParameterInfo (i, info) != Steinberg::kResultOk)
            continue;
        list.push_back (
            { juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title)), info.id,
              info.stepCount, info.flags, info.defaultNormalizedValue });
    }
    return list;
}

juce::String RawVst3Plugin::getText (unsigned int id, double normalised) const
{
    Steinberg::Vst::String128 text {};
    // An empty string when the controller cannot format the value.
    if (impl->controller->getParamStringByValue (id, normalised, text) != Steinberg::kResultOk)
        return {};
    return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text));
}

double RawVst3Plugin::getNormalised (unsigned int id) const { return impl->controller->getParamNormalized (id); }

// The component restores first; the same stream is then rewound for the controller, whose result
// is ignored, so the return value is the component's tresult, kResultOk on success.
int RawVst3Plugin::setState (const void* data, size_t size)
{
    // The stream takes a non-const pointer, so the const input is copied first.
    std::vector<char> copy (static_cast<const char*> (data), static_cast<const char*> (data) + size);
    Steinberg::MemoryStream stream (copy.data(), (Steinberg::TSize) copy.size());
    const auto result = impl->component->setState (&stream);
    stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    impl->controller->setComponentState (&stream);
    return (int) result;
}

juce::MemoryBlock RawVst3Plugin::getState() const
{
    // The stream grows as the component writes; if it writes nothing the block is empty, which the
    // fuzzer treats as a failure.
    Steinberg::MemoryStream stream;
    impl->component->getState (&stream);
    return { stream.getData(), (size_t) stream.getSize() };
}

// Expose the SDK's ParameterInfo flag bits for testing Parameter::flags.
int RawVst3Plugin::listFlag() noexcept { return Steinberg::Vst::ParameterInfo::kIsList; }
int RawVst3Plugin::bypassFlag() noexcept { return Steinberg::Vst::ParameterInfo::kIsBypass; }
} // namespace ostrel
