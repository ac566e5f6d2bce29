# Corrects the LV2 bundle's Turtle after JUCE's generator has written it (both run
# after every link of Ostrel_LV2, JUCE's step first): choice scale points moved into
# the parameters' declared ranges, and the plug-in filed as a delay.
# cmake/fix_lv2_turtle.py says what JUCE 7.0.5 gets wrong. Include after juce_add_plugin.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(TARGET Ostrel_LV2 POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/fix_lv2_turtle.py
            $<TARGET_FILE_DIR:Ostrel_LV2> urn:ostrel:Ostrel --class lv2:DelayPlugin
    COMMENT "Correcting the LV2 Turtle: choice scale points, plug-in class"
    VERBATIM)
