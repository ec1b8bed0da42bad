# Every JUCE module the product uses, compiled once into one static library that
# the subsystem libraries, the tests and the plug-in link. Consumers get the same
# include paths and module definitions, so every translation unit sees one JUCE.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SORVANE_FREETYPE REQUIRED IMPORTED_TARGET freetype2 fontconfig)

function(sorvane_add_juce_library name)
  add_library(${name} STATIC)
  target_link_libraries(${name}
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

  target_compile_definitions(${name}
    PUBLIC
      JUCE_WEB_BROWSER=0
      JUCE_USE_CURL=1
      JUCE_USE_FLAC=0
      JUCE_USE_OGGVORBIS=0
      JUCE_STRICT_REFCOUNTEDPOINTER=1
      JUCE_DISPLAY_SPLASH_SCREEN=0
      JUCE_REPORT_APP_USAGE=0
      ${ARGN}
    INTERFACE
      $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)

  target_include_directories(${name}
    INTERFACE
      $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)

  # JUCE's own sources: their deprecation warnings are not ours to fix.
  target_compile_options(${name} PRIVATE -w)

  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
endfunction()

# Nothing of the product runs a modal loop.
sorvane_add_juce_library(juce_shared JUCE_MODAL_LOOPS_PERMITTED=0)
