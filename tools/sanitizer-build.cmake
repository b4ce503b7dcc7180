# Included by tools/reliability.sh into the sanitizer builds (CMAKE_PROJECT_Quillane_INCLUDE).
# JUCE's module units are huge: instrumented at -O1 the largest takes minutes to
# compile. At -O0 they compile three times faster and stay fully instrumented;
# the plug-in's own code, the tests and the fuzzers keep -O1.
if(DEFINED QUILLANE_JUCE_DIR)
    set(_juce_modules "${QUILLANE_JUCE_DIR}/modules")
elseif(DEFINED ENV{QUILLANE_CACHE})
    set(_juce_modules "$ENV{QUILLANE_CACHE}/juce-8.0.6/modules")
else()
    set(_juce_modules "$ENV{HOME}/.cache/quillane/juce-8.0.6/modules")
endif()
file(GLOB _juce_units "${_juce_modules}/*/*.cpp" "${_juce_modules}/*/*.c")
set_source_files_properties(${_juce_units} PROPERTIES COMPILE_OPTIONS "-O0")
