// Loads the built LV2 bundle through the framework's LV2 hosting, beside the built VST3
// bundle through its VST3 hosting, and checks that a host sees the same plug-in in both:
// identity, buses, audio passed through bit for bit at two block sizes, and the saved
// notes coming back through LV2 in the same bytes as through VST3. (The editor is opened
// in jalv's GTK host, by jalv_gui_check.sh.)

#include "plugin/Note.h"
#include "tools/host-check/HostChecks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    // The state key further down is built from this URI. Both are globals initialised in order of
    // definition, so this one has to stay above it.
    const juce::String lv2Uri = "urn:veldmoor:quillane";

    using HostChecks::Findings;

    /** Both bundles under test; every check makes fresh instances. */
    struct Hosts
    {
        juce::LV2PluginFormat lv2;
        juce::VST3PluginFormat vst3;
        juce::PluginDescription lv2Description, vst3Description;

        // The block size is a parameter because checkAudio needs instances of two sizes. A failure
        // is recorded here with the format's name, so callers only have to return on null.
        std::unique_ptr<juce::AudioPluginInstance> create (bool isLv2, int blockSize, Findings& f)
        {
            juce::String error;
            // The cast gives both branches the common base type; without it the conditional would
            // have two unrelated types and not compile.
            auto& format = isLv2 ? static_cast<juce::AudioPluginFormat&> (lv2) : vst3;
            auto instance = format.createInstanceFromDescription (isLv2 ? lv2Description : vst3Description,
                                                                  sampleRate, blockSize, error);
            f.expect (instance != nullptr, juce::String (isLv2 ? "LV2" : "VST3") + ": cannot instantiate: " + error);
            return instance;
        }
    };

    //==============================================================================
    /** The notes a project might hold: off-grid, negative, markup, quotes, non-ASCII, empty. */
    std::vector<Note> knownNotes()
    {
        // The order is not by position, and checkState compares whole lists, so the plug-in has to
        // keep it. The literal is split after \xbc because the hex escape would otherwise take the
        // "c" that follows as another digit.
        return { { 0.0, "Intro", false },
                 { 17.75, "<b>Verse</b> & \"Chorus\" 'x' > y", false },
                 { 4.0, "Dm7/G", true },
                 { -2.5, juce::CharPointer_UTF8 ("Br\xc3\xbc" "cke \xe2\x86\x92 Coda \xe6\x97\xa5"), false },
                 { 8.0, "two\nlines\tand  spaces ", false },
                 { 1234.125, "", true } };
    }

    /** The notes in a form the plug-in reads but never writes (attributes in another order,
        "yes" for a chord), so a saved blob that holds them in its own form was written by it. */
    juce::MemoryBlock plantedBlobOf (const std::vector<Note>& notes)
    {
        juce::XmlElement root ("QuillaneState");

        for (const auto& note : notes)
        {
            auto* element = root.createNewChildElement ("Note");
            // getBoolAttribute goes by the first letter, so "yes" reads as true and "no" as false.
            // That makes the planted form readable and still different in bytes from one that
            // writes the flag as a number.
            element->setAttribute ("chord", note.chord ? "yes" : "no");
            element->setAttribute ("text", note.text);
            element->setAttribute ("ppq", note.ppq);
        }

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (root, blob);
        return blob;
    }

    // A wrong root is reported but its Note children are still read, and children of other names
    // are passed over. Without readable XML the list is empty, so the caller's comparison with the
    // known notes fails as well.
    std::vector<Note> notesOf (const juce::MemoryBlock& blob, Findings& f, const juce::String& where)
    {
        std::vector<Note> notes;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        f.expect (xml != nullptr && xml->hasTagName ("QuillaneState"), where + ": the plug-in's blob is not its XML state");

        if (xml != nullptr)
            for (auto* element : xml->getChildWithTagNameIterator ("Note"))
                notes.push_back ({ element->getDoubleAttribute ("ppq"), element->getStringAttribute ("text"),
                                   element->getBoolAttribute ("chord") });

        return notes;
    }

    /** The framework's XML blob at the start of some data: "VC2!", the text's length, the
        text and a zero. The VST3 wrapper keeps data of its own after it. */
    juce::MemoryBlock xmlBlobAtStartOf (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const char*> (data.getData());

        // The header alone takes eight bytes, so anything shorter is rejected before the bytes are
        // looked at.
        if (data.getSize() < 8 || std::memcmp (bytes, "VC2!", 4) != 0)
            return {};

        // Eight bytes of header, the text and one zero: a text of 100 bytes makes a blob of 109.
        // The length is widened before the additions, so on a 64-bit build a huge value in the
        // header cannot wrap round to a small total.
        const auto total = 8 + (size_t) juce::ByteOrder::littleEndianInt (bytes + 4) + 1;
        // A header that promises more than the data holds gives an empty block and no read past
        // the end.
        return total <= data.getSize() ? juce::MemoryBlock (bytes, total) : juce::MemoryBlock();
    }

    // The VST3 host keeps the component state as the base64 "IComponent" child of its own XML.
    juce::MemoryBlock blobInVst3State (const juce::MemoryBlock& state)
    {
        // Reports nothing itself: any failure along the way ends in an empty block, which
        // checkState then notices when it reads the notes.
        juce::MemoryBlock component;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        if (const auto* child = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr)
            component.fromBase64Encoding (child->getAllSubText());

        // Cutting off what the wrapper appends leaves just the plug-in's blob, without which a
        // comparison byte by byte with the LV2 state would be meaningless.
        return xmlBlobAtStartOf (component);
    }

    // Keeps the rest of the instance's current state and exchanges only the component part, or
    // starts an empty wrapper if that state cannot be parsed.
    juce::MemoryBlock vst3StateWith (juce::AudioPluginInstance& instance, const juce::MemoryBlock& blob)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        if (xml == nullptr)
            xml = std::make_unique<juce::XmlElement> ("VST3PluginState");

        // Old elements go first, because a reader takes the first IComponent it finds.
        xml->deleteAllChildElementsWithTagName ("IComponent");
        xml->createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        return state;
    }

    // The LV2 host keeps an lilv state in Turtle; the framework's LV2 client stores the
    // plug-in's blob there as one base64 string under the URI's ":StateString" key.
    const juce::String stateKey = "<" + lv2Uri + ":StateString>";

    // Finds the key, then the quote that opens its value and the next one, which must be the
    // closing quote as base64 contains none. With quotes at 60 and 65 the result is 61 to 65, the
    // four characters between them. A step that finds nothing passes -1 on, and the range comes
    // back empty.
    juce::Range<int> blobTextIn (const juce::String& turtle)
    {
        const auto key = turtle.indexOf (stateKey);
        const auto open = key < 0 ? -1 : turtle.indexOfChar (key, '"');
        const auto close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
        return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
    }

    juce::MemoryBlock blobInLv2State (const juce::MemoryBlock& state, Findings& f, const juce::String& where)
    {
        const auto turtle = state.toString();
        const auto range = blobTextIn (turtle);
        juce::MemoryBlock blob;
        // The decoding happens inside the condition and only if a range was found, so the block is
        // filled here or stays empty with a problem recorded.
        f.expect (! range.isEmpty() && blob.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd())),
                  where + ": no base64 blob under " + stateKey + " in the LV2 state");
        return blob;
    }

    juce::MemoryBlock lv2StateWith (juce::AudioPluginInstance& instance, const juce::MemoryBlock& blob, Findings& f)
    {
        // The Turtle text a fresh instance saves serves as the template, and only the characters
        // between the quotes are replaced. This relies on the instance storing its blob even
        // before it has been given any notes.
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        auto turtle = state.toString();
        const auto range = blobTextIn (turtle);
        f.expect (! range.isEmpty(), "a fresh LV2 instance saves no " + stateKey);
        turtle = turtle.replaceSection (range.getStart(), range.getLength(), blob.toBase64Encoding());
        // The byte count leaves out the terminating zero. The block copies the text, so the local
        // string may go.
        return { turtle.toRawUTF8(), turtle.getNumBytesAsUTF8() };
    }

    //==============================================================================
    void checkIdentity (Hosts& hosts, Findings& f)
    {
        const auto& l = hosts.lv2Description;
        const auto& v = hosts.vst3Description;
        f.expect (l.pluginFormatName == "LV2", "format is " + l.pluginFormatName);
        f.expect (l.fileOrIdentifier == lv2Uri, "identifier is " + l.fileOrIdentifier + ", expected " + lv2Uri);
        // Compared both with the fixed name and with the VST3's, so the two formats cannot agree
        // on a wrong name.
        f.expect (l.name == "Quillane" && l.name == v.name, "LV2 name \"" + l.name + "\", VST3 name \"" + v.name + "\"");
        f.expect (l.manufacturerName == "Veldmoor" && l.manufacturerName == v.manufacturerName,
                  "LV2 vendor \"" + l.manufacturerName + "\", VST3 vendor \"" + v.manufacturerName + "\"");
        // The framework's LV2 hosting reads no version (the bundle check reads it from the Turtle).
        f.expect (v.version == QUILLANE_VERSION, "VST3 version " + v.version);
        f.expect (! l.isInstrument, "described as an instrument");
        f.facts.add (l.name + " by " + l.manufacturerName + ", " + l.fileOrIdentifier);
    }

    void checkBuses (Hosts& hosts, Findings& f)
    {
        auto instance = hosts.create (true, 512, f);

        if (instance == nullptr)
            return;

        for (const auto isInput : { true, false })
        {
            const juce::String expectedName (isInput ? "Input" : "Output");
            f.expect (instance->getBusCount (isInput) == 1, juce::String (instance->getBusCount (isInput)) + " " + expectedName + " buses");

            // Null if there is no bus in this direction, which the count above has then reported.
            if (auto* bus = instance->getBus (isInput, 0))
            {
                f.expect (bus->getName() == expectedName, "bus named \"" + bus->getName() + "\", expected " + expectedName);
                f.expect (bus->getCurrentLayout() == juce::AudioChannelSet::stereo(),
                          expectedName + " is " + bus->getCurrentLayout().getDescription());
                f.facts.add (bus->getName() + ": " + bus->getCurrentLayout().getDescription());
            }
        }

        f.expect (! instance->acceptsMidi() && ! instance->producesMidi(), "takes or makes MIDI");
    }

    /** Reports a rolling transport that moves on with every block. */
    struct RollingPlayHead : juce::AudioPlayHead
    {
        // Half a beat into the second bar of 3/4, so the transport starts neither on a beat nor at
        // a bar line.
        double ppq = 3.5;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setPpqPosition (ppq);
            info.setBpm (96.0);
            info.setTimeSignature (TimeSignature { 3, 4 });
            info.setIsPlaying (true);
            return info;
        }
    };

    void checkAudio (Hosts& hosts, Findings& f)
    {
        // A small block and a large one of an odd length.
        for (const auto blockSize : { 64, 1000 })
        {
            // A new instance for each size, since the size is given both at creation and to
            // prepareToPlay, and nothing of the first run should carry over.
            auto instance = hosts.create (true, blockSize, f);

            if (instance == nullptr)
                return;

            RollingPlayHead playHead;
            instance->setPlayHead (&playHead);
            instance->prepareToPlay (sampleRate, blockSize);

            // Seeded with the block size, so each size gets its own noise and the same noise on
            // every run.
            juce::Random random (blockSize);
            juce::AudioBuffer<float> block (2, blockSize), original (2, blockSize);
            juce::MidiBuffer midi;
            // Counts channels, not blocks: 48 stereo blocks can give at most 96. One summary
            // problem per size takes the place of dozens of lines.
            int changed = 0;
            constexpr int blocks = 48;

            for (int i = 0; i < blocks; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < blockSize; ++s)
                        block.setSample (ch, s, random.nextFloat() * 2.0f - 1.0f);

                // Negative zero and the smallest denormal would be lost to an addition of zero or
                // a flush to zero, and only the comparison of bytes below sees the sign of a zero.
                block.setSample (0, 0, -0.0f);
                block.setSample (1, 1, std::numeric_limits<float>::denorm_min());
                original.makeCopyOf (block);
                instance->processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    changed += std::memcmp (block.getReadPointer (ch), original.getReadPointer (ch), sizeof (float) * (size_t) blockSize) != 0;

                // Samples to seconds, then to quarter notes at the 96 BPM that getPosition
                // reports. A block of 1000 samples moves the position by about 0.0333, so 48 of
                // them cover 1.6 quarter notes.
                playHead.ppq += blockSize / sampleRate * 96.0 / 60.0;
            }

            instance->releaseResources();
            f.expect (changed == 0, juce::String (changed) + " channel blocks of " + juce::String (blockSize) + " samples came back changed");
            f.facts.add (juce::String (blocks) + " stereo blocks of " + juce::String (blockSize) + " samples, bit for bit");
        }
    }

    // The same planted blob goes into a VST3 and an LV2 instance. The LV2's state then passes to a
    // second LV2 instance and its blob to a second VST3 one, and the saved blobs must agree byte
    // for byte.
    void checkState (Hosts& hosts, Findings& f)
    {
        auto vst3 = hosts.create (false, 512, f);
        auto lv2First = hosts.create (true, 512, f);
        auto lv2Second = hosts.create (true, 512, f);
        auto vst3Second = hosts.create (false, 512, f);

        // All four are needed for the comparisons, so nothing is judged if one is missing; create
        // has already reported which.
        if (vst3 == nullptr || lv2First == nullptr || lv2Second == nullptr || vst3Second == nullptr)
            return;

        const auto notes = knownNotes();
        const auto planted = plantedBlobOf (notes);

        // The notes as the VST3 saves them.
        const auto vst3State = vst3StateWith (*vst3, planted);
        vst3->setStateInformation (vst3State.getData(), (int) vst3State.getSize());
        juce::MemoryBlock savedByVst3;
        vst3->getStateInformation (savedByVst3);
        const auto vst3Blob = blobInVst3State (savedByVst3);
        f.expect (notesOf (vst3Blob, f, "VST3") == notes, "the VST3 does not give the notes back");

        // Restored into one LV2 instance, saved, restored into another and saved again.
        const auto lv2State = lv2StateWith (*lv2First, planted, f);
        lv2First->setStateInformation (lv2State.getData(), (int) lv2State.getSize());
        juce::MemoryBlock savedByLv2;
        lv2First->getStateInformation (savedByLv2);
        // Handed on exactly as saved, with no editing of the Turtle, as a host reopening a session
        // would do.
        lv2Second->setStateInformation (savedByLv2.getData(), (int) savedByLv2.getSize());
        juce::MemoryBlock savedAgain;
        lv2Second->getStateInformation (savedAgain);

        const auto lv2Blob = blobInLv2State (savedByLv2, f, "first LV2 instance");
        const auto lv2BlobAgain = blobInLv2State (savedAgain, f, "second LV2 instance");
        f.expect (notesOf (lv2Blob, f, "LV2") == notes, "the LV2 does not give the notes back");
        // The left side is cut to the length its header states, so the two are equal only if
        // nothing follows the XML blob.
        f.expect (xmlBlobAtStartOf (lv2Blob) == lv2Blob, "the LV2 state holds more than the plug-in's XML blob");
        f.expect (lv2BlobAgain == lv2Blob, "a second LV2 instance saves other bytes than the first");
        // A host that merely handed back the text it was given would pass the comparison of notes.
        // The planted form differs from the plug-in's own, so different bytes show that the state
        // was written anew.
        f.expect (lv2Blob != planted, "the LV2 state is the planted blob, not one the plug-in wrote");
        // Stricter than equal notes: attribute order, number format and escaping have to match
        // too, so the order of attributes the plug-in writes matters here.
        f.expect (lv2Blob == vst3Blob, "the LV2 saves other bytes (" + juce::String (lv2Blob.getSize())
                                           + ") than the VST3 (" + juce::String (vst3Blob.getSize()) + ")");

        // What the LV2 saved reads back in the VST3.
        const auto crossState = vst3StateWith (*vst3Second, lv2Blob);
        vst3Second->setStateInformation (crossState.getData(), (int) crossState.getSize());
        juce::MemoryBlock savedByVst3Second;
        vst3Second->getStateInformation (savedByVst3Second);
        f.expect (blobInVst3State (savedByVst3Second) == lv2Blob, "the VST3 does not keep what the LV2 saved");

        f.facts.add (juce::String (notes.size()) + " notes, plug-in blob of " + juce::String (lv2Blob.getSize())
                     + " bytes, the same through LV2 (twice) and VST3");
    }

    //==============================================================================
    const std::vector<HostChecks::Check<Hosts>> checks {
        { "identity", "the LV2's URI, name and vendor, the same as the VST3's", checkIdentity },
        { "buses",    "one stereo Input and one stereo Output bus, no MIDI", checkBuses },
        { "audio",    "blocks of 64 and of 1000 samples pass through bit for bit with a play head", checkAudio },
        { "state",    "notes saved through LV2 come back through LV2, in the VST3's bytes", checkState },
    };

    // The description is written only on success. Anything but exactly one plug-in is a failure,
    // because the checks could not tell which of several was meant.
    bool load (juce::AudioPluginFormat& format, const juce::String& path, juce::PluginDescription& description)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);

        if (found.size() != 1)
        {
            std::cout << "FAIL load: " << found.size() << " " << format.getName() << " plug-ins in " << path << "\n";
            return false;
        }

        description = *found[0];
        std::cout << "loaded " << path << "\n";
        return true;
    }
}

int main (int argc, char** argv)
{
    // Built before the number of arguments is checked, so both bounds are clamped. With five
    // arguments it takes the last two, from index 3; with three or fewer it takes none.
    const juce::StringArray wanted (argv + juce::jmin (argc, 3), juce::jmax (0, argc - 3));

    // Too few arguments end the test early; otherwise allKnown has already named each unknown
    // check before the usage line appears.
    if (argc < 3 || ! HostChecks::allKnown (checks, wanted))
    {
        std::cerr << "usage: quillane-lv2-host-check <Quillane.lv2> <Quillane.vst3> [check ...]\n";
        return 2;
    }

    // Declared before the hosts so that it is destroyed after them, as plug-in formats and
    // instances need the framework's message manager.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto absolute = [] (const char* path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName(); };

    Hosts hosts;

    // The VST3 is not tried if the LV2 fails to load, since almost every comparison needs both.
    if (! load (hosts.lv2, absolute (argv[1]), hosts.lv2Description) || ! load (hosts.vst3, absolute (argv[2]), hosts.vst3Description))
        return 1;

    return HostChecks::run (checks, hosts, wanted, "lv2-host-check");
}
