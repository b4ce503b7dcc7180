#include "Lv2AtomBounds.h"

uint64_t Lv2AtomBounds::eventLength (const uint8_t* body, uint64_t at, uint64_t end) noexcept
{
    if (end - at < sizeof (LV2_Atom_Event))
        return 0;

    const auto& event = *reinterpret_cast<const LV2_Atom_Event*> (body + at);
    const auto length = (uint64_t) sizeof (LV2_Atom_Event) + event.body.size;

    // The last event's padding may lie past the end; its bytes are never read.
    return length <= end - at ? padded (length) : 0;
}

bool Lv2AtomBounds::isWholeObject (const LV2_Atom& atom, LV2_URID objectType, LV2_URID blankType) noexcept
{
    if ((atom.type != objectType && atom.type != blankType) || atom.size < sizeof (LV2_Atom_Object_Body))
        return false;

    const auto* body = reinterpret_cast<const uint8_t*> (&atom + 1);
    const uint64_t end = atom.size;

    // Properties are walked as the LV2 headers walk them, but in 64 bits.
    for (uint64_t at = sizeof (LV2_Atom_Object_Body); at < end;)
    {
        if (end - at < sizeof (LV2_Atom_Property_Body))
            return false;

        const auto& property = *reinterpret_cast<const LV2_Atom_Property_Body*> (body + at);
        const auto length = (uint64_t) sizeof (LV2_Atom_Property_Body) + property.value.size;

        if (length > end - at)
            return false;

        at += padded (length);
    }

    return true;
}
