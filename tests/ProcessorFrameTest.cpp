/*
 * Checks the plug-in processor as a host first meets it: its fixed properties and buses, the
 * channel layouts it takes, its state before and after preparation, and its editor. Each test
 * builds its own processor, so nothing carries over from one to the next. The tests read through
 * the processor's parts (routing, scenes, squirrel, output and stages), while setPlain and rig
 * change a control or an internal value beforehand. Controls are set before prepareToPlay, because
 * the tests expect preparation to take the stage mixes straight from them, with no audio block
 * run.
 */
#include "TestHelpers.h"
#include "stages/StageRegistry.h"

#include <gtest/gtest.h>

using namespace molvane::test;

TEST (ProcessorFrame, HostFacingProperties)
{
    MolvaneTindrelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Molvane Tindrel");
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    for (bool isInput : { true, false })
    {
        auto* bus = processor.getBus (isInput, 0);
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }
}

TEST (ProcessorFrame, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    // The two sides must match and be mono or stereo: a matching quadraphonic pair is refused, and
    // so is stereo fed by a disabled input.
    const std::tuple<Set, Set, bool> cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::stereo(), Set::quadraphonic(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    MolvaneTindrelAudioProcessor processor;
    for (const auto& [in, out, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), accepted)
            << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST (ProcessorFrame, StartsWithIdentityRouteAndDefaultScenes)
{
    MolvaneTindrelAudioProcessor processor;
    // 5517840 is 0x543210, the identity route: one hex digit per slot with slot 0 lowest, so slot
    // n holds stage n.
    EXPECT_EQ (processor.routing().publishedRoute(), 5517840);
    EXPECT_EQ (processor.routing().publishedMuteMask(), 0);
    EXPECT_EQ (processor.squirrel().hops(), 0);
    // -1 stands for no request waiting, which cannot collide with a packed route.
    EXPECT_EQ (processor.routing().requestedRoute(), -1);
    EXPECT_EQ (processor.routing().current(), (std::array<int, 6> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_FALSE (processor.routing().isTransitionPending());
    EXPECT_EQ (processor.scenes().morphApplied(), 0.0f);
    // No seed has been applied yet. Since -1 lies outside the seed range, even the default seed
    // counts as a change at the first preparation.
    EXPECT_EQ (processor.squirrel().appliedSeed(), -1);
    EXPECT_EQ (processor.output().limiterGain(), 1.0f);

    // Scene values lie in the order of this ID list, so index i means the same parameter in both.
    // An unstored scene must already hold every control's normalized default and the identity
    // route.
    const auto& ids = MolvaneTindrelAudioProcessor::sceneParamIds();
    for (size_t scene = 0; scene < 4; ++scene)
    {
        EXPECT_FALSE (processor.scenes().isStored (scene));
        EXPECT_EQ (processor.scenes().route (scene), 0x543210);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ (processor.scenes().values (scene)[i], param (processor, ids[i]).getValue()) << ids[i];
    }
}

TEST (ProcessorFrame, StagesInIndexOrderWiredToTheirMixControls)
{
    MolvaneTindrelAudioProcessor processor;
    const char* names[] { "GRANULE", "WHIRL", "CRUSH", "FUZZ", "STUTTER", "FROST" };
    // The mixes run 0.05, 0.15 up to 0.55. Each stage gets a different one, so two stages wired to
    // each other's control would fail.
    for (size_t s = 0; s < 6; ++s)
        setPlain (processor, IDs::stageMix[s], 0.1f * (float) s + 0.05f);
    processor.prepareToPlay (48000.0, 512);
    for (size_t s = 0; s < 6; ++s)
    {
        EXPECT_STREQ (processor.stage (s).name(), names[s]);
        EXPECT_STREQ (molvane::stages::nameOf ((int) s), names[s]) << "the route display's name";
        EXPECT_EQ (molvane::stages::registry()[s].owner, molvane::params::stageOwner ((int) s)) << "controls from its owner's rows";
        // A stage's mix starts at its own mix control.
        EXPECT_NEAR (processor.stage (s).stageMix().current(), 0.1f * (float) s + 0.05f, 1e-6f);
    }
}

TEST (ProcessorFrame, PrepareSizesEveryStageAndKeepsLimiterGain)
{
    MolvaneTindrelAudioProcessor processor;
    setPlain (processor, IDs::stageMix[3], 0.25f);
    // Set once, before both preparations, and checked after the loop: the limiter gain has to
    // survive a change of rate and block size, while the level matchers are expected at 1.
    rig (processor).output().setLimiterGain (0.5f);

    for (const auto& [rate, block] : { std::pair { 44100.0, 256 }, std::pair { 96000.0, 1024 } })
    {
        processor.prepareToPlay (rate, block);
        EXPECT_EQ (processor.sampleRate(), rate);
        EXPECT_EQ (processor.output().dryCopy().getNumChannels(), 2);
        EXPECT_EQ (processor.output().dryCopy().getNumSamples(), block);
        for (int s = 0; s < IDs::numStages; ++s)
            EXPECT_EQ (processor.stage (s).levelMatcher().gain(), 1.0f);
        // 0.25 has an exact binary form, so plain equality holds here.
        EXPECT_EQ (processor.stage (3).stageMix().current(), 0.25f);
        EXPECT_EQ (processor.stage (0).stageMix().current(), 1.0f);
        EXPECT_EQ (processor.routing().duck(), 0.0f);
        // Zero samples to go means that the first block may hop at once.
        EXPECT_EQ (processor.squirrel().samplesToNextHop(), 0.0);
    }
    EXPECT_EQ (processor.output().limiterGain(), 0.5f);
}

TEST (ProcessorFrame, CreatesAnEditor)
{
    MolvaneTindrelAudioProcessor processor;
    // Declared after the processor, so it is destroyed first; a JUCE editor still uses its
    // processor while it is being destroyed.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 0);
}
