// The copy of a host's control sequence that the framework reads: built here byte by
// byte, so that an event or an object can claim any size, in a buffer no larger than
// what the host wrote (AddressSanitizer sees every byte read past it).

#include "Lv2UridMap.h"
#include "plugin/Lv2ControlInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
    constexpr uint32_t blockSize = 512;

    // Rounds up to the next multiple of 8, where the next atom starts: 20 becomes 24 and 24 stays.
    // The sum is 64 bits wide, so a claimed size close to 2^32 does not wrap to a small one.
    uint64_t padded (uint64_t bytes) { return (bytes + 7u) & ~uint64_t { 7 }; }

    /** The bytes of an object body: its header, then properties as a host writes them. */
    class ObjectBytes
    {
    public:
        explicit ObjectBytes (LV2_URID otype) { append (LV2_Atom_Object_Body { 0, otype }); }

        // Writes a 16-byte property header, the value, then zeros up to the next multiple of 8.
        // The header states the size without that padding: a float claims 4 bytes but takes 16 +
        // 4, padded to 24.
        ObjectBytes& property (LV2_URID key, LV2_URID type, const void* value, uint32_t size)
        {
            append (LV2_Atom_Property_Body { key, 0, { size, type } });
            bytes.insert (bytes.end(), static_cast<const uint8_t*> (value), static_cast<const uint8_t*> (value) + size);
            bytes.resize (padded (bytes.size()));
            return *this;
        }

        // Takes the size from the C++ type of the value, so the caller must pass the type that the
        // URID names: a plain 1.0 with the Float URID would write 8 bytes.
        template <typename Value>
        ObjectBytes& property (LV2_URID key, LV2_URID type, Value value) { return property (key, type, &value, sizeof (value)); }

        std::vector<uint8_t> bytes;

    private:
        template <typename Header>
        void append (const Header& header)
        {
            const auto* p = reinterpret_cast<const uint8_t*> (&header);
            bytes.insert (bytes.end(), p, p + sizeof (header));
        }
    };

    /** A host's control port buffer: a sequence written event by event, each claiming
        whatever size it likes; the sequence's own size covers what was written. */
    class HostSequence
    {
    public:
        explicit HostSequence (Lv2UridMap& m) : map (m)
        {
            // Two words are the 16 bytes of an empty sequence, an 8-byte atom header and an 8-byte
            // sequence body. The atom's size counts only what follows its own header, so it starts
            // at 8.
            words.resize (2);
            header().atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        }

        // Appends an event at the current end of the sequence. The claimed size goes into the
        // header as given, while the space taken and the growth of the sequence follow the real
        // body, which lets a case lie about one event and keep the rest consistent. An honest
        // 8-byte chunk adds 16 + 8 = 24 bytes, or three words.
        HostSequence& event (int64_t frames, LV2_URID type, uint32_t claimed, const std::vector<uint8_t>& body)
        {
            const auto at = sizeof (LV2_Atom) + header().atom.size;
            const LV2_Atom_Event head { { frames }, { claimed, type } };
            words.resize (words.size() + padded (sizeof (head) + body.size()) / 8);
            // The pointer is taken after the resize, which may have moved the buffer.
            auto* bytes = reinterpret_cast<uint8_t*> (words.data()) + at;
            std::memcpy (bytes, &head, sizeof (head));
            std::memcpy (bytes + sizeof (head), body.data(), body.size());
            header().atom.size += (uint32_t) padded (sizeof (head) + body.size());
            return *this;
        }

        HostSequence& object (int64_t frames, const ObjectBytes& o)
        {
            return event (frames, map (LV2_ATOM__Object), (uint32_t) o.bytes.size(), o.bytes);
        }

        HostSequence& chunk (int64_t frames, uint32_t bytes = 8) { return event (frames, map (LV2_ATOM__Chunk), bytes, std::vector<uint8_t> (bytes, 0x5a)); }

        // The reference holds until the words are next resized. Storing 64-bit words gives the
        // atoms the 8-byte alignment that they need.
        LV2_Atom_Sequence& header() { return *reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }

        /** Frees whatever the buffer holds past the sequence's own size. */
        void endBufferAtSequence()
        {
            words.resize (padded (sizeof (LV2_Atom) + header().atom.size) / 8);
            // Shrinking a vector's size leaves its old allocation in place, where a read past the
            // end would go unnoticed. This asks for an allocation that ends with the sequence.
            words.shrink_to_fit();
        }

        Lv2UridMap& map;
        std::vector<uint64_t> words;
    };

    /** One event of the copy, read as the framework reads it. */
    struct Seen
    {
        int64_t frames;
        LV2_URID type;
        uint32_t size;
        // Empty for an event that is not a time position. A position without known fields is still
        // present, with its fields empty.
        std::optional<Lv2Position> position;
    };

    class Lv2ControlInputTest : public testing::Test
    {
    protected:
        LV2_URID urid (const char* uri) { return map (uri); }

        // Builds 56 bytes: an 8-byte object header and two properties of 24. Cases below rely on
        // this layout, with the speed first and the tempo as the last value.
        ObjectBytes position (float bpm)
        {
            ObjectBytes o (urid (LV2_TIME__Position));
            o.property (urid (LV2_TIME__speed), urid (LV2_ATOM__Float), 1.0f);
            o.property (urid (LV2_TIME__beatsPerMinute), urid (LV2_ATOM__Float), bpm);
            return o;
        }

        /** The copy's events; each must lie inside the copy, which must not be the host's. */
        std::vector<Seen> events (const LV2_Atom_Sequence* copy, const HostSequence& host)
        {
            // A copy that pointed back into the host's buffer would pass the other checks while
            // still exposing the framework to the host's bytes.
            EXPECT_NE (static_cast<const void*> (copy), static_cast<const void*> (host.words.data())) << "the host's own sequence";
            EXPECT_EQ (copy->atom.type, urid (LV2_ATOM__Sequence));

            std::vector<Seen> seen;
            const auto* body = reinterpret_cast<const uint8_t*> (&copy->body);
            const uint64_t end = copy->atom.size;

            // Offsets count from the sequence body, whose own 8 bytes come before the first event
            // and are included in the atom's size.
            for (uint64_t at = sizeof (LV2_Atom_Sequence_Body); at < end;)
            {
                const auto& e = *reinterpret_cast<const LV2_Atom_Event*> (body + at);
                // Widened before the sum, so a claimed size near 2^32 gives a large length and not
                // a small wrapped one.
                const auto length = sizeof (LV2_Atom_Event) + (uint64_t) e.body.size;

                // Comparing with what is left avoids a sum that could overflow, and cannot go
                // below zero because the loop holds at below end. After a failure the walk stops,
                // as the place of the next event is unknown.
                if (length > end - at)
                {
                    ADD_FAILURE() << "an event of " << e.body.size << " bytes runs past the copy";
                    break;
                }

                seen.push_back ({ e.time.frames, e.body.type, e.body.size, readPosition (e.body) });
                at += padded (length);
            }

            return seen;
        }

        /** A position as the copy writes it, each field of the one type it is written as. */
        std::optional<Lv2Position> readPosition (const LV2_Atom& atom)
        {
            if (atom.type != urid (LV2_ATOM__Object) || reinterpret_cast<const LV2_Atom_Object&> (atom).body.otype != urid (LV2_TIME__Position))
                return {};

            Lv2Position p;
            const auto& object = reinterpret_cast<const LV2_Atom_Object&> (atom);

            // The LV2 walk takes the property sizes as they stand, so it can only be used on the
            // copy, whose sizes the input has already checked, and not on the host's sequence.
            for (auto* prop = lv2_atom_object_begin (&object.body); ! lv2_atom_object_is_end (&object.body, object.atom.size, prop);
                 prop = lv2_atom_object_next (prop))
            {
                // A property's value follows directly after its atom header, so one step past the
                // header is the first byte of the value.
                const auto* value = &prop->value + 1;
                const auto key = prop->key;
                // Key and type must both match. A known key written as another type therefore ends
                // in the failure below instead of being read with the wrong width.
                const auto is = [&] (const char* uri, const char* type) { return key == urid (uri) && prop->value.type == urid (type); };

                if (is (LV2_TIME__frame, LV2_ATOM__Long))               p.frame = *reinterpret_cast<const int64_t*> (value);
                else if (is (LV2_TIME__speed, LV2_ATOM__Float))         p.speed = *reinterpret_cast<const float*> (value);
                else if (is (LV2_TIME__bar, LV2_ATOM__Long))            p.bar = *reinterpret_cast<const int64_t*> (value);
                else if (is (LV2_TIME__barBeat, LV2_ATOM__Float))       p.barBeat = *reinterpret_cast<const float*> (value);
                else if (is (LV2_TIME__beat, LV2_ATOM__Double))         p.beat = *reinterpret_cast<const double*> (value);
                else if (is (LV2_TIME__beatUnit, LV2_ATOM__Int))        p.beatUnit = *reinterpret_cast<const int32_t*> (value);
                else if (is (LV2_TIME__beatsPerBar, LV2_ATOM__Float))   p.beatsPerBar = *reinterpret_cast<const float*> (value);
                else if (is (LV2_TIME__beatsPerMinute, LV2_ATOM__Float)) p.beatsPerMinute = *reinterpret_cast<const float*> (value);
                else ADD_FAILURE() << "unexpected property " << key << " of type " << prop->value.type;
            }

            return p;
        }

        // Must stay declared before the input, which is built from the map's feature; members are
        // constructed in the order of their declaration.
        Lv2UridMap map;
        Lv2ControlInput input { map.feature, 48000.0 };
    };
}

