// The session model: what a saved state holds beyond the parameters (the program, the editor's
// size, the format version), states of the first format, and state calls from a host's thread
// racing the message thread's morph.

#include "TestHelpers.h"

#include "core/StateText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace molvane::test;

namespace
{
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return molvane::state::parse (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::vector<float> valuesOf (MolvaneTindrelAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::File fixture (const char* name)
{
    return juce::File (MOLVANE_FIXTURE_DIR).getChildFile (name);
}
} // namespace

// A session reopened shows the preset its sound came from; the state's own values stand.
TEST (Session, ProgramComesBackWithTheStateWithoutApplyingThePreset)
{
    MolvaneTindrelAudioProcessor processor;
    processor.setCurrentProgram (5);
    setPlain (processor, "gsize", 0.61f); // an edit after the preset
    const auto saved = save (processor);
    const auto values = valuesOf (processor);

    processor.setCurrentProgram (2);
    load (processor, saved);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (valuesOf (processor), values) << "restoring the index does not apply the preset";
}

TEST (Session, ProgramsAndSizesNoStateCouldHoldAreIgnored)
{
    const struct { const char* label; const char* program; const char* width; const char* height; } cases[] {
        { "past the last program", "12", "900", "-1" },
        { "negative", "-1", "0", "600" },
        { "not a number", "five", "1e12", "800" },
        { "too large for an int", "99999999999", "99999999999", "700" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MolvaneTindrelAudioProcessor processor;
        processor.setCurrentProgram (3);
        processor.sessionModel().setEditorSize (1280, 850);

        auto xml = xmlOf (save (processor));
        xml->setAttribute ("program", c.program);
        xml->setAttribute ("editorWidth", c.width);
        xml->setAttribute ("editorHeight", c.height);
        load (processor, blockOf (*xml));

        EXPECT_EQ (processor.getCurrentProgram(), 3);
        EXPECT_EQ (processor.sessionModel().editorSize(), juce::Rectangle<int> (1280, 850));
    }
}

TEST (Session, EditorSizeTravelsWithTheState)
{
    MolvaneTindrelAudioProcessor source;
    source.sessionModel().setEditorSize (1280, 850);
    const auto xml = xmlOf (save (source));
    EXPECT_EQ (xml->getIntAttribute ("version"), Session::formatVersion);
    EXPECT_EQ (xml->getAttributeName (0), "route") << "the first format's attribute stays first";

    MolvaneTindrelAudioProcessor restored;
    load (restored, blockOf (*xml));
    EXPECT_EQ (restored.sessionModel().editorSize(), juce::Rectangle<int> (1280, 850));
}

// The Squirrel's taming and the edited mark travel with the state as root properties an older
// build skips; a state without them has none, and a factory preset leaves them alone.
TEST (Session, TamingAndTheEditedMarkTravelWithTheState)
{
    MolvaneTindrelAudioProcessor source;
    const auto untamed = xmlOf (save (source));
    for (const char* name : { "squirrelLocks", "squirrelPins", "squirrelFocus", "modified" })
        EXPECT_FALSE (untamed->hasAttribute (name)) << name << ": an untamed state is as it always was";

    source.sessionModel().setLocked (0, 0, true);  // Granule Size
    source.sessionModel().setLocked (5, 2, true);  // Frost's third control
    source.sessionModel().setPinned (3, true);     // Fuzz
    source.sessionModel().setFocus (true);
    source.sessionModel().setModified (true);
    const auto xml = xmlOf (save (source));
    EXPECT_EQ (xml->getStringAttribute ("squirrelLocks"), juce::String (IDs::stageMain (0, 0)) + "," + IDs::stageMain (5, 2));
    EXPECT_EQ (xml->getStringAttribute ("squirrelPins"), "Fuzz");

    MolvaneTindrelAudioProcessor restored;
    restored.sessionModel().setPinned (1, true);   // replaced by the loaded state's, not added to
    load (restored, blockOf (*xml));
    const auto t = restored.sessionModel().taming();
    EXPECT_EQ (t, source.sessionModel().taming());
    EXPECT_TRUE (restored.sessionModel().isModified());

    restored.setCurrentProgram (4);
    EXPECT_EQ (restored.sessionModel().taming(), t) << "a factory preset leaves the taming alone";

    load (restored, blockOf (*untamed));
    EXPECT_EQ (restored.sessionModel().taming(), Session::Taming {});
    EXPECT_FALSE (restored.sessionModel().isModified());
}

TEST (Session, TamingNoStateCouldHoldIsIgnored)
{
    const juce::String tooLong = juce::String::repeatedString ("gsize,", 400);
    const struct { const char* label; juce::String locks, pins, focus; Session::Taming expected; } cases[] {
        { "unknown names and spacing", " gsize , nothing,,wrate", "Granule, Bogus , frost", "yes", { 1 | 1 << 3, 1 | 1 << 5, false } },
        { "not a main control", IDs::stageMix[0], "Squirrel,Output", "0", {} },
        { "a list longer than any written", tooLong, "Granule", "1", { 0, 1, true } },
        { "odd characters", juce::String::fromUTF8 ("gsize\xe2\x80\x8b,\"wrate\""), juce::String::fromUTF8 ("Gr\xc3\xa4nule"), "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MolvaneTindrelAudioProcessor processor;
        auto xml = xmlOf (save (processor));
        xml->setAttribute ("squirrelLocks", c.locks);
        xml->setAttribute ("squirrelPins", c.pins);
        xml->setAttribute ("squirrelFocus", c.focus);
        load (processor, blockOf (*xml));
        EXPECT_EQ (processor.sessionModel().taming(), c.expected);
    }
}

// A state saved before the session had a version: parameters, route and scenes load as they
// always did; the program and the editor's size, which it does not hold, stay as they were.
TEST (Session, StateOfTheFirstFormatLoads)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE (fixture ("state-v1.bin").loadFileAsData (saved));
    const auto xml = xmlOf (saved);
    ASSERT_NE (xml, nullptr);
    ASSERT_FALSE (xml->hasAttribute ("version"));

    MolvaneTindrelAudioProcessor processor;
    processor.setCurrentProgram (7);
    processor.sessionModel().setEditorSize (900, 598);
    load (processor, saved);

    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_EQ (processor.sessionModel().editorSize(), juce::Rectangle<int> (900, 598));
    EXPECT_EQ (processor.routing().requestedRoute(), xml->getIntAttribute ("route"));
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        // The first format writes no value for a parameter still at its default.
        auto& parameter = param (processor, child->getStringAttribute ("id").toRawUTF8());
        const float expected = child->hasAttribute ("value") ? (float) child->getDoubleAttribute ("value")
                                                              : parameter.convertFrom0to1 (parameter.getDefaultValue());
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getValue()), expected) << child->getStringAttribute ("id");
    }
    int stored = 0;
    for (auto* scene : xml->getChildWithTagNameIterator ("SCENE"))
    {
        const int s = scene->getIntAttribute ("idx");
        ++stored;
        EXPECT_TRUE (processor.scenes().isStored (s));
        EXPECT_EQ (processor.scenes().route (s), scene->getIntAttribute ("route"));
        EXPECT_EQ (processor.scenes().values (s)[0], (float) scene->getDoubleAttribute ("gon"));
    }
    EXPECT_GT (stored, 0) << "the fixture holds scenes";

