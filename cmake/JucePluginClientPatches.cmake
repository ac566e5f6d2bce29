# Our own copy of JUCE's plug-in client module (juce_audio_plugin_client), with the
# patches in cmake/juce-patches/ applied, compiled into the VST3 and LV2 plug-ins in
# place of the system's module. The system's files are never touched: the module is
# copied into the build folder at configure time, its text files' CRLF line ends are
# made LF, and each patch is applied with `patch -p1`. docs/juce-patches.md says what
# each patch mends and why no supported JUCE hook reaches it.
# Include after find_package(JUCE) and before juce_add_plugin.

find_program(OSTREL_PATCH_TOOL patch REQUIRED)

get_target_property(OSTREL_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(OSTREL_JUCE_CLIENT_SOURCE "${OSTREL_JUCE_MODULES}/juce_audio_plugin_client")
set(OSTREL_PATCHED_MODULES "${CMAKE_BINARY_DIR}/juce-patched")
set(OSTREL_PATCHED_CLIENT "${OSTREL_PATCHED_MODULES}/juce_audio_plugin_client")

file(GLOB OSTREL_JUCE_PATCHES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/juce-patches/*.patch")
list(SORT OSTREL_JUCE_PATCHES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSTREL_JUCE_PATCHES})

# The copy is remade only when the patches or the module's path change, so an
# unchanged configure does not recompile the wrappers.
set(OSTREL_PATCH_FINGERPRINT "${OSTREL_JUCE_CLIENT_SOURCE}")
foreach(patch_file ${OSTREL_JUCE_PATCHES})
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND OSTREL_PATCH_FINGERPRINT ";${patch_file}=${patch_hash}")
endforeach()

set(OSTREL_PATCH_STAMP "${OSTREL_PATCHED_MODULES}/patches.stamp")
set(OSTREL_OLD_FINGERPRINT "")
if(EXISTS "${OSTREL_PATCH_STAMP}")
    file(READ "${OSTREL_PATCH_STAMP}" OSTREL_OLD_FINGERPRINT)
endif()

if(NOT OSTREL_OLD_FINGERPRINT STREQUAL OSTREL_PATCH_FINGERPRINT OR NOT EXISTS "${OSTREL_PATCHED_CLIENT}")
    message(STATUS "Copying and patching juce_audio_plugin_client into ${OSTREL_PATCHED_MODULES}")
    file(REMOVE_RECURSE "${OSTREL_PATCHED_MODULES}")
    file(MAKE_DIRECTORY "${OSTREL_PATCHED_MODULES}")
    file(COPY "${OSTREL_JUCE_CLIENT_SOURCE}" DESTINATION "${OSTREL_PATCHED_MODULES}")

    foreach(patch_file ${OSTREL_JUCE_PATCHES})
        # The patches are written against LF line ends; JUCE ships CRLF.
        file(STRINGS "${patch_file}" patched_lines REGEX "^\\+\\+\\+ b/")
        foreach(line ${patched_lines})
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1" relative "${line}")
            file(READ "${OSTREL_PATCHED_CLIENT}/${relative}" text)
            string(REPLACE "\r\n" "\n" text "${text}")
            file(WRITE "${OSTREL_PATCHED_CLIENT}/${relative}" "${text}")
        endforeach()

        execute_process(
            COMMAND "${OSTREL_PATCH_TOOL}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch_file}"
            WORKING_DIRECTORY "${OSTREL_PATCHED_CLIENT}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            file(REMOVE_RECURSE "${OSTREL_PATCHED_MODULES}")
            message(FATAL_ERROR "${patch_file} does not apply to ${OSTREL_JUCE_CLIENT_SOURCE}:\n${patch_output}")
        endif()
    endforeach()

    file(WRITE "${OSTREL_PATCH_STAMP}" "${OSTREL_PATCH_FINGERPRINT}")
endif()

# The VST3 and LV2 wrapper targets compile the copy's sources; the Standalone keeps
# the system's module.
foreach(kind VST3 LV2)
    get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${OSTREL_JUCE_CLIENT_SOURCE}/" "${OSTREL_PATCHED_CLIENT}/")
    set_property(TARGET juce_audio_plugin_client_${kind} PROPERTY INTERFACE_SOURCES ${sources})
endforeach()

# Call after juce_add_plugin: the copy's folder comes first on the include path, so
# <juce_audio_plugin_client/...> names the same files as the wrappers' relative includes.
function(ostrel_use_patched_plugin_client target)
    foreach(kind VST3 LV2)
        if(TARGET ${target}_${kind})
            target_include_directories(${target}_${kind} BEFORE PRIVATE "${OSTREL_PATCHED_MODULES}")
        endif()
    endforeach()
endfunction()
