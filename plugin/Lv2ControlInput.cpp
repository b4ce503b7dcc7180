/*
 * Rebuilds the host's control sequence in a buffer of its own, once per block. Time positions are
 * read into an Lv2Position, passed through the Lv2HostTime member and written anew from what it
 * returns; other events are copied as they are. Where the host sent no position, one extrapolated
 * from the tracked time may open the block. Each block calls complete() first and advance() after
 * it, since event offsets count from the block's start. The sequence returned lives in the buffer,
 * so the next complete() overwrites it.
 */
#include "Lv2ControlInput.h"

#include "Lv2AtomBounds.h"
#include "Lv2Number.h"

#include <algorithm>

namespace
{
    // Room for the host's events plus the positions written in their place.
    constexpr size_t bufferBytes = 65536;
    // An upper bound for one written position: 24 bytes for the event's time and the object's
    // header, plus 24 for each of eight properties, makes 216.
    constexpr uint32_t positionBytes = 256;
}

Lv2ControlInput::Urids::Urids (const LV2_URID_Map& m)
{
    const auto map = [&m] (const char* uri) { return m.map (m.handle, uri); };
    object = map (LV2_ATOM__Object);
    blank = map (LV2_ATOM__Blank);
    boolean = map (LV2_ATOM__Bool);
    integer = map (LV2_ATOM__Int);
    longInteger = map (LV2_ATOM__Long);
    real = map (LV2_ATOM__Float);
    doubleReal = map (LV2_ATOM__Double);
    sequence = map (LV2_ATOM__Sequence);
    position = map (LV2_TIME__Position);
    frame = map (LV2_TIME__frame);
    speed = map (LV2_TIME__speed);
    bar = map (LV2_TIME__bar);
    barBeat = map (LV2_TIME__barBeat);
    beat = map (LV2_TIME__beat);
    beatUnit = map (LV2_TIME__beatUnit);
    beatsPerBar = map (LV2_TIME__beatsPerBar);
    beatsPerMinute = map (LV2_TIME__beatsPerMinute);
}

Lv2ControlInput::Lv2ControlInput (const LV2_URID_Map& mapIn, double sampleRate)
    : map (mapIn), urids (mapIn), buffer (bufferBytes / sizeof (uint64_t)), time (sampleRate)
{
    lv2_atom_forge_init (&forge, &map);
}

void Lv2ControlInput::reset() noexcept
{
    time.reset();
}

void Lv2ControlInput::advance (uint32_t numSamples) noexcept
{
    time.advance (numSamples);
}

bool Lv2ControlInput::isPosition (const LV2_Atom& atom) const noexcept
{
    // The size check has to come first: otype lies in the object's body, which a shorter atom does
    // not have.
    return Lv2AtomBounds::isWholeObject (atom, urids.object, urids.blank)
        && reinterpret_cast<const LV2_Atom_Object&> (atom).body.otype == urids.position;
}

std::optional<double> Lv2ControlInput::real (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return {};

    const auto& u = urids;
    const auto* body = atom + 1;

    // Type and size must both match before the body is read, so an atom that claims to be a number
    // but is shorter is never read past its end.
    if ((atom->type == u.integer || atom->type == u.boolean) && atom->size == sizeof (int32_t))
        return *reinterpret_cast<const int32_t*> (body);
    if (atom->type == u.longInteger && atom->size == sizeof (int64_t))
        return (double) *reinterpret_cast<const int64_t*> (body);
    if (atom->type == u.real && atom->size == sizeof (float))
        return Lv2Number::finite (*reinterpret_cast<const float*> (body));
    if (atom->type == u.doubleReal && atom->size == sizeof (double))
        return Lv2Number::finite (*reinterpret_cast<const double*> (body));

    return {};
}

std::optional<int64_t> Lv2ControlInput::integer (const LV2_Atom* atom) const noexcept
{
    // Read directly rather than through real(): a double holds whole numbers exactly only up to
    // 2^53, so a large frame count would be rounded.
    if (atom != nullptr && atom->type == urids.longInteger && atom->size == sizeof (int64_t))
        return *reinterpret_cast<const int64_t*> (atom + 1);

    // Other number types are taken too, so a bar sent as an Int or a Float still counts.
    if (const auto v = real (atom))
        return Lv2Number::toInt64 (*v);

    return {};
}

// Call this only for an atom that isPosition() accepted: the lookup below walks the properties by
// the sizes they claim.
Lv2Position Lv2ControlInput::readPosition (const LV2_Atom& atom) const noexcept
{
    const auto& u = urids;
    const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr,
                   *beatUnit = nullptr, *beatsPerBar = nullptr, *beatsPerMinute = nullptr;
    // The lookup sets the pointers of the keys it finds and leaves the others null, which real()
    // and integer() turn into empty values. The closing 0 ends the argument list.
    lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&atom),
                         u.frame, &frame, u.speed, &speed, u.bar, &bar, u.barBeat, &barBeat, u.beat, &beat,
                         u.beatUnit, &beatUnit, u.beatsPerBar, &beatsPerBar, u.beatsPerMinute, &beatsPerMinute, 0);

    // Each value is refused before it is converted to what it is written as.
    const auto withinFloat = [this] (const LV2_Atom* a) -> std::optional<double>
    {
        if (const auto v = real (a))
            return Lv2Number::withinFloat (*v);

        return {};
    };

    Lv2Position p;
    p.frame = integer (frame);
    p.bar = integer (bar);

    // Speed is no optional, so without a usable value it keeps the one Lv2Position starts with.
    if (const auto v = withinFloat (speed))      p.speed = (float) *v;
    if (const auto v = integer (beatUnit))       p.beatUnit = Lv2Number::toInt (*v);
    if (const auto v = real (beatsPerBar))       p.beatsPerBar = Lv2Number::withinIntAsFloat (*v);

    p.barBeat = withinFloat (barBeat);
    p.beat = real (beat);
    p.beatsPerMinute = withinFloat (beatsPerMinute);
    return p;
}

