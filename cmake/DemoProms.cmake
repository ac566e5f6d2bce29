# Ostrel's own demo PROM set: the sources under resources/demo are assembled by
# the built `ostrel asm` into ${CMAKE_BINARY_DIR}/OstrelDemoPROMs, and that folder
# is copied where the start-up search looks for "Ostrel*" folders: beside the
# standalone app, beside the `ostrel` tool, beside the VST3 bundle and inside the
# LV2 bundle. Include after the `ostrel` target is defined.

file(GLOB OSTREL_DEMO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/demo/*.ucode)
list(SORT OSTREL_DEMO_SOURCES)

set(OSTREL_DEMO_PROM_DIR ${CMAKE_BINARY_DIR}/OstrelDemoPROMs)
set(OSTREL_DEMO_PROM_FILES)
foreach(name IC72 IC73 IC74 IC75 IC76 IC3 IC4 IC81)
    list(APPEND OSTREL_DEMO_PROM_FILES ${OSTREL_DEMO_PROM_DIR}/${name}.bin)
endforeach()

# The folder is rebuilt from scratch so no image of an older program survives.
add_custom_command(
    OUTPUT ${OSTREL_DEMO_PROM_FILES}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${OSTREL_DEMO_PROM_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${OSTREL_DEMO_PROM_DIR}
    COMMAND $<TARGET_FILE:ostrel> asm ${OSTREL_DEMO_SOURCES} -o ${OSTREL_DEMO_PROM_DIR}
    DEPENDS ostrel ${OSTREL_DEMO_SOURCES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Assembling the demo PROM set into OstrelDemoPROMs"
    VERBATIM)

# The images alone (no plug-in build needed): `cmake --build . --target ostrel_demo_prom_images`.
add_custom_target(ostrel_demo_prom_images DEPENDS ${OSTREL_DEMO_PROM_FILES})

# Where a copy goes: one folder per product.
set(OSTREL_DEMO_PROM_COPIES $<TARGET_FILE_DIR:ostrel>)
set(OSTREL_DEMO_PROM_COPY_DEPENDS ostrel)
if(TARGET Ostrel_Standalone)
    list(APPEND OSTREL_DEMO_PROM_COPIES $<TARGET_FILE_DIR:Ostrel_Standalone>)
    list(APPEND OSTREL_DEMO_PROM_COPY_DEPENDS Ostrel_Standalone)
endif()
if(TARGET Ostrel_VST3)
    # The bundle Ostrel.vst3 sits in the VST3 folder of the plug-in's artefacts.
    list(APPEND OSTREL_DEMO_PROM_COPIES $<TARGET_FILE_DIR:Ostrel>/VST3)
    list(APPEND OSTREL_DEMO_PROM_COPY_DEPENDS Ostrel_VST3)
endif()
if(TARGET Ostrel_LV2)
    # The LV2 binary lives directly in the Ostrel.lv2 bundle folder.
    list(APPEND OSTREL_DEMO_PROM_COPIES $<TARGET_FILE_DIR:Ostrel_LV2>)
    list(APPEND OSTREL_DEMO_PROM_COPY_DEPENDS Ostrel_LV2)
endif()

set(OSTREL_DEMO_PROM_COPY_COMMANDS)
foreach(destination ${OSTREL_DEMO_PROM_COPIES})
    list(APPEND OSTREL_DEMO_PROM_COPY_COMMANDS
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${OSTREL_DEMO_PROM_DIR} ${destination}/OstrelDemoPROMs)
endforeach()

# Built by default; runs after the products exist, so the copies land in
# folders the plug-in builds have already made.
add_custom_target(ostrel_demo_proms ALL
    ${OSTREL_DEMO_PROM_COPY_COMMANDS}
    COMMENT "Copying OstrelDemoPROMs beside the app, the tool and the plug-ins"
    VERBATIM)
add_dependencies(ostrel_demo_proms ostrel_demo_prom_images ${OSTREL_DEMO_PROM_COPY_DEPENDS})
