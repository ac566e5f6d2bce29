// JUCE's VST3 and LV2 hosting (VST3PluginFormat, LV2PluginFormat), compiled on
// their own for the plug-in host check. ostrel_core compiles juce_audio_processors
// once, without the hosting switches, for the products; the host check links it
// and adds this unit, so no JUCE module is compiled a second time for the check
// and none of the hosting code can reach a product.
//
// The switches only declare the two format classes (juce_VST3PluginFormat.h,
// juce_LV2PluginFormat.h) and compile their sources: no class that ostrel_core
// compiles changes with them, so both halves agree on every shared type.
// AudioPluginFormatManager::addDefaultFormats in ostrel_core adds neither format;
// the host check constructs the formats itself.
//
// What follows repeats the part of juce_audio_processors.cpp (JUCE 7.0.5) that
// the two format sources rely on, then includes them as that file does.
#ifdef JUCE_AUDIO_PROCESSORS_H_INCLUDED
    #error "JucePluginHosting.cpp must be compiled on its own, like a JUCE module source"
#endif

#if ! (JUCE_PLUGINHOST_VST3 && JUCE_PLUGINHOST_LV2)
    #error "JucePluginHosting.cpp needs JUCE_PLUGINHOST_VST3=1 and JUCE_PLUGINHOST_LV2=1"
#endif

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_CORE_INCLUDE_OBJC_HELPERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_SCOPED_THREAD_DPI_AWARENESS_SETTER 1
#define JUCE_GRAPHICS_INCLUDE_COREGRAPHICS_HELPERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The VST3 hosting's editor window (X11 embedding).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress

namespace juce
{

// The VST3 hosting releases a plug-in on the message thread through this helper,
// which juce_audio_processors.cpp defines for its own unit. The same definition;
// each unit instantiates it only with its own lambdas.
template <typename Callback>
void callOnMessageThread (Callback&& callback)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
    {
        callback();
        return;
    }

    WaitableEvent completionEvent;

    MessageManager::callAsync ([&callback, &completionEvent] {
        callback();
        completionEvent.signal();
    });

    completionEvent.wait();
}

} // namespace juce

// The LV2 hosting keeps its change flags in a FlagCache.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

// In juce_audio_processors.cpp's order.
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>

#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
