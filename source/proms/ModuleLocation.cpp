#include "ModuleLocation.h"

#if JUCE_LINUX
    #include <dlfcn.h>
    #include <link.h>
#endif

namespace ostrel
{
namespace
{
// Any function of this module: its address tells the loader which module we are.
void moduleAnchor() {}
} // namespace

juce::File currentModuleFile()
{
#if JUCE_LINUX
    // The loader's own record names the shared object this code was loaded from:
    // the plug-in's library inside a host. The main program has an empty name
    // there (dladdr would give argv[0], which may be anything), so it is asked
    // for through /proc instead.
    Dl_info info {};
    link_map* map = nullptr;

    if (dladdr1 (reinterpret_cast<void*> (&moduleAnchor), &info, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP) != 0
        && map != nullptr)
    {
        if (map->l_name == nullptr || map->l_name[0] == 0)
        {
            const juce::File self ("/proc/self/exe");

            if (self.isSymbolicLink())
                return self.getLinkedTarget();
        }
        else
        {
            const auto path = juce::String (juce::CharPointer_UTF8 (map->l_name));

            if (juce::File::isAbsolutePath (path))
                return juce::File (path);

            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }
    }
#endif

    // Elsewhere JUCE already answers with the module's own file (on Windows the
    // plug-in's DLL, not the host).
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}
} // namespace ostrel
