// The host hands setStateInformation whatever bytes it kept, or bytes that got
// damaged on the way: any of them must leave a consistent note list.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    QuillaneProcessor p;
    p.addNote ("before", false, 1.5);
    p.addNote ("Am7", true, -2.0);

    Fuzz::restoreAndCheck (p, data, size);
    return 0;
}