    // Saved again, it carries the first format's content unchanged, with the session's additions.
    const auto again = xmlOf (save (processor));
    for (auto* child : xml->getChildWithTagNameIterator ("SCENE"))
    {
        const auto* match = again->getChildByAttribute ("idx", child->getStringAttribute ("idx"));
        ASSERT_NE (match, nullptr);
        EXPECT_TRUE (match->isEquivalentTo (child, false)) << match->toString();
    }
}

// A load from a host's thread races a morph tick on the message thread. The tick is started at
// the worst moment, when the load has just restored the morph but not yet the rest and has not
// settled the morph's bookkeeping: it must wait for the load, then find nothing to do, so the
// processor ends with exactly the loaded values.
TEST (Session, LoadRacingAMorphTickEndsWithTheLoadedValues)
{
    // Scenes A and B differ; the state stands at B's morph position with values of its own.
    MolvaneTindrelAudioProcessor source;
    source.captureScene (0);
    setPlain (source, "gsize", 0.9f);
    setPlain (source, "won", 1.0f);
    setPlain (source, "foct", 0.7f);
    source.captureScene (1);
    setPlain (source, IDs::morph, 1.0f);
    source.applyMorph();
    setPlain (source, "gsize", 0.33f);
    setPlain (source, "con", 1.0f);
    setPlain (source, "cbits", 0.5f);
    const auto saved = save (source);
    const auto expected = valuesOf (source);

    MolvaneTindrelAudioProcessor target;
    target.captureScene (0);
    setPlain (target, "gsize", 0.1f);
    target.captureScene (1);
    target.applyMorph();

    struct TickWhenMorphMoves final : juce::AudioProcessorParameter::Listener
    {
        explicit TickWhenMorphMoves (MolvaneTindrelAudioProcessor& p) : processor (p) {}
        void parameterValueChanged (int, float) override
        {
            if (tick.joinable())
                return;
            tick = std::thread ([this] { processor.applyMorph(); ticked = true; });
            std::this_thread::sleep_for (std::chrono::milliseconds (30)); // room for the tick to run, if it could
            tickedDuringLoad = ticked.load();
        }
        void parameterGestureChanged (int, bool) override {}

        MolvaneTindrelAudioProcessor& processor;
        std::thread tick;
        std::atomic<bool> ticked { false };
        bool tickedDuringLoad = false;
    } listener (target);

    auto& morph = param (target, IDs::morph);
    morph.addListener (&listener);
    load (target, saved);
    morph.removeListener (&listener);
    ASSERT_TRUE (listener.tick.joinable()) << "the load moved the morph";
    listener.tick.join();

    EXPECT_FALSE (listener.tickedDuringLoad) << "the tick waited for the load";
    EXPECT_TRUE (listener.ticked);
    EXPECT_EQ (valuesOf (target), expected);
    target.applyMorph();
    EXPECT_EQ (valuesOf (target), expected) << "the next tick leaves the load alone too";
}

