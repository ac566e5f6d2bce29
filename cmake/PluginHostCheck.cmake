# ostrel_plugin_host_check: a console host on JUCE's own VST3 and LV2 hosting that
# loads the built plug-ins and checks them as a host sees them (tests/e2e/vst3_host.sh
# runs it). It compiles its own copy of the JUCE modules: the hosting switches
# change juce_audio_processors, so it cannot link ostrel_core.
juce_add_console_app(ostrel_plugin_host_check PRODUCT_NAME "ostrel_plugin_host_check")
target_sources(ostrel_plugin_host_check PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/host/PluginHostCheck.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/PluginStateFuzz.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/RawPluginEntries.cpp)
target_compile_definitions(ostrel_plugin_host_check PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0)
target_link_libraries(ostrel_plugin_host_check PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    ${CMAKE_DL_LIBS})
target_compile_options(ostrel_plugin_host_check PRIVATE -Wno-dangling-pointer)
# The check runs the built plug-ins, so build them first.
add_dependencies(ostrel_plugin_host_check Ostrel_VST3 Ostrel_LV2)
