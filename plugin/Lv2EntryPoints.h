#pragma once

/** The framework's own LV2 instance inside an instance of the bundle's entry points, as the
    framework's editor needs it from the host's instance access. */
void* lv2FrameworkInstance (void* instance);
