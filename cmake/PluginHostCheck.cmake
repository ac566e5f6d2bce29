# ostrel_plugin_host_check: a console host on JUCE's own VST3 and LV2 hosting that
# loads the built plug-ins and checks them as a host sees them (tests/e2e/vst3_host.sh
# runs it). It links ostrel_core for every JUCE module, and compiles only what the
# hosting switches add: tests/host/JucePluginHosting.cpp (the VST3 and LV2 format
# sources) and JUCE's LV2 support libraries (lilv, serd, sord, sratom), which
# ostrel_core's juce_audio_processors_lv2_libs.cpp leaves out without the switch.
# The products stay free of the hosting code: ostrel_core is built as before.
juce_add_console_app(ostrel_plugin_host_check PRODUCT_NAME "ostrel_plugin_host_check")

get_target_property(OSTREL_LV2_HOSTING_LIBS juce::juce_audio_processors INTERFACE_SOURCES)
list(FILTER OSTREL_LV2_HOSTING_LIBS INCLUDE REGEX "/juce_audio_processors_lv2_libs\\.cpp$")
if(NOT OSTREL_LV2_HOSTING_LIBS)
    message(FATAL_ERROR "juce_audio_processors_lv2_libs.cpp not found among JUCE's module sources")
endif()

target_sources(ostrel_plugin_host_check PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/host/PluginHostCheck.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/PluginStateFuzz.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/RawPluginEntries.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/JucePluginHosting.cpp
    ${OSTREL_LV2_HOSTING_LIBS})
# The switches declare VST3PluginFormat and LV2PluginFormat for the check's own
# sources and turn on the hosting sources above; they change no class that
# ostrel_core compiles (tests/host/JucePluginHosting.cpp says why).
target_compile_definitions(ostrel_plugin_host_check PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1)
target_link_libraries(ostrel_plugin_host_check PRIVATE
    ostrel_core
    juce::juce_recommended_config_flags
    ${CMAKE_DL_LIBS})
target_compile_options(ostrel_plugin_host_check PRIVATE -Wno-dangling-pointer)
# The check runs the built plug-ins, so build them first.
add_dependencies(ostrel_plugin_host_check Ostrel_VST3 Ostrel_LV2)

# The split is sound only while the two compile lines agree on every JUCE type but
# the two format classes: preprocess the module headers with both lines and compare.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME host_check_juce_types
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/host/check_hosting_switches.py
            ${CMAKE_BINARY_DIR}/compile_commands.json)