// The host's thread saves, loads and changes programs while the audio thread plays and the
// message thread morphs, stores and recalls scenes. Run under ThreadSanitizer this shows any
// data race; anywhere, every save must load back as a complete state.
TEST (Session, StateCallsFromAHostThreadWhileMorphingAndPlaying)
{
    MolvaneTindrelAudioProcessor processor;
    for (auto* id : IDs::stageOn)
        setPlain (processor, id, 1.0f);
    processor.prepareToPlay (48000.0, 256);
    const auto firstState = save (processor);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, ticks { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);
        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < 256; ++j)
                    buffer.setSample (ch, j, random.nextFloat() - 0.5f);
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    std::thread host ([&]
    {
        juce::MemoryBlock state = firstState;
        for (int i = 0; ! stop; ++i)
        {
            switch (i % 3)
            {
                case 0: state = save (processor); ++saves; break;
                case 1: load (processor, state); break;
                case 2: processor.setCurrentProgram (i % processor.getNumPrograms()); break;
            }
            const auto xml = xmlOf (state);
            ASSERT_NE (xml, nullptr);
            int params = 0;
            for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                params += child != nullptr ? 1 : 0;
            EXPECT_EQ (params, molvane::params::numParameters) << "a save holds every parameter";
        }
    });

    // The message thread's part: the morph timer, scene stores and recalls.
    auto& morph = param (processor, IDs::morph);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
    {
        if (i % 7 == 0)
            processor.captureScene (i % 4);
        if (i % 5 == 0)
        {
            morph.setValueNotifyingHost (morph.convertTo0to1 ((float) (i % 4)));
            processor.forceNextMorph();
        }
        else
            morph.setValueNotifyingHost (morph.convertTo0to1 (std::fmod (0.37f * (float) i, 3.0f)));
        processor.applyMorph();
        ++ticks;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop = true;
    audio.join();
    host.join();

    EXPECT_GT (saves.load(), 10);
    EXPECT_GT (ticks.load(), 100);
    EXPECT_GT (blocks.load(), 10);

    // Every scene in a save is whole: all 39 values and the route, or no element at all.
    const auto xml = xmlOf (save (processor));
    for (auto* scene : xml->getChildWithTagNameIterator ("SCENE"))
        EXPECT_EQ (scene->getNumAttributes(), 2 + (int) MolvaneTindrelAudioProcessor::sceneParamIds().size());
}