TEST_F (Lv2ControlInputTest, EventsThatDoNotFitWhereTheyLieAreDropped)
{
    // Each host sequence starts with a good position (120 bpm), then the case's event;
    // where that event still shows where it ends, a chunk follows that must be kept.
    // Otherwise the host's buffer ends where its sequence ends.
    struct Case
    {
        const char* what;
        std::function<void (HostSequence&)> write;
        // True only where the bad event's header and claimed size still lead to the next event.
        // Elsewhere a following chunk could not be found, so one event is expected instead of two.
        bool chunkAfter;
    };

    // In the first case 0xffffffe8 is 2^32 - 24, so a 16-byte event header and 8 more bytes bring
    // a 32-bit sum to 0. In the third, a chunk's 24 bytes less 16 leave only half of its header
    // inside the sequence.
    const Case cases[] {
        { "an event claiming nearly 4 GB, which wraps the forge's 32-bit check",
          [] (HostSequence& s) { s.event (0, s.map (LV2_ATOM__Chunk), 0xffffffe8u, std::vector<uint8_t> (8)); }, false },
        { "an event claiming 1000 bytes at the end of the host's buffer",
          [] (HostSequence& s) { s.event (0, s.map (LV2_ATOM__Chunk), 1000, std::vector<uint8_t> (16)); }, false },
        { "a sequence that ends inside an event's header",
          [] (HostSequence& s) { s.chunk (0); s.header().atom.size -= 16; }, false },
        { "an object shorter than an object's body, the position type in its padding",
          [this] (HostSequence& s)
          {
              std::vector<uint8_t> body (8);
              const auto type = urid (LV2_TIME__Position);
              std::memcpy (body.data() + 4, &type, sizeof (type));
              // Claims 4 bytes of the 8 written, so the type at offset 4 is only padding. 16 + 4
              // still pads to the 24 bytes really used, and the chunk after it is found.
              s.event (0, s.map (LV2_ATOM__Object), 4, body);
          }, true },
        { "a position whose last value lies past the object's end, at the end of the buffer",
          [this] (HostSequence& s)
          {
              auto o = position (300.0f);
              // Removes the tempo's 4 bytes and their padding. The object now ends at byte 48,
              // right after a property header that still claims a 4-byte value.
              o.bytes.resize (o.bytes.size() - 8);
              s.object (0, o);
          }, false },
        { "a position with a value claiming 2^32 - 16 bytes, which the LV2 walk never leaves",
          [this] (HostSequence& s)
          {
              auto o = position (300.0f);
              const uint32_t huge = 0xfffffff0u;
              // Offset 16 is the size field of the first property, after the 8-byte object header,
              // the key and the context. In 32 bits 16 + 0xfffffff0 is 0, so a walk would step by
              // nothing and stay on this property. The event's own size remains honest.
              std::memcpy (o.bytes.data() + sizeof (LV2_Atom_Object_Body) + 8, &huge, sizeof (huge));
              s.object (0, o);
          }, true },
    };

    for (const auto& c : cases)
    {
        HostSequence host (map);
        host.object (0, position (120.0f));
        c.write (host);

        if (c.chunkAfter)
            host.chunk (100);

        host.endBufferAtSequence();
        // The cases share one input, so it is reset to keep the last case's position from
        // affecting this one.
        input.reset();
        const auto seen = events (input.complete (host.header(), blockSize), host);

        EXPECT_EQ (seen.size(), c.chunkAfter ? 2u : 1u) << c.what;

        // Skips the indexing below when events are missing, and lets the remaining cases run,
        // which an ASSERT would not.
        if (seen.size() != (c.chunkAfter ? 2u : 1u))
            continue;

        // The bad positions carry 300 bpm, so a tempo of 120 shows that the good one was kept and
        // not replaced.
        EXPECT_TRUE (seen[0].position.has_value() && seen[0].position->beatsPerMinute == 120.0) << c.what;

        if (c.chunkAfter)
        {
            EXPECT_EQ (seen[1].type, urid (LV2_ATOM__Chunk)) << c.what;
            EXPECT_EQ (seen[1].frames, 100) << c.what;
            EXPECT_EQ (seen[1].size, 8u) << c.what;
        }
    }
}

