# The factory presets: readable files under resources/presets, built into the
# library (PresetData.h) for the panel's menu and `ostrel render --preset`, and
# written by the built `ostrel presets` where the plug-in hosts look:
#   - LV2: presets.ttl inside Ostrel.lv2, listed in its manifest.ttl;
#   - VST3: OstrelPresets/VST3/*.vstpreset in the build folder, which
#     scripts/install.sh copies to ~/.vst3/presets/Ostrel/Ostrel.
# Include after the ostrel_core, ostrel and plug-in targets are defined.

file(GLOB OSTREL_PRESET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/presets/*.preset)
list(SORT OSTREL_PRESET_FILES)
juce_add_binary_data(ostrel_preset_data NAMESPACE PresetData HEADER_NAME PresetData.h SOURCES ${OSTREL_PRESET_FILES})
set_target_properties(ostrel_preset_data PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# Linked without its include folder (FactoryPresets.cpp declares the few names it
# uses), so the library's compile lines, and with them the compiler cache, stay as
# they were.
target_link_libraries(ostrel_core INTERFACE $<LINK_ONLY:ostrel_preset_data>)
list(LENGTH OSTREL_PRESET_FILES OSTREL_PRESET_COUNT)
set_source_files_properties(${CMAKE_SOURCE_DIR}/source/processor/FactoryPresets.cpp PROPERTIES
    COMPILE_DEFINITIONS OSTREL_PRESET_FILE_COUNT=${OSTREL_PRESET_COUNT})

set(OSTREL_VST3_PRESET_DIR ${CMAKE_BINARY_DIR}/OstrelPresets/VST3)
set(OSTREL_PRESET_COMMANDS
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${OSTREL_VST3_PRESET_DIR}
    COMMAND $<TARGET_FILE:ostrel> presets --vst3 ${OSTREL_VST3_PRESET_DIR})
set(OSTREL_PRESET_DEPENDS ostrel)

if(TARGET Ostrel_LV2)
    # JUCE rewrites manifest.ttl after every link of the LV2 binary (its step is
    # added before this one, and so runs first); the preset entries go back in
    # right after it, with the tool built beforehand. The target below writes
    # them again at every build, for a tool that changed without a new link.
    add_dependencies(Ostrel_LV2 ostrel)
    add_custom_command(TARGET Ostrel_LV2 POST_BUILD
        COMMAND $<TARGET_FILE:ostrel> presets --lv2 $<TARGET_FILE_DIR:Ostrel_LV2>
        COMMENT "Listing the factory presets in the LV2 bundle"
        VERBATIM)
    list(APPEND OSTREL_PRESET_COMMANDS COMMAND $<TARGET_FILE:ostrel> presets --lv2 $<TARGET_FILE_DIR:Ostrel_LV2>)
    list(APPEND OSTREL_PRESET_DEPENDS Ostrel_LV2)
endif()

add_custom_target(ostrel_factory_presets ALL
    ${OSTREL_PRESET_COMMANDS}
    COMMENT "Writing the factory presets: .vstpreset files into OstrelPresets/VST3, the LV2 bundle's list"
    VERBATIM)
add_dependencies(ostrel_factory_presets ${OSTREL_PRESET_DEPENDS})
