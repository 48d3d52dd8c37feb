# The effect parameter dialog as a library of its own, so that it builds and is tested on its own.
add_library(kestrune_filterform STATIC ${CMAKE_CURRENT_LIST_DIR}/Tfilterform.cpp)
target_include_directories(kestrune_filterform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kestrune_filterform PUBLIC Qt6::Widgets)