TEST_F (Lv2ControlInputTest, ASequenceLongerThanTheCopyIsCutNotHandedOver)
{
    HostSequence host (map);
    host.object (0, position (96.0f));

    // The position and each chunk take 72 bytes, so 1110 chunks bring the size from 80 to 80000.
    // The frames start again at 0 after 511, which keeps them inside the block.
    for (int64_t frame = 0; host.header().atom.size < 80000; ++frame)
        host.chunk (frame % blockSize, 56);

    const auto seen = events (input.complete (host.header(), blockSize), host);

    // Stops the test before the indexing below if the copy came back empty or nearly so.
    ASSERT_GT (seen.size(), 100u);
    ASSERT_TRUE (seen[0].position.has_value());
    EXPECT_EQ (seen[0].position->beatsPerMinute, 96.0);

    // What fits is the host's events in their order; the rest is gone.
    for (size_t i = 1; i < seen.size(); ++i)
    {
        EXPECT_EQ (seen[i].type, urid (LV2_ATOM__Chunk)) << "event " << i;
        EXPECT_EQ (seen[i].size, 56u) << "event " << i;
        // Event 0 is the position, so event i is chunk i - 1. Event 513 is chunk 512 and has frame
        // 0 again.
        EXPECT_EQ (seen[i].frames, (int64_t) (i - 1) % blockSize) << "event " << i;
    }
}

