// Loads the built VST3 bundle through the framework's VST3 hosting, as a DAW
// would, and checks what a host sees of it: identity, class IDs, buses, parameters, audio
// pass-through, the saved state round trip, blobs restored from files and the editor.

#include "HostChecks.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Shadow warnings are silenced for this one third-party header only, so they stay on for the code
// below. It declares IPluginFactory, PClassInfo and TUID, which factoryClasses needs to read class
// IDs from the library itself.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <dlfcn.h>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace
{
    // Instances are created with this rate and block size and checkAudio prepares them with the
    // same pair, so both calls must keep using these constants.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    using HostChecks::Findings;

    /** The bundle under test; every check that needs an instance makes a fresh one. */
    struct Host
    {
        // Kept for the whole run, since every check creates its instances through it.
        juce::VST3PluginFormat format;
        // Filled in by main from the one plug-in found in the bundle, before any check runs.
        juce::PluginDescription description;
        // Blobs given with --state, for the check that restores them.
        juce::Array<juce::File> stateFiles;

        // A failure is recorded as a problem here, so a caller that gets null only has to return;
        // it need not report anything itself.
        std::unique_ptr<juce::AudioPluginInstance> createInstance (Findings& findings)
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
            findings.expect (instance != nullptr, "cannot instantiate the plug-in: " + error);
            return instance;
        }
    };

    //==============================================================================
    /** Reports a rolling transport and counts how often the host asks for it. */
    struct RollingPlayHead : juce::AudioPlayHead
    {
        // 7.25 lies off the beat: in 3/4 the third bar starts at 6, so the first block begins a
        // beat and a quarter into it. checkAudio moves the value on between blocks.
        double ppq = 7.25;
        // Mutable because getPosition is const in the base class yet has to count its calls.
        mutable int queries = 0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            ++queries;
            PositionInfo info;
            info.setPpqPosition (ppq);
            info.setBpm (96.0);
            info.setTimeSignature (TimeSignature { 3, 4 });
            info.setIsPlaying (true);
            return info;
        }
    };

    // Needs at least two channels and three samples, because fixed values go into samples 0 and 2
    // of the first channel and sample 1 of the second. They are written after the loop, which
    // would otherwise overwrite them.
    void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        // nextFloat gives 0 up to but not including 1, so the noise runs from -1 up to but not
        // including 1.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        // Values that arithmetic on the samples would not keep bit for bit.
        buffer.setSample (0, 0, -0.0f);
        // The smallest positive float, which becomes zero wherever denormals are flushed. The
        // negative zero above is lost by adding 0.0f, and the 1.0e30f below by any clipping to the
        // usual range.
        buffer.setSample (1, 1, std::numeric_limits<float>::denorm_min());
        buffer.setSample (0, 2, 1.0e30f);
    }

    // Compares bytes, not values, because -0.0f == 0.0f is true and would hide a lost sign. The
    // sizes come from the first buffer, so the second must have at least as many channels and
    // samples.
    bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    //==============================================================================
    struct SavedNote
    {
        double ppq;
        juce::String text;
        bool chord;

        bool operator== (const SavedNote& other) const
        {
            // No tolerance: the position has to come back as the very same double after its trip
            // through XML text. The positions in trickyNotes are all exact in binary, 1234.125 for
            // example.
            return juce::exactlyEqual (ppq, other.ppq) && text == other.text && chord == other.chord;
        }

        juce::String describe() const
        {
            // Quoted so that an empty text or a trailing space can be seen in the printed line.
            return juce::String (ppq) + " " + (chord ? "chord" : "note") + " " + text.quoted();
        }
    };

    // Each text strains a different part of the XML trip: markup and both kinds of quote,
    // characters outside ASCII, line breaks, tabs, runs of spaces and an empty string. The
    // positions are deliberately out of order, as expectSameNotes compares by index and so would
    // notice a sort. The literal is split after \x9c because a hex escape takes every hex digit
    // that follows, and would swallow the "be" of the next word.
    const std::vector<SavedNote> trickyNotes {
        { 0.0, "Intro", false },
        { 4.0, "Dm", true },
        { 17.75, "<b>Verse</b> & \"Chorus\" 'x' > y", false },
        { 1234.125, "F#maj7/C#", true },
        { -2.5, juce::CharPointer_UTF8 ("\xc3\x9c" "berleitung \xe2\x86\x92 Coda \xe2\x99\xaa \xe6\x97\xa5\xe6\x9c\xac"), false },
        { 8.0, "two\nlines\tand  spaces ", false },
        { 2.0, "", true },
    };

    // Writes the form that notesInHostState reads back: one Note child per note, in the order
    // given, with the chord flag as 1 or 0. The result is the plug-in's own blob and still has to
    // go through hostStateWith before a hosted instance can take it.
    juce::MemoryBlock pluginStateOf (const std::vector<SavedNote>& notes)
    {
        juce::XmlElement root ("QuillaneState");

        for (const auto& note : notes)
        {
            auto* element = root.createNewChildElement ("Note");
            element->setAttribute ("ppq", note.ppq);
            element->setAttribute ("text", note.text);
            element->setAttribute ("chord", (int) note.chord);
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (root, block);
        return block;
    }

    /** The plug-in's own blob inside the host's state: its component state. */
    juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState, Findings& findings)
    {
        // Stays empty when the child is missing or cannot be decoded. Either case is already a
        // problem in the findings, so callers can carry on with the empty block.
        juce::MemoryBlock component;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        // Unreadable host state and a missing child both end as a null child, so one expectation
        // covers the two.
        const auto* child = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        findings.expect (child != nullptr, "the host's saved state holds no component state");

        if (child != nullptr)
            findings.expect (component.fromBase64Encoding (child->getAllSubText()), "the component state is not base64");

        return component;
    }

    /** A host state whose component part is this blob, the rest taken from the instance, as a reopened project hands it back. */
    juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
    {
        // The instance's current state serves as the template, so whatever else the host keeps in
        // it stays as the host wrote it and only the component part is exchanged.
        juce::MemoryBlock current;
        instance.getStateInformation (current);
        auto xml = juce::AudioProcessor::getXmlFromBinary (current.getData(), (int) current.getSize());

        // If the current state cannot be parsed, an empty wrapper is used that holds nothing but
        // the component.
        if (xml == nullptr)
            xml = std::make_unique<juce::XmlElement> ("VST3PluginState");

        // The old element has to go before the new one is added: getChildByName returns the first
        // match, so a reader would otherwise find the old blob.
        if (auto* old = xml->getChildByName ("IComponent"))
            xml->removeChildElement (old, true);

        // MemoryBlock writes its own base64 variant, with the byte count in front of the data, so
        // this text must be read with fromBase64Encoding, as componentStateOf does, and not with a
        // standard decoder.
        xml->createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        return state;
    }

    // Unwraps two layers: the host's XML holds the component state as base64, and that in turn
    // holds the plug-in's XML. A state that cannot be read gives a problem and an empty list.
    std::vector<SavedNote> notesInHostState (const juce::MemoryBlock& hostState, Findings& findings)
    {
        std::vector<SavedNote> notes;
        const auto component = componentStateOf (hostState, findings);
        // The parser goes by the text length in the blob's header, so bytes that follow the XML in
        // the component state do not disturb it.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
        findings.expect (xml != nullptr, "the plug-in's saved state is not the framework's XML wrapping");

        if (xml == nullptr)
            return notes;

        // A wrong root name is a problem but does not stop the reading, so the notes are still
        // compared and shown.
        findings.expectEqual ("the saved state's root", xml->getTagName(), "QuillaneState");

        for (auto* element : xml->getChildIterator())
        {
            // A child with another name is reported and still read as a note, its missing
            // attributes becoming 0, an empty text and false. It therefore shows up in the
            // comparison too.
            findings.expectEqual ("a child of the saved state", element->getTagName(), "Note");
            notes.push_back ({ element->getDoubleAttribute ("ppq"), element->getStringAttribute ("text"),
                               element->getBoolAttribute ("chord") });
        }

        return notes;
    }

    // Compares position by position, so order matters. If the second of seven notes were lost, the
    // count would be one problem and the notes at indexes 1 to 5 would be five more, each shifted
    // by one.
    void expectSameNotes (const juce::String& where, const std::vector<SavedNote>& actual,
                          const std::vector<SavedNote>& expected, Findings& findings)
    {
        findings.expect (actual.size() == expected.size(),
                         where + ": " + juce::String (actual.size()) + " notes, expected " + juce::String (expected.size()));

        // Stops at the shorter list, so that a missing or surplus note cannot lead to a read past
        // the end.
        for (size_t i = 0; i < std::min (actual.size(), expected.size()); ++i)
            findings.expect (actual[i] == expected[i],
                             where + ": note " + juce::String (i) + " is " + actual[i].describe() + ", expected " + expected[i].describe());
    }

    //==============================================================================
    void checkIdentity (Host& host, Findings& f)
    {
        // Works from the scanned description alone and creates no instance.
        const auto& d = host.description;
        f.expectEqual ("name", d.name, "Quillane");
        f.expectEqual ("manufacturer", d.manufacturerName, "Veldmoor");
        // The version is a macro set when this tool is built, so tool and bundle have to come from
        // the same version for this to pass.
        f.expectEqual ("version", d.version, QUILLANE_VERSION);
        f.expectEqual ("format", d.pluginFormatName, "VST3");
        // Only a part is looked for, since a VST3 category may list several parts separated by
        // bars, with Fx as one of them.
        f.expect (d.category.contains ("Fx"), "category \"" + d.category + "\" does not contain Fx");
        f.expect (! d.isInstrument, "described as an instrument");
        f.facts.add (d.name + " by " + d.manufacturerName + ", version " + d.version + ", category " + d.category);
    }

    //==============================================================================
    // Hosts save the class ID of the processor component in every project: a changed
    // code orphans them all. The framework makes each class ID from two fixed words
    // per class followed by the manufacturer code and the plug-in code, four
    // characters each, in this byte order outside Windows.
    constexpr const char* manufacturerCode = "Vdmr";
    // In hex "Vdmr" is 56 64 6D 72 and "Qlne" is 51 6C 6E 65, which are the last sixteen digits of
    // each ID below. A changed code therefore has to be changed in those strings as well.
    constexpr const char* pluginCode = "Qlne";

    const std::map<juce::String, juce::String> expectedClassIds {
        { "Audio Module Class",         "ABCDEF019182FAEB56646D72516C6E65" },
        { "Component Controller Class", "ABCDEF011234ABCD56646D72516C6E65" },
        { "Plugin Compatibility Class", "ABCDEF01C0DEF00D56646D72516C6E65" },
    };

    // Group size 0 leaves out the spaces between bytes, and upper case matches the table above.
    // The sixteen bytes give 32 digits.
    juce::String hexOf (const Steinberg::TUID id)
    {
        return juce::String::toHexString (id, sizeof (Steinberg::TUID), 0).toUpperCase();
    }

    /** Category and class ID of every class, as the bundle's own factory lists them. */
    std::vector<std::pair<juce::String, juce::String>> factoryClasses (const juce::File& bundle, Findings& f)
    {
        // Goes past the framework's hosting and calls the library's exported functions directly,
        // in the order a VST3 host must keep on Linux: load, ModuleEntry, factory, release,
        // ModuleExit, unload. Every early return gives an empty list, which checkCodes then also
        // reports as a wrong number of classes.
        std::vector<std::pair<juce::String, juce::String>> classes;
        // Searched recursively because a VST3 bundle keeps its library in a folder named after the
        // architecture, below Contents.
        const auto libraries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");

        if (libraries.size() != 1)
        {
            f.problems.add (juce::String (libraries.size()) + " shared libraries in the bundle, expected 1");
            return classes;
        }

        // RTLD_NOW resolves all functions at once, so an undefined one fails here with a message
        // and not later in the middle of a call. RTLD_LOCAL keeps the library's symbols from being
        // used to resolve those of libraries loaded later.
        auto* module = dlopen (libraries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
        {
            f.problems.add ("cannot load " + libraries[0].getFullPathName() + ": " + juce::String (dlerror()));
            return classes;
        }

        using Entry = bool (*) (void*);
        using Exit = bool (*)();
        using GetFactory = Steinberg::IPluginFactory* (*)();
        const auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
        // This local name hides the C library's exit within the function, so the call further down
        // runs the module's ModuleExit and does not end the process.
        const auto exit = reinterpret_cast<Exit> (dlsym (module, "ModuleExit"));
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        f.expect (entry != nullptr && exit != nullptr && getFactory != nullptr,
                  "the library lacks ModuleEntry, ModuleExit or GetPluginFactory");

        // The null tests come first, so ModuleEntry is called only when all three functions exist.
        // If it returns false the list stays empty, and the count in checkCodes fails.
        if (entry != nullptr && exit != nullptr && getFactory != nullptr && entry (module))
        {
            if (auto* factory = getFactory())
            {
                for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
                {
                    Steinberg::PClassInfo info {};

                    // Category and ID are copied into strings, so nothing in the returned list
                    // points into the library once it is unloaded. A class whose information
                    // cannot be read is left out and shows up in the count.
                    if (factory->getClassInfo (i, &info) == Steinberg::kResultOk)
                        classes.emplace_back (juce::String (info.category), hexOf (info.cid));
                }

                // The factory's code lives in the library, so it must be released before the
                // module is shut down and closed.
                factory->release();
            }

            exit();
        }

        // dlopen counts its references, so if the hosting has the same library loaded, this gives
        // up only the reference taken here.
        dlclose (module);
        return classes;
    }

    void checkCodes (Host& host, Findings& f)
    {
        // The IDs come from the library's own factory and not from the description, which supplies
        // only the bundle's path.
        const auto classes = factoryClasses (juce::File (host.description.fileOrIdentifier), f);
        // The loop below looks up expected categories only; this count is what catches an extra
        // class or a second one of the same category.
        f.expect (classes.size() == expectedClassIds.size(),
                  juce::String (classes.size()) + " classes, expected " + juce::String (expectedClassIds.size()));

        for (const auto& [category, expectedId] : expectedClassIds)
        {
            // The category is captured through a new name because C++17 does not let a lambda
            // capture a structured binding directly.
            const auto found = std::find_if (classes.begin(), classes.end(), [&c = category] (const auto& entry) { return entry.first == c; });

            if (found == classes.end())
            {
                f.problems.add ("no class of category \"" + category + "\"");
                // Goes on to the remaining categories, so one run reports every mismatch.
                continue;
            }

            f.expectEqual (category + " class ID", found->second, expectedId);
            f.facts.add (category + " " + found->second);
        }

        // The codes themselves, read back out of the processor component's ID.
        const auto component = std::find_if (classes.begin(), classes.end(),
                                             [] (const auto& entry) { return entry.first == "Audio Module Class"; });

        // 32 digits make the sixteen bytes that the two reads below need; they take bytes 8 to 11
        // and 12 to 15.
        if (component != classes.end() && component->second.length() == 32)
        {
            juce::MemoryBlock bytes;
            bytes.loadFromHexString (component->second);
            const auto* chars = static_cast<const char*> (bytes.getData());
            // Bytes 56 64 6D 72 read as the text "Vdmr". This ties the readable codes to the real
            // ID, so the code constants and the table of IDs cannot drift apart unnoticed.
            f.expectEqual ("manufacturer code", juce::String (chars + 8, 4), manufacturerCode);
            f.expectEqual ("plug-in code", juce::String (chars + 12, 4), pluginCode);
        }
    }

    void expectStereoBus (juce::AudioPluginInstance& instance, bool isInput, const juce::String& name, Findings& f)
    {
        const juce::String direction (isInput ? "input" : "output");
        const auto count = instance.getBusCount (isInput);
        f.expect (count == 1, juce::String (count) + " " + direction + " buses, expected 1");

        // Without a bus in this direction the pointer is null; the count above has then already
        // been reported.
        if (auto* bus = instance.getBus (isInput, 0))
        {
            f.expectEqual (direction + " bus name", bus->getName(), name);
            f.expect (bus->getCurrentLayout() == juce::AudioChannelSet::stereo(),
                      direction + " bus layout is " + bus->getCurrentLayout().getDescription() + ", expected stereo");
            f.expect (bus->isEnabled(), direction + " bus is disabled");
            f.facts.add (direction + " \"" + bus->getName() + "\" " + bus->getCurrentLayout().getDescription());
        }
    }

    void checkBuses (Host& host, Findings& f)
    {
        auto instance = host.createInstance (f);

        if (instance == nullptr)
            return;

        expectStereoBus (*instance, true, "Input", f);
        expectStereoBus (*instance, false, "Output", f);
        f.expect (! instance->acceptsMidi(), "accepts MIDI");
        f.expect (! instance->producesMidi(), "produces MIDI");
    }

    void checkParameters (Host& host, Findings& f)
    {
        auto instance = host.createInstance (f);

        if (instance == nullptr)
            return;

        // The framework's wrapper adds its own bypass; anything else would be the plug-in's.
        for (auto* parameter : instance->getParameters())
        {
            // Compared by address, so a parameter that merely has a bypass-like name does not
            // pass. If the host names no bypass parameter, every parameter found is a problem.
            const auto isBypass = parameter == instance->getBypassParameter();
            f.facts.add ("parameter \"" + parameter->getName (64) + "\"" + (isBypass ? " (the wrapper's bypass)" : ""));
            f.expect (isBypass, "parameter \"" + parameter->getName (64) + "\" is not the wrapper's bypass");
        }

        if (instance->getParameters().isEmpty())
            f.facts.add ("no parameters");

        // The framework's hosting lists programs only behind a program-change parameter,
        // which its wrapper adds for more than one program; the validator sees the single one.
        f.expect (instance->getNumPrograms() <= 1, juce::String (instance->getNumPrograms()) + " programs, expected at most 1");
        f.facts.add (juce::String (instance->getNumPrograms()) + " program(s) listed by the host");
    }

    // Sends noise through one instance in place and compares each block with a copy taken
    // beforehand. A changed block does not end the loop, so the report shows which of the eight
    // failed.
    void checkAudio (Host& host, Findings& f)
    {
        auto instance = host.createInstance (f);

        if (instance == nullptr)
            return;

        RollingPlayHead playHead;
        instance->setPlayHead (&playHead);
        instance->prepareToPlay (sampleRate, blockSize);

        // The fixed seed gives the same noise on every run, so a failing block can be reproduced.
        juce::Random random (0x51ab);
        juce::AudioBuffer<float> block (2, blockSize), original (2, blockSize);
        juce::MidiBuffer midi;
        constexpr int blocks = 8;

        for (int i = 0; i < blocks; ++i)
        {
            fillWithNoise (block, random);
            // The copy must be taken between filling and processing, as processBlock overwrites
            // the buffer it is given.
            original.makeCopyOf (block);
            instance->processBlock (block, midi);
            f.expect (bitIdentical (block, original), "block " + juce::String (i) + " came back changed");
            f.expect (midi.isEmpty(), "block " + juce::String (i) + " produced MIDI");
            // The position runs from 7.25 to 21.25 over the eight blocks. At 96 BPM a block of 512
            // samples lasts only about 0.017 quarter notes, so the plug-in sees a clear move each
            // time.
            playHead.ppq += 2.0;
        }

        instance->releaseResources();
        // The play head is declared after the instance and so is destroyed before it; clearing the
        // pointer keeps the instance from holding a dangling one.
        instance->setPlayHead (nullptr);

        // Without a query, the unchanged blocks would say nothing about processing while a
        // transport position is available.
        f.expect (playHead.queries > 0, "the host never asked the play head for a position");
        f.facts.add (juce::String (blocks) + " stereo blocks of " + juce::String (blockSize) + " samples, play head asked "
                     + juce::String (playHead.queries) + " times");
    }

    // The first instance gets a state assembled here, while the second gets exactly the bytes the
    // first one saved. The second half therefore tests what the plug-in itself writes, as moving a
    // project to a new session would.
    void checkState (Host& host, Findings& f)
    {
        auto first = host.createInstance (f);
        auto second = host.createInstance (f);

        if (first == nullptr || second == nullptr)
            return;

        const auto restored = hostStateWith (*first, pluginStateOf (trickyNotes));
        first->setStateInformation (restored.getData(), (int) restored.getSize());

        juce::MemoryBlock savedByFirst;
        first->getStateInformation (savedByFirst);
        expectSameNotes ("saved after restoring", notesInHostState (savedByFirst, f), trickyNotes, f);

        second->setStateInformation (savedByFirst.getData(), (int) savedByFirst.getSize());
        juce::MemoryBlock savedBySecond;
        second->getStateInformation (savedBySecond);
        expectSameNotes ("saved by a second instance", notesInHostState (savedBySecond, f), trickyNotes, f);

        f.facts.add (juce::String (trickyNotes.size()) + " notes through two instances, host states of "
                     + juce::String (savedByFirst.getSize()) + " and " + juce::String (savedBySecond.getSize()) + " bytes");
    }

    /** Each blob from a file restored into a fresh instance, as a reopened project hands
        it over; the notes it then saves are printed for the caller to judge. */
    void checkStateFiles (Host& host, Findings& f)
    {
        if (host.stateFiles.isEmpty())
        {
            // A skip counts as neither passed nor failed, so a run without files can still
            // succeed.
            f.skipReason = "no --state FILE given";
            return;
        }

        for (const auto& file : host.stateFiles)
        {
            juce::MemoryBlock blob;

            if (! file.loadFileAsData (blob))
            {
                f.problems.add ("cannot read " + file.getFullPathName());
                // An unreadable file concerns only itself, so the next one is still tried; a
                // plug-in that cannot be instantiated, below, ends the check.
                continue;
            }

            auto instance = host.createInstance (f);

            if (instance == nullptr)
                return;

            // The file must hold the plug-in's own blob, as found inside IComponent, since the
            // host's wrapping is added here.
            const auto restored = hostStateWith (*instance, blob);
            instance->setStateInformation (restored.getData(), (int) restored.getSize());

            juce::MemoryBlock saved;
            instance->getStateInformation (saved);
            const auto notes = notesInHostState (saved, f);
            f.facts.add (file.getFileName() + ": " + juce::String (notes.size()) + " notes saved after the restore");

            for (const auto& note : notes)
                f.facts.add ("note " + note.describe());
        }
    }

    //==============================================================================
    /** Xlib's XErrorEvent, spelt out so that Xlib's macros stay out of the framework's way. */
    struct XErrorEventFields
    {
        // Only errorCode is read, but the fields before it must keep Xlib's order and types for it
        // to lie at the right offset, byte 32 on 64-bit Linux.
        int type;
        void* display;
        unsigned long resourceId, serial;
        unsigned char errorCode, requestCode, minorCode;
    };

    // Global because Xlib calls a plain function and passes it no context of the caller's. The
    // counts add up until checkEditor prints them.
    std::map<int, int> xErrorsByCode;

    // Only counts, since an X error handler must not make calls that send requests to the server.
    // Xlib ignores the returned value.
    int countXError (void*, void* event)
    {
        ++xErrorsByCode[static_cast<const XErrorEventFields*> (event)->errorCode];
        return 0;
    }

    /** The framework ignores X errors only in its own applications; a console host gets
        Xlib's default handler, which exits on the first one. Without a window manager
        some window properties name atoms that do not exist yet, so ignore and count
        errors as a desktop application would. */
    bool ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        // Looked up at run time, so the tool needs no link to Xlib. An already loaded libX11 is
        // reused, so the handler also applies to the framework's X calls. The handle stays open
        // because the handler remains installed.
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW);
        auto* set = x11 != nullptr ? reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")) : nullptr;

        if (set == nullptr)
            return false;

        set (countXError);
        return true;
    }

    void checkEditor (Host& host, Findings& f)
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            f.skipReason = "no DISPLAY";
            return;
        }

        // Has to come before any window is opened, as the default handler would end the process at
        // the first error.
        f.expect (ignoreXErrors(), "cannot reach Xlib to handle its errors");

        auto instance = host.createInstance (f);

        if (instance == nullptr)
            return;

        f.expect (instance->hasEditor(), "reports no editor");

        // A host opens and closes the view many times over an instance's life.
        for (int round = 0; round < 2; ++round)
        {
            // The caller owns the returned editor. The pointer lives inside the loop, so on every
            // path the editor is destroyed before the instance it belongs to.
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            f.expect (editor != nullptr, "no editor in round " + juce::String (round));

            if (editor == nullptr)
                return;

            editor->addToDesktop (0);
            editor->setVisible (true);
            // Window events and repaints are handled only while the message loop runs, so the
            // editor gets 300 ms of it before its size is read.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

            f.expect (! editor->getBounds().isEmpty(), "editor has no size");
            f.facts.add ("round " + juce::String (round) + ": editor " + juce::String (editor->getWidth()) + " x "
                         + juce::String (editor->getHeight()));
            editor->setVisible (false);
            // The editor must be gone before the next round, because createEditorIfNeeded hands
            // back an editor that is still open and the second round would then test nothing new.
            // The short loop afterwards delivers messages still pending from the closing.
            editor.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        juce::StringArray errors;

        // Errors are listed as facts and do not fail the check. Two errors of code 3, for example,
        // print as "2 of code 3".
        for (const auto& [code, count] : xErrorsByCode)
            errors.add (juce::String (count) + " of code " + juce::String (code));

        f.facts.add ("X errors ignored: " + (errors.isEmpty() ? juce::String ("none") : errors.joinIntoString (", ")));
    }

    //==============================================================================
    const std::vector<HostChecks::Check<Host>> checks {
        { "identity",   "name, manufacturer, version and category", checkIdentity },
        { "codes",      "manufacturer and plug-in codes and the class IDs made of them", checkCodes },
        { "buses",      "one stereo input and output bus, no MIDI", checkBuses },
        { "parameters", "no parameters beyond the wrapper's bypass, no program list", checkParameters },
        { "audio",      "blocks pass through bit for bit with a play head", checkAudio },
        { "state",      "saved notes survive a restore and a second instance", checkState },
        { "state-files", "each --state FILE restored into a fresh instance, its notes printed", checkStateFiles },
        { "editor",     "the editor opens and closes (needs a display)", checkEditor },
    };

    // Status 2 marks a wrong command line; 1 stands for a bundle that did not load or a failed
    // check, and 0 for success.
    int usage()
    {
        std::cerr << "usage: quillane-host-check <bundle.vst3> [check ...] [--state FILE ...]\n"
                     "       quillane-host-check --list\n";
        return 2;
    }
}

