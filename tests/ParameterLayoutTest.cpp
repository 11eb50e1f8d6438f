/*
 * Compares the processor's whole parameter set, as a host enumerates it, with expected values
 * written out by hand, so a change to an order, ID, range or default shows up as a failure. The
 * first test walks the host's list and the table side by side by index; the others look parameters
 * up by ID or compare ID lists. Expected values are in plain units while the host works from 0 to
 * 1, so the checks convert between the two.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
enum class Kind { Float, Bool, Int, Choice };

// The numbers are plain, unnormalised values, held as floats whatever the kind: a switch is 0 to 1
// in steps of 1, and a beat choice is 0 to 7, the index of one of eight entries.
struct ParamRow
{
    const char* id;
    const char* name;
    Kind kind;
    float min, max, step, skew, def;
};

constexpr float f = 0.001f;

// Host order, ranges, steps, skews and defaults of all 45 parameters.
const ParamRow table[] {
    { "in", "Input", Kind::Float, -24, 24, 0.1f, 1, 0 },
    { "out", "Output", Kind::Float, -24, 24, 0.1f, 1, 0 },
    { "mix", "Mix", Kind::Float, 0, 1, f, 1, 1 },
    { "sqon", "Squirrel On", Kind::Bool, 0, 1, 1, 1, 1 },
    { "sqpace", "Pace", Kind::Float, 0.05f, 8, 0.01f, 0.4f, 0.8f },
    { "sqrabid", "Rabid", Kind::Float, 0, 1, f, 1, 0.25f },
    { "sqseed", "Seed", Kind::Int, 0, 65535, 1, 1, 21676 },
    { "gon", "Granule On", Kind::Bool, 0, 1, 1, 1, 1 },
    { "gsize", "Granule Size", Kind::Float, 0, 1, f, 1, 0.25f },
    { "gscan", "Granule Scan", Kind::Float, 0, 1, f, 1, 0.55f },
    { "gpitch", "Granule Pitch", Kind::Float, 0, 1, f, 1, 0.5f },
    { "gmix", "Granule Mix", Kind::Float, 0, 1, f, 1, 1 },
    { "won", "Whirl On", Kind::Bool, 0, 1, 1, 1, 0 },
    { "wrate", "Whirl Rate", Kind::Float, 0, 1, f, 1, 0.45f },
    { "wdepth", "Whirl Depth", Kind::Float, 0, 1, f, 1, 0.5f },
    { "wfb", "Whirl Feedback", Kind::Float, 0, 1, f, 1, 0.3f },
    { "wmix", "Whirl Mix", Kind::Float, 0, 1, f, 1, 1 },
    { "con", "Crush On", Kind::Bool, 0, 1, 1, 1, 0 },
    { "cbits", "Crush Bits", Kind::Float, 0, 1, 1.0f / 14.0f, 1, 2.0f / 14.0f },
    { "crate", "Crush Rate", Kind::Float, 0, 1, f, 1, 0.85f },
    { "cdrift", "Crush Drift", Kind::Float, 0, 1, f, 1, 0.3f },
    { "cmix", "Crush Mix", Kind::Float, 0, 1, f, 1, 1 },
    { "fon", "Fuzz On", Kind::Bool, 0, 1, 1, 1, 0 },
    { "fdrive", "Fuzz Drive", Kind::Float, 0, 1, f, 1, 0.35f },
    { "foct", "Fuzz Octave", Kind::Float, 0, 1, f, 1, 0.2f },
    { "ftone", "Fuzz Tone", Kind::Float, 0, 1, f, 1, 0.6f },
    { "fmix", "Fuzz Mix", Kind::Float, 0, 1, f, 1, 1 },
    { "ston", "Stutter On", Kind::Bool, 0, 1, 1, 1, 0 },
    { "stlen", "Stutter Length", Kind::Float, 0, 1, 0.25f, 1, 0.5f },
    { "stchance", "Stutter Chance", Kind::Float, 0, 1, f, 1, 0.5f },
    { "stdecay", "Stutter Decay", Kind::Float, 0, 1, f, 1, 0.5f },
    { "stmix", "Stutter Mix", Kind::Float, 0, 1, f, 1, 1 },
    { "fron", "Frost On", Kind::Bool, 0, 1, 1, 1, 0 },
    { "frfrz", "Frost Freeze", Kind::Float, 0, 1, f, 1, 0 },
    { "frsmr", "Frost Smear", Kind::Float, 0, 1, f, 1, 0.4f },
    { "frshn", "Frost Shimmer", Kind::Float, 0, 1, f, 1, 0.25f },
    { "frmix", "Frost Mix", Kind::Float, 0, 1, f, 1, 1 },
    { "gsync", "Granule Sync", Kind::Bool, 0, 1, 1, 1, 0 },
    { "gdiv", "Granule Beat", Kind::Choice, 0, 7, 1, 1, 3 },
    { "wsync", "Whirl Sync", Kind::Bool, 0, 1, 1, 1, 0 },
    { "wdiv", "Whirl Beat", Kind::Choice, 0, 7, 1, 1, 4 },
    { "sqsync", "Pace Sync", Kind::Bool, 0, 1, 1, 1, 0 },
    { "sqdiv", "Pace Beat", Kind::Choice, 0, 7, 1, 1, 3 },
    { "limit", "Limiter", Kind::Bool, 0, 1, 1, 1, 1 },
    { "morph", "Morph", Kind::Float, 0, 3, f, 1, 0 },
};

// The kind as a host tells it.
Kind kindOf (juce::RangedAudioParameter* p)
{
    // Switches come first because a JUCE bool parameter also reports itself as discrete and would
    // otherwise be taken for a choice.
    if (p->isBoolean()) return Kind::Bool;
    if (p->isDiscrete()) return Kind::Choice;
    const auto& range = p->getNormalisableRange();
    // The interval alone does not decide it; the step count must cover each whole number of the
    // range: the seed's 0 to 65535 gives 65535 + 1 = 65536 steps.
    if (range.interval == 1.0f && p->getNumSteps() == (int) range.getRange().getLength() + 1) return Kind::Int;
    return Kind::Float;
}
} // namespace

TEST (ParameterLayout, AllParametersInHostOrderWithRangesAndDefaults)
{
    MolvaneTindrelAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), IDs::numParameters);
    // The loop below reads both lists with one index, so a differing length has to stop the test
    // before it reads past the table.
    ASSERT_EQ ((int) std::size (table), IDs::numParameters);
    EXPECT_EQ (processor.parameters().state.getType().toString(), "PARAMS");

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = table[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << i;
        SCOPED_TRACE (row.id);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (kindOf (p), row.kind);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_TRUE (p->getLabel().isEmpty());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // getDefaultValue is normalised, so it is turned back into plain units first; the
        // conversion also snaps to the step, which brings the seed back to exactly 21676.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.def, 1e-6f);
        EXPECT_NEAR (processor.parameters().getRawParameterValue (row.id)->load(), row.def, 1e-6f);
    }
}

TEST (ParameterLayout, CrushBitsStartsOffItsGridAndReportsTheNearestStep)
{
    MolvaneTindrelAudioProcessor processor;
    auto* bits = processor.parameters().getParameter ("cbits");
    ASSERT_NE (bits, nullptr);
    // 0.15 lies 0.15 x 14 = 2.1 steps along the grid, so it settles on step 2, or 2/14. The table
    // keeps the unsnapped 0.15, while the host default, the raw value and the text show the
    // snapped one: two bits down from 16.
    EXPECT_EQ (molvane::params::find ("cbits")->defaultValue, 0.15f);
    EXPECT_FLOAT_EQ (bits->getDefaultValue(), 2.0f / 14.0f);
    EXPECT_FLOAT_EQ (processor.parameters().getRawParameterValue ("cbits")->load(), 2.0f / 14.0f);
    EXPECT_EQ (bits->getCurrentValueAsText(), "14 bit");
}

TEST (ParameterLayout, SteppedControlsSnapToTheirGrid)
{
    MolvaneTindrelAudioProcessor processor;
    // Worked in steps: 0.2 x 14 = 2.8 goes to 3 and 0.97 x 14 = 13.58 to 14; 0.3 / 0.25 = 1.2 goes
    // to 1 and 0.9 / 0.25 = 3.6 to 4; 0.9996 is 999.6 thousandths and reaches the end.
    const std::tuple<const char*, float, float> cases[] {
        { "cbits", 0.2f, 3.0f / 14.0f }, { "cbits", 0.97f, 1.0f },
        { "stlen", 0.3f, 0.25f },        { "stlen", 0.9f, 1.0f },
        { "gsize", 0.12345f, 0.123f },   { "frfrz", 0.9996f, 1.0f },
    };
    for (const auto& [id, asked, expected] : cases)
    {
        molvane::test::setPlain (processor, id, asked);
        EXPECT_NEAR (processor.parameters().getRawParameterValue (id)->load(), expected, 1e-6f) << id << " " << asked;
    }
}

TEST (ParameterLayout, StageTablesMatchTheLayout)
{
    MolvaneTindrelAudioProcessor processor;
    for (int s = 0; s < IDs::numStages; ++s)
    {
        const auto i = (size_t) s;
        // A stage's switch, three knobs and mix are held in separate arrays that share the stage
        // index, so an entry out of place pairs an ID with another parameter's name.
        const std::pair<const char*, const char*> pairs[] {
            { IDs::stageOn[i], IDs::stageOnName[i] },  { IDs::stageM0[i], IDs::stageM0Name[i] },
            { IDs::stageM1[i], IDs::stageM1Name[i] },  { IDs::stageM2[i], IDs::stageM2Name[i] },
            { IDs::stageMix[i], IDs::stageMixName[i] },
        };
        for (const auto& [id, name] : pairs)
        {
            auto* p = processor.parameters().getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            EXPECT_EQ (p->getName (100), name);
        }
    }
}

TEST (ParameterLayout, SceneListHoldsEverythingButLevelsMixLimiterMorphAndSeed)
{
    // The order counts as well as the content, because whole vectors are compared. Here the sync
    // and beat IDs follow their own stage, unlike the host order, where they come near the end.
    const std::vector<std::string> expected {
        "gon", "gsize", "gscan", "gpitch", "gmix", "gsync", "gdiv",
        "won", "wrate", "wdepth", "wfb", "wmix", "wsync", "wdiv",
        "con", "cbits", "crate", "cdrift", "cmix",
        "fon", "fdrive", "foct", "ftone", "fmix",
        "ston", "stlen", "stchance", "stdecay", "stmix",
        "fron", "frfrz", "frsmr", "frshn", "frmix",
        "sqon", "sqpace", "sqrabid", "sqsync", "sqdiv",
    };
    const auto& ids = MolvaneTindrelAudioProcessor::sceneParamIds();
    EXPECT_EQ (std::vector<std::string> (ids.begin(), ids.end()), expected);
    // Equal addresses mean that repeated calls hand out the same list instead of a new one.
    EXPECT_EQ (&ids, &MolvaneTindrelAudioProcessor::sceneParamIds());

    // These five, the 39 scene IDs and the seed make up all 45 parameters; the seed is in neither
    // list.
    const auto& keep = IDs::presetKeepList();
    EXPECT_EQ (std::vector<std::string> (keep.begin(), keep.end()),
               (std::vector<std::string> { "in", "out", "mix", "limit", "morph" }));
}
