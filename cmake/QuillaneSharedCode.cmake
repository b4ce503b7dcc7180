# Lets a test, benchmark or fuzzer link the plug-in's shared code library.
# The library compiles the JUCE modules itself, so consumers take its include
# directories and definitions (evaluated transitively over its links) instead of
# linking the module targets again, which would compile JUCE a second time.
function(quillane_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Quillane,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Quillane,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:Quillane,COMPILE_OPTIONS>)
    target_link_libraries(${target} PRIVATE Quillane)
endfunction()