// Appends one event to the open sequence, leaving out the properties that have no value. It does
// not check for room itself; complete() does so before it rewrites a host position.
void Lv2ControlInput::writePosition (int64_t frames, const Lv2Position& p) noexcept
{
    auto* f = &forge;
    const auto& u = urids;
    LV2_Atom_Forge_Frame object;

    lv2_atom_forge_frame_time (f, frames);
    lv2_atom_forge_object (f, &object, 0, u.position);

    if (p.frame)          { lv2_atom_forge_key (f, u.frame);          lv2_atom_forge_long (f, *p.frame); }
    lv2_atom_forge_key (f, u.speed);
    lv2_atom_forge_float (f, p.speed);
    if (p.bar)            { lv2_atom_forge_key (f, u.bar);            lv2_atom_forge_long (f, *p.bar); }
    if (p.barBeat)        { lv2_atom_forge_key (f, u.barBeat);        lv2_atom_forge_float (f, (float) *p.barBeat); }
    if (p.beat)           { lv2_atom_forge_key (f, u.beat);           lv2_atom_forge_double (f, *p.beat); }
    if (p.beatUnit)       { lv2_atom_forge_key (f, u.beatUnit);       lv2_atom_forge_int (f, *p.beatUnit); }
    if (p.beatsPerBar)    { lv2_atom_forge_key (f, u.beatsPerBar);    lv2_atom_forge_float (f, (float) *p.beatsPerBar); }
    if (p.beatsPerMinute) { lv2_atom_forge_key (f, u.beatsPerMinute); lv2_atom_forge_float (f, (float) *p.beatsPerMinute); }

    // Closes the object while its frame, a local variable, still exists; otherwise the forge would
    // go on counting later events as part of this object.
    lv2_atom_forge_pop (f, &object);
}

const LV2_Atom_Sequence* Lv2ControlInput::complete (const LV2_Atom_Sequence& host, uint32_t numSamples) noexcept
{
    const auto forEachEvent = [&host, this] (auto&& visit) { Lv2AtomBounds::forEachEvent (host, urids.sequence, visit); };

    bool hostSentPosition = false;
    // A pass of its own, because whether a position must be made up has to be known before the
    // first event is written.
    forEachEvent ([&] (const LV2_Atom_Event& event) { hostSentPosition = hostSentPosition || isPosition (event.body); });

    LV2_Atom_Forge_Frame sequence;
    // Setting the buffer also rewinds the forge, so each block starts an empty copy in the same
    // memory without allocating.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), bufferBytes);
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    // Checked before each write, so that no atom in the copy is cut short.
    const auto hasRoom = [this] (uint64_t bytes) { return (uint64_t) forge.offset + bytes <= (uint64_t) forge.size; };

    // Events stay in time order: a made-up position goes first, at the block's start.
    if (! hostSentPosition)
        if (const auto moved = time.extrapolated())
            writePosition (0, *moved);

    forEachEvent ([&] (const LV2_Atom_Event& event)
    {
        if (isPosition (event.body))
        {
            // Returning leaves only this visit, so smaller events after it may still fit. A
            // position dropped here does not reach the tracked time either.
            if (! hasRoom (positionBytes))
                return;

            // Only the offset used for tracking is held inside the block: in a block of 512
            // samples, frame 700 counts as 512 and -3 as 0. The event itself keeps the host's
            // time.
            const auto offset = (uint32_t) std::clamp<int64_t> (event.time.frames, 0, numSamples);
            writePosition (event.time.frames, time.received (readPosition (event.body), offset));
        }
        else if ((event.body.type != urids.object && event.body.type != urids.blank)
                 || Lv2AtomBounds::isWholeObject (event.body, urids.object, urids.blank))
        {
            // Counts the padding the forge adds after the body: an event with a 3-byte body takes
            // 16 + 3 = 19 bytes, padded to 24.
            if (! hasRoom (Lv2AtomBounds::padded (sizeof (LV2_Atom_Event) + event.body.size)))
                return;

            lv2_atom_forge_frame_time (&forge, event.time.frames);
            // The atom's header and body are contiguous, so one write copies both, and the forge
            // then pads to the next 8 bytes.
            lv2_atom_forge_write (&forge, &event.body, (uint32_t) sizeof (LV2_Atom) + event.body.size);
        }
    });

    lv2_atom_forge_pop (&forge, &sequence);
    return reinterpret_cast<const LV2_Atom_Sequence*> (buffer.data());
}
