#include "Lv2ControlInput.h"

#include <algorithm>

namespace
{
    // Room for the host's events plus the positions written in their place.
    constexpr size_t bufferBytes = 65536;
    constexpr uint32_t positionBytes = 256;

    template <typename Visit>
    void forEachEvent (const LV2_Atom_Sequence& sequence, Visit&& visit)
    {
        for (auto* event = lv2_atom_sequence_begin (&sequence.body);
             ! lv2_atom_sequence_is_end (&sequence.body, sequence.atom.size, event);
             event = lv2_atom_sequence_next (event))
            visit (*event);
    }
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

Lv2ControlInput::Lv2ControlInput (const LV2_URID_Map& mapIn)
    : map (mapIn), urids (mapIn), buffer (bufferBytes / sizeof (uint64_t))
{
    lv2_atom_forge_init (&forge, &map);
}

void Lv2ControlInput::reset() noexcept
{
    time.reset();
}

void Lv2ControlInput::advance (uint32_t numSamples, double sampleRate) noexcept
{
    time.advance (numSamples, sampleRate);
}

bool Lv2ControlInput::isPosition (const LV2_Atom& atom) const noexcept
{
    return (atom.type == urids.object || atom.type == urids.blank)
        && reinterpret_cast<const LV2_Atom_Object&> (atom).body.otype == urids.position;
}

std::optional<double> Lv2ControlInput::number (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return {};

    const auto& u = urids;
    const auto* body = atom + 1;

    if ((atom->type == u.integer || atom->type == u.boolean) && atom->size == sizeof (int32_t))
        return *reinterpret_cast<const int32_t*> (body);
    if (atom->type == u.longInteger && atom->size == sizeof (int64_t))
        return (double) *reinterpret_cast<const int64_t*> (body);
    if (atom->type == u.real && atom->size == sizeof (float))
        return *reinterpret_cast<const float*> (body);
    if (atom->type == u.doubleReal && atom->size == sizeof (double))
        return *reinterpret_cast<const double*> (body);

    return {};
}

Lv2Position Lv2ControlInput::readPosition (const LV2_Atom& atom) const noexcept
{
    const auto& u = urids;
    const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr,
                   *beatUnit = nullptr, *beatsPerBar = nullptr, *beatsPerMinute = nullptr;
    lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&atom),
                         u.frame, &frame, u.speed, &speed, u.bar, &bar, u.barBeat, &barBeat, u.beat, &beat,
                         u.beatUnit, &beatUnit, u.beatsPerBar, &beatsPerBar, u.beatsPerMinute, &beatsPerMinute, 0);

    Lv2Position p;

    if (const auto v = number (frame))          p.frame = (int64_t) *v;
    if (const auto v = number (speed))          p.speed = (float) *v;
    if (const auto v = number (bar))            p.bar = (int64_t) *v;
    if (const auto v = number (beatUnit))       p.beatUnit = (int) *v;
    p.barBeat = number (barBeat);
    p.beat = number (beat);
    p.beatsPerBar = number (beatsPerBar);
    p.beatsPerMinute = number (beatsPerMinute);
    return p;
}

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

    lv2_atom_forge_pop (f, &object);
}

const LV2_Atom_Sequence* Lv2ControlInput::complete (const LV2_Atom_Sequence& host, uint32_t numSamples) noexcept
{
    const bool isSequence = host.atom.type == urids.sequence;
    uint32_t positions = 0;

    if (isSequence)
        forEachEvent (host, [&] (const LV2_Atom_Event& event) { positions += isPosition (event.body) ? 1u : 0u; });

    const auto hostBytes = isSequence ? host.atom.size : 0u;

    if ((size_t) hostBytes + sizeof (LV2_Atom_Sequence) + (positions + 1u) * positionBytes > bufferBytes)
        return &host;

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), bufferBytes);
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    // Events stay in time order: a made-up position goes first, at the block's start.
    if (positions == 0)
        if (const auto moved = time.extrapolated())
            writePosition (0, *moved);

    if (isSequence)
    {
        forEachEvent (host, [&] (const LV2_Atom_Event& event)
        {
            if (isPosition (event.body))
            {
                const auto offset = (uint32_t) std::clamp<int64_t> (event.time.frames, 0, numSamples);
                writePosition (event.time.frames, time.received (readPosition (event.body), offset));
            }
            else
            {
                lv2_atom_forge_frame_time (&forge, event.time.frames);
                lv2_atom_forge_write (&forge, &event.body, (uint32_t) sizeof (LV2_Atom) + event.body.size);
            }
        });
    }

    lv2_atom_forge_pop (&forge, &sequence);
    return reinterpret_cast<const LV2_Atom_Sequence*> (buffer.data());
}