int main (int argc, char** argv)
{
    // Answered before the GUI is initialised, so listing the checks needs neither a bundle nor a
    // display.
    if (argc == 2 && juce::String (argv[1]) == "--list")
    {
        for (const auto& check : checks)
            std::cout << check.name << "  " << check.about << "\n";
        return 0;
    }

    if (argc < 2)
        return usage();

    juce::StringArray wanted;
    juce::Array<juce::File> stateFiles;

    for (int i = 2; i < argc; ++i)
    {
        // --state takes the argument after it, whatever that looks like, and everything else is a
        // check name. So "state --state a.bin" runs the check called state with one file, and a
        // trailing --state is a usage error.
        if (juce::String (argv[i]) != "--state")
            wanted.add (argv[i]);
        else if (++i < argc)
            stateFiles.add (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        else
            return usage();
    }

    // Names are checked before the bundle is loaded, so a mistyped one runs nothing at all.
    if (! HostChecks::allKnown (checks, wanted))
        return usage();

    // The framework's message manager must exist before any plug-in is loaded and outlive them
    // all, so this is declared ahead of the host and destroyed after it.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // getChildFile returns an absolute path unchanged and resolves a relative one against the
    // working directory, so both forms are accepted.
    const juce::String bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName());

    Host host;
    host.stateFiles = stateFiles;
    juce::OwnedArray<juce::PluginDescription> found;
    host.format.findAllTypesForFile (found, bundle);

    if (found.size() != 1)
    {
        std::cout << "FAIL load: " << found.size() << " plug-ins found in " << bundle << ", expected 1\n";
        return 1;
    }

    // Copied, because the array deletes the descriptions it owns.
    host.description = *found[0];
    std::cout << "loaded " << bundle << "\n";
    return HostChecks::run (checks, host, wanted, "host-check");
}
