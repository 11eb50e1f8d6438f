/*
 * Checks the factory programs through the processor's host interface: their names and range, what
 * loading one sets, and what it must leave alone. The tests put a processor into a known state,
 * call setCurrentProgram, and compare parameter values, scenes or session flags with what was
 * there before or with fixed expectations. Loading also draws a new seed, so comparisons of whole
 * parameter sets after a load have to leave that parameter out.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
// Collects the normalised values in host order, so two results can be compared element by element
// and a position always means the same parameter.
std::vector<float> allValues (MolvaneTindrelAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Compares the text of the ids, not their pointers, so an id read from a parameter matches the
// constant in the list.
bool isKept (const juce::String& id)
{
    const auto& keep = IDs::presetKeepList();
    return std::any_of (keep.begin(), keep.end(), [&] (const char* k) { return id == k; });
}
} // namespace

TEST (FactoryPresets, TwelveNamedProgramsAndNoneOutsideTheRange)
{
    MolvaneTindrelAudioProcessor processor;
    const char* names[] { "Init - Clean Slate", "Loop Chopper", "Half-Time Ghost", "Soundscape Drifter",
                          "Tape Wobble", "Rabid Vandal", "Glitch Market", "Frozen Cathedral",
                          "Broken Tape", "Winter Radio", "Octave Shrine", "Rodent Rave" };
    // An assertion that stops the test, since the loop below relies on there being twelve
    // programs.
    ASSERT_EQ (processor.getNumPrograms(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (processor.getProgramName (i), names[i]);
    // 12 is the first index past the end, as programs count from 0.
    for (int i : { 12, -1, 1000 })
        EXPECT_TRUE (processor.getProgramName (i).isEmpty()) << i;

    // Renaming is accepted without effect: the factory name must still be there afterwards.
    processor.changeProgramName (3, "Mine");
    EXPECT_EQ (processor.getProgramName (3), "Soundscape Drifter");
}

TEST (FactoryPresets, OutOfRangeProgramsChangeNothing)
{
    MolvaneTindrelAudioProcessor processor;
    // Starts from a program other than 0, so that falling back to the first one on a bad index
    // would be noticed.
    processor.setCurrentProgram (4);
    const auto before = allValues (processor);
    for (int i : { 12, -1 })
    {
        processor.setCurrentProgram (i);
        EXPECT_EQ (processor.getCurrentProgram(), 4);
        EXPECT_EQ (allValues (processor), before) << i;
    }
}

TEST (FactoryPresets, EveryPresetLeavesTheKeepListAndTheScenesAlone)
{
    MolvaneTindrelAudioProcessor processor;
    setPlain (processor, IDs::in, -7.5f);
    setPlain (processor, IDs::out, 3.2f);
    setPlain (processor, IDs::mix, 0.42f);
    setPlain (processor, IDs::limit, 0.0f);
    setPlain (processor, IDs::morph, 2.25f);
    // Not among the values checked after each load, so presets are free to change it; the captured
    // scene must stay as it was even so.
    setPlain (processor, "frsmr", 0.9f);
    processor.captureScene (1);
    // A copy, not a reference. Comparing the live bank with itself would pass whatever a preset
    // did to it.
    const SceneBank scenes = processor.scenes();

    // The programs are loaded one after another on the same processor, so a kept value lost to any
    // of them shows up from that program on.
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        EXPECT_EQ (processor.getCurrentProgram(), program);
        const std::pair<const char*, float> kept[] {
            { IDs::in, -7.5f }, { IDs::out, 3.2f }, { IDs::mix, 0.42f }, { IDs::limit, 0.0f }, { IDs::morph, 2.25f },
        };
        for (const auto& [id, value] : kept)
            EXPECT_NEAR (processor.parameters().getRawParameterValue (id)->load(), value, 1e-6f) << id << " after " << program;
        EXPECT_TRUE (processor.scenes().isStored (1));
        EXPECT_TRUE (processor.scenes() == scenes) << "scenes, their routes and stored flags are kept";
    }
}

TEST (FactoryPresets, InitReturnsEverythingButTheSeedToDefaults)
{
    MolvaneTindrelAudioProcessor processor;
    // Loads another preset first, so that Init has values to undo rather than starting from a new
    // processor.
    processor.setCurrentProgram (11);
    processor.setCurrentProgram (0);
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // The seed is drawn afresh on each load and the keep list is not touched by presets, so
        // neither has to be at its default here.
        if (ranged->getParameterID() == IDs::sqseed || isKept (ranged->getParameterID()))
            continue;
        EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
    }
}

TEST (FactoryPresets, LoopChopperSetsItsValuesOverACleanSlate)
{
    MolvaneTindrelAudioProcessor processor;
    // Moved away from its default of 0.45 beforehand. The preset does not set it, so only the
    // reset to defaults can bring it back.
    setPlain (processor, "wrate", 0.9f);
    processor.setCurrentProgram (1);

    auto raw = [&] (const char* id) { return processor.parameters().getRawParameterValue (id)->load(); };
    // Both division parameters hold index 3 but read differently, "1/16" and "1/2", because each
    // has its own list of choices. Checking value and text together catches a change to either
    // list.
    EXPECT_EQ (raw ("gdiv"), 3.0f);
    EXPECT_EQ (param (processor, "gdiv").getCurrentValueAsText(), "1/16");
    EXPECT_EQ (raw ("sqdiv"), 3.0f);
    EXPECT_EQ (param (processor, "sqdiv").getCurrentValueAsText(), "1/2");
    EXPECT_NEAR (raw ("cbits"), 5.0f / 14.0f, 1e-6f);
    EXPECT_EQ (param (processor, "cbits").getCurrentValueAsText(), "11 bit");
    EXPECT_NEAR (raw ("wrate"), 0.45f, 1e-6f) << "not named by the preset: back to its default";
    EXPECT_EQ (raw ("con"), 1.0f);
    EXPECT_EQ (raw ("won"), 0.0f);
    EXPECT_NEAR (raw ("cmix"), 0.6f, 1e-6f);
    EXPECT_NEAR (raw ("sqrabid"), 0.3f, 1e-6f);
}

TEST (FactoryPresets, ApplyingTwiceDiffersOnlyInTheSeed)
{
    MolvaneTindrelAudioProcessor processor;
    // A set drops repeats, so the final check needs just two different seeds in five loads and
    // tolerates a chance repeat.
    std::set<float> seeds;
    std::vector<float> first;
    for (int round = 0; round < 5; ++round)
    {
        processor.setCurrentProgram (5);
        auto values = allValues (processor);
        seeds.insert (processor.parameters().getRawParameterValue (IDs::sqseed)->load());
        // Blanks the one value that may differ, so the rest can be compared exactly. The index
        // depends on the host order of the parameters and must follow if one is inserted before
        // the seed.
        values[6] = 0.0f; // sqseed, host index 6
        if (round == 0)
            first = values;
        EXPECT_EQ (values, first) << "round " << round;
    }
    EXPECT_GT (seeds.size(), 1u) << "each application draws a fresh seed";
}

// A program change, from the host or the editor, gives the preset as it comes: the name loses
// its edited mark and no scene stays active; one out of range leaves both as they were.
TEST (FactoryPresets, AProgramChangeClearsTheEditedMarkAndTheActiveScene)
{
    // Program 3 is valid and clears both, with -1 standing for no active scene. Programs 12 and -1
    // lie just outside either end, so the values set before the call must remain.
    const struct { int program; bool modified; int activeScene; } cases[] {
        { 3, false, -1 },
        { 12, true, 2 },
        { -1, true, 2 },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case, with both marks set by hand, so no case depends on what
        // the one before it cleared.
        MolvaneTindrelAudioProcessor p;
        p.sessionModel().setModified (true);
        p.sessionModel().setActiveScene (2);
        p.setCurrentProgram (c.program);
        EXPECT_EQ (p.sessionModel().isModified(), c.modified) << c.program;
        EXPECT_EQ (p.sessionModel().activeScene(), c.activeScene) << c.program;
    }
}
