# Tests of the window's commands ("Create!", saving, edits and effects, help and folders, the about
# box) on Qt's offscreen platform, with scripted dialogs and settings in a temporary home.
set(here ${CMAKE_CURRENT_LIST_DIR})
add_kestrune_test(app_output_names_tests SOURCES ${here}/OutputNamesTest.cpp LIBS kestrune_app)

add_kestrune_test(app_command_tests
    SOURCES ${here}/AppTestMain.cpp ${here}/CreateTest.cpp ${here}/SaveTest.cpp
            ${here}/EditCommandsTest.cpp ${here}/HelpTest.cpp ${here}/RecoveryTest.cpp
            ${here}/OutputPanelTest.cpp
    LIBS kestrune_app Qt6::Test)
target_compile_definitions(app_command_tests PRIVATE KESTRUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_kestrune_test(app_about_tests SOURCES ${here}/AppTestMain.cpp ${here}/AboutBoxTest.cpp
                  LIBS kestrune_app Qt6::Test)
target_compile_definitions(app_about_tests PRIVATE KESTRUNE_PROJECT_VERSION="${PROJECT_VERSION}")
# The selection's loudness on the selection panel, and Normalize loudness.
add_kestrune_test(app_loudness_tests SOURCES ${here}/AppTestMain.cpp ${here}/LoudnessTest.cpp
                  LIBS kestrune_app Qt6::Test)