TEST_F (Lv2ControlInputTest, TimeValuesThatDoNotFitWhatTheyBecomeAreRefused)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto int64Max = std::numeric_limits<int64_t>::max();

    struct Case
    {
        const char* key;
        const char* type;
        double value;                      // written as the type says
        std::optional<double> expected;    // as the copy holds it; empty: left out
    };

    // Out of range means out of range of the target: 9.3e18 is just above the int64 maximum of
    // about 9.22e18, and 3e9 is above the int32 maximum. 1099511627776 is 2^40, whose low 32 bits
    // are zero, so a plain narrowing would turn it into a beat unit of 0. Fractions of a frame are
    // cut off, 4800.75 becoming 4800.
    const Case cases[] {
        { LV2_TIME__frame,          LV2_ATOM__Double, 1e30,       {} },
        { LV2_TIME__frame,          LV2_ATOM__Double, -1e19,      {} },
        { LV2_TIME__frame,          LV2_ATOM__Double, nan,        {} },
        { LV2_TIME__frame,          LV2_ATOM__Double, 4800.75,    4800.0 },
        { LV2_TIME__bar,            LV2_ATOM__Float,  inf,        {} },
        { LV2_TIME__bar,            LV2_ATOM__Double, 9.3e18,     {} },
        { LV2_TIME__bar,            LV2_ATOM__Double, 3.0,        3.0 },
        { LV2_TIME__beatUnit,       LV2_ATOM__Double, 1e20,       {} },
        { LV2_TIME__beatUnit,       LV2_ATOM__Long,   1099511627776.0, {} },
        { LV2_TIME__beatUnit,       LV2_ATOM__Float,  nan,        {} },
        { LV2_TIME__beatUnit,       LV2_ATOM__Int,    8.0,        8.0 },
        { LV2_TIME__beatsPerBar,    LV2_ATOM__Float,  inf,        {} },
        { LV2_TIME__beatsPerBar,    LV2_ATOM__Double, 3e9,        {} },   // the framework casts it to an int
        { LV2_TIME__beatsPerBar,    LV2_ATOM__Double, 7.0,        7.0 },
        { LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 1e300,      {} },   // no float holds it
        { LV2_TIME__beatsPerMinute, LV2_ATOM__Double, nan,        {} },
        { LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 97.5,       97.5 },
        { LV2_TIME__barBeat,        LV2_ATOM__Double, -inf,       {} },
        { LV2_TIME__barBeat,        LV2_ATOM__Double, 2.5,        2.5 },
        { LV2_TIME__beat,           LV2_ATOM__Double, nan,        {} },
        { LV2_TIME__beat,           LV2_ATOM__Double, 42.25,      42.25 },
    };

    // Gives the field for a key as a double, or empty if the copy left it out. Keys not listed
    // fall through to the beat, so a new key in the table needs its own line here.
    const auto field = [] (const Lv2Position& p, const std::string& key) -> std::optional<double>
    {
        const auto make = [] (const auto& v) -> std::optional<double> { if (v) return (double) *v; return {}; };
        if (key == LV2_TIME__frame)          return make (p.frame);
        if (key == LV2_TIME__bar)            return make (p.bar);
        if (key == LV2_TIME__beatUnit)       return make (p.beatUnit);
        if (key == LV2_TIME__beatsPerBar)    return make (p.beatsPerBar);
        if (key == LV2_TIME__beatsPerMinute) return make (p.beatsPerMinute);
        if (key == LV2_TIME__barBeat)        return make (p.barBeat);
        return make (p.beat);
    };

    for (const auto& c : cases)
    {
        ObjectBytes o (urid (LV2_TIME__Position));
        // A std::string makes the comparisons below compare characters and not the addresses of
        // two literals.
        const auto type = std::string (c.type);
        const auto key = urid (c.key), atomType = urid (c.type);

        // Writes the value in the width its type names. Rows of type Long or Int must hold a
        // finite number that fits, since casting another double to an integer is undefined.
        if (type == LV2_ATOM__Double)     o.property (key, atomType, c.value);
        else if (type == LV2_ATOM__Float) o.property (key, atomType, (float) c.value);
        else if (type == LV2_ATOM__Long)  o.property (key, atomType, (int64_t) c.value);
        else                              o.property (key, atomType, (int32_t) c.value);

        HostSequence host (map);
        host.object (0, o);
        input.reset();
        const auto seen = events (input.complete (host.header(), blockSize), host);
        const auto what = std::string (c.key) + " " + c.type + " " + std::to_string (c.value);

        // A refused value drops only its field: the position event itself must still arrive.
        EXPECT_EQ (seen.size(), 1u) << what;

        if (seen.size() == 1 && seen[0].position)
            EXPECT_EQ (field (*seen[0].position, c.key), c.expected) << what;
        else
            ADD_FAILURE() << what << ": no position in the copy";
    }

    // The one position the copy holds for a host position of this one property.
    const auto copied = [this] (const char* key, const char* type, auto value) -> Lv2Position
    {
        HostSequence host (map);
        host.object (0, ObjectBytes (urid (LV2_TIME__Position)).property (urid (key), urid (type), value));
        input.reset();
        const auto seen = events (input.complete (host.header(), blockSize), host);
        EXPECT_TRUE (seen.size() == 1 && seen[0].position.has_value()) << key;
        // Falls back to an empty position after a failure, so the caller's comparison fails
        // instead of reading an event that is not there.
        return seen.empty() || ! seen[0].position ? Lv2Position {} : *seen[0].position;
    };

    // A whole int64 frame is taken exactly, not through a double that rounds it out of range.
    EXPECT_EQ (copied (LV2_TIME__frame, LV2_ATOM__Long, int64Max).frame, int64Max);

    // A speed that is no number is no transport rolling.
    EXPECT_EQ (copied (LV2_TIME__speed, LV2_ATOM__Double, nan).speed, 0.0f);
}
