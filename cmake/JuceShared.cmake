# Every JUCE module the product uses, compiled once into one static library that
# the subsystem libraries, the tests and the plug-in link. Consumers get the same
# include paths and module definitions, so every translation unit sees one JUCE.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SORVANE_FREETYPE REQUIRED IMPORTED_TARGET freetype2 fontconfig)

add_library(juce_shared STATIC)
target_link_libraries(juce_shared
  PRIVATE
    juce::juce_core
    juce::juce_data_structures
    juce::juce_events
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_processors
  PUBLIC
    juce::juce_recommended_config_flags
    CURL::libcurl
    PkgConfig::SORVANE_FREETYPE
    # Debian's JUCE decodes images with the system libpng and libjpeg.
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    ${CMAKE_DL_LIBS}
    pthread)

target_compile_definitions(juce_shared
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
  INTERFACE
    $<TARGET_PROPERTY:juce_shared,COMPILE_DEFINITIONS>)

target_include_directories(juce_shared
  INTERFACE
    $<TARGET_PROPERTY:juce_shared,INCLUDE_DIRECTORIES>)

set_target_properties(juce_shared PROPERTIES
  POSITION_INDEPENDENT_CODE TRUE
  VISIBILITY_INLINES_HIDDEN TRUE
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)
