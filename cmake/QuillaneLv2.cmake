# Settings of the LV2 bundle that juce_add_plugin has no argument for.

# Debian's tree defines a default URI before the one juce_add_plugin writes is
# read, so the LV2 wrapper gets it on its command line.
target_compile_definitions(Quillane_LV2 PRIVATE JucePlugin_LV2URI="${QUILLANE_LV2_URI}")

# The bundle's LV2 entry points complete the host's time positions and hand
# everything else to the framework's, which are built under other names.
# Their tests and fuzzer compile the same list.
set(QUILLANE_LV2_ENTRY_POINT_SOURCES
    "${CMAKE_CURRENT_SOURCE_DIR}/plugin/Lv2EntryPoints.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/plugin/Lv2ControlInput.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/plugin/Lv2AtomBounds.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/plugin/Lv2Number.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/plugin/Lv2HostTime.cpp")
target_sources(Quillane_LV2 PRIVATE ${QUILLANE_LV2_ENTRY_POINT_SOURCES})
get_target_property(_quillane_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(QUILLANE_LV2_CLIENT_SOURCE "${_quillane_modules}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set(QUILLANE_LV2_CLIENT_RENAMES
    lv2_descriptor=quillaneFrameworkLv2Descriptor
    lv2ui_descriptor=quillaneFrameworkLv2UiDescriptor)
set_source_files_properties("${QUILLANE_LV2_CLIENT_SOURCE}" PROPERTIES
    COMPILE_DEFINITIONS "${QUILLANE_LV2_CLIENT_RENAMES}")

# For each time field a host leaves out, the framework's client works out the body
# address of a null atom (null + 8) that it never reads. Where the client is compiled
# into a test or fuzzer, UndefinedBehaviorSanitizer lets that one check pass.
set(QUILLANE_LV2_CLIENT_CHECK_OPTIONS -fno-sanitize=pointer-overflow)
