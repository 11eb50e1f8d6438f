/*
 * Holds the production parameter table against what the host sees, what the value texts say and
 * what the editor writes on its controls. Each table row is matched with the hosted parameter at
 * the same index; beat lists, index rounding and the mappings to physical units are then checked
 * against literal figures. For the mappings, the displayed text is also parsed back into a number,
 * and the mapped value has to lie within that text's rounding. The last test opens an editor and
 * reads its captions.
 */
#include "EditorTestSupport.h"
#include "parameters/ParameterTable.h"

#include <gtest/gtest.h>

#include <vector>

using namespace molvane::test;
namespace params = molvane::params;

namespace
{
// The kind as a host tells it: a switch, a list of choices, whole numbers in steps of one, or
// a continuous number.
params::Kind kindOf (juce::RangedAudioParameter* p)
{
    if (p->isBoolean()) return params::Kind::toggle;
    // A beat choice also has a step of 1 and one step per entry, so it would pass the whole-number
    // test below; the discrete check has to come before it.
    if (p->isDiscrete()) return params::Kind::choice;
    const auto& range = p->getNormalisableRange();
    if (range.interval == 1.0f && p->getNumSteps() == (int) range.getRange().getLength() + 1) return params::Kind::whole;
    return params::Kind::number;
}

std::vector<std::string> strings (const juce::StringArray& a)
{
    std::vector<std::string> list;
    for (const auto& s : a)
        list.push_back (s.toStdString());
    return list;
}

template <std::size_t N>
std::vector<std::string> strings (const std::array<const char*, N>& a) { return { a.begin(), a.end() }; }

// A value text read back as a number in the mapping's unit, with the margin its rounding leaves.
struct ReadText
{
    double value = 0.0;
    // Half of the last decimal place shown, scaled like the value.
    double margin = 0.0;
    std::string unit;
};

// Splits a text into its leading number and the rest. For "12.5 ms" the number has one decimal, so
// the value is 12.5 x 0.001 = 0.0125 s and the margin 0.5 x 0.1 x 0.001 = 0.00005 s. A text with
// no leading number reads as 0.
ReadText readText (const juce::String& text)
{
    const auto number = text.initialSectionContainingOnly ("+-0123456789.");
    auto unit = text.substring (number.length()).trim();
    const int decimals = number.containsChar ('.') ? number.length() - number.indexOfChar ('.') - 1 : 0;
    double scale = 1.0;
    // The mappings are compared in seconds and hertz, so ms and kHz are brought to those; other
    // units pass through unscaled.
    if (unit == "ms") { scale = 0.001; unit = "s"; }
    if (unit == "kHz") { scale = 1000.0; unit = "Hz"; }
    return { number.getDoubleValue() * scale, 0.5 * std::pow (10.0, -decimals) * scale, unit.toStdString() };
}
} // namespace

TEST (ParameterTable, EveryRowIsTheParameterTheHostSees)
{
    MolvaneTindrelAudioProcessor processor;
    const auto& hosted = processor.getParameters();
    ASSERT_EQ (hosted.size(), (int) params::table.size());

    for (size_t i = 0; i < params::table.size(); ++i)
    {
        const auto& row = params::table[i];
        // Numbers show their own text; switches, choices and whole numbers the framework's.
        EXPECT_EQ (row.toText != nullptr, row.kind == params::Kind::number) << row.id;
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (hosted[(int) i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), params::versionHint);
        EXPECT_EQ (kindOf (p), row.kind);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.min);
        EXPECT_EQ (range.end, row.max);
        EXPECT_EQ (range.interval, row.step);
        EXPECT_EQ (range.skew, row.skew);
        // The host snaps a default to its grid, as it does every value.
        EXPECT_EQ (p->getDefaultValue(), p->convertTo0to1 (row.defaultValue));
        EXPECT_FLOAT_EQ (processor.parameters().getRawParameterValue (row.id)->load(), p->convertFrom0to1 (p->getDefaultValue()));
        // The address is compared, so find has to return the table's own row and not a copy or a
        // duplicate elsewhere.
        EXPECT_EQ (params::find (row.id), &row);

        if (row.kind == params::Kind::choice)
            EXPECT_EQ (strings (p->getAllValueStrings()), strings (params::choiceStrings (row)));

        // The host's text is the row's own text function wherever the row has one.
        if (row.toText != nullptr)
        {
            // Both ends and points between the steps; convertFrom0to1 snaps to the step, so the
            // row's function is given a value the parameter can really take.
            for (float normalised : { 0.0f, 0.137f, 0.5f, 0.862f, 1.0f })
            {
                const float plain = p->convertFrom0to1 (normalised);
                EXPECT_EQ (p->getText (normalised, 100), row.toText (plain)) << plain;
            }
        }
    }
    EXPECT_EQ (params::find ("nosuch"), nullptr);
}

TEST (ParameterTable, BeatSelectionsGiveTodaysLengthsAndLabels)
{
    // labels and beats are the literal expectation; the derived pair comes from the production
    // arrays, and beatsAt is the production lookup by index.
    struct Selection
    {
        const char* name;
        std::vector<std::string> labels;
        std::vector<double> beats;
        std::vector<std::string> derivedLabels;
        std::vector<double> derivedBeats;
        double (*beatsAt) (int);
    };
    // A beat is a quarter note, so 1/16 is 0.25 and a bar is 4. A triplet lasts two thirds of its
    // plain note: 1/16T is 0.25 x 2/3 = 1/6 and 1/8T is 0.5 x 2/3 = 1/3.
    const Selection selections[] {
        { "sync",
          { "1/16", "1/8", "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS" },
          { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 },
          strings (params::syncBeatLabels),
          { params::syncBeatTable.begin(), params::syncBeatTable.end() },
          params::syncBeats },
        { "granule",
          { "1/64", "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4", "1/2" },
          { 0.0625, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0 },
          strings (params::granuleBeatLabels),
          { params::granuleBeatTable.begin(), params::granuleBeatTable.end() },
          params::granuleBeats },
        { "stutter",
          { "1/32", "1/16T", "1/16", "1/8", "1/4" },
          { 0.125, 1.0 / 6.0, 0.25, 0.5, 1.0 },
          strings (params::stutterBeatLabels),
          { params::stutterBeatTable.begin(), params::stutterBeatTable.end() },
          params::stutterBeats },
    };

    for (const auto& s : selections)
    {
        SCOPED_TRACE (s.name);
        EXPECT_EQ (s.derivedLabels, s.labels);
        EXPECT_EQ (s.derivedBeats, s.beats);
        const int last = (int) s.beats.size() - 1;
        for (int i = 0; i <= last; ++i)
            EXPECT_EQ (s.beatsAt (i), s.beats[(size_t) i]) << i;
        // An index outside the table is held to the nearest end instead of reading beyond it.
        EXPECT_EQ (s.beatsAt (-1), s.beats.front()) << "below the first entry";
        EXPECT_EQ (s.beatsAt (last + 1), s.beats.back()) << "past the last entry";
    }

    // The host's beat choices read the same labels.
    MolvaneTindrelAudioProcessor processor;
    // These point into selections by position, 0 for sync and 1 for granule, so reordering that
    // array changes which labels are expected.
    const std::pair<const char*, const Selection*> choices[] {
        { IDs::gdiv, &selections[1] }, { IDs::wdiv, &selections[0] }, { IDs::sqdiv, &selections[0] },
    };
    for (const auto& [id, selection] : choices)
    {
        EXPECT_EQ (strings (param (processor, id).getAllValueStrings()), selection->labels) << id;
    }
}

TEST (ParameterTable, ChoiceIndexRoundsAndStaysInsideTheSelection)
{
    // A half rounds up, so 2.5 gives 3, and the result is held between 0 and count - 1: 9 of 8
    // entries gives 7 and -3 gives 0.
    const std::tuple<float, int, int> cases[] {
        { 0.0f, 8, 0 }, { 2.49f, 8, 2 }, { 2.5f, 8, 3 }, { 7.0f, 8, 7 }, { 9.0f, 8, 7 }, { -3.0f, 8, 0 },
    };
    for (const auto& [choice, count, expected] : cases)
        EXPECT_EQ (params::choiceIndex (choice, count), expected) << choice;

    // Stutter's Length stands on five steps, halfway rounding up.
    const std::pair<float, int> lengths[] { { 0.0f, 0 }, { 0.124f, 0 }, { 0.125f, 1 }, { 0.5f, 2 }, { 0.9f, 4 }, { 1.0f, 4 } };
    // With four intervals, 0.124 x 4 = 0.496 stays at 0, 0.125 x 4 = 0.5 moves up to 1 and 0.9 x 4
    // = 3.6 reaches 4.
    for (const auto& [v, expected] : lengths)
        EXPECT_EQ (params::stutterLengthIndex (v), expected) << v;
}

// Each mapping against the text its parameter shows: the physical value lies within the
// rounding of the displayed number, in the same unit.
TEST (ParameterTable, MappingsAgreeWithTheValueTexts)
{
    MolvaneTindrelAudioProcessor processor;
    int checked = 0;
    for (const auto& row : params::table)
    {
        // Rows without a mapping have nothing to compare, and a percent text does not show the
        // physical value.
        if (row.mapping.toUnits == nullptr || row.toText == molvane::text::percent)
            continue;
        SCOPED_TRACE (row.id);
        auto& p = param (processor, row.id);
        for (float normalised : { 0.0f, 0.03f, 0.25f, 0.5f, 0.61f, 0.75f, 1.0f })
        {
            const float plain = p.convertFrom0to1 (normalised);
            const auto text = p.getText (normalised, 100);
            const double mapped = row.mapping.toUnits (plain);

            if (std::string_view (row.mapping.unit) == "beats")
            {
                // Beat texts are note names and not numbers, so the label is looked up and its
                // beats must match exactly.
                const auto* note = std::find_if (params::noteValues.begin(), params::noteValues.end(),
                                                 [&] (const auto& n) { return text == n.label; });
                ASSERT_NE (note, params::noteValues.end()) << text;
                EXPECT_EQ (mapped, note->beats) << text;
            }
            else
            {
                const auto shown = readText (text);
                EXPECT_EQ (shown.unit, row.mapping.unit) << text;
                // The extra 0.01 percent leaves room for floating-point error when a value sits
                // right on a rounding boundary.
                EXPECT_NEAR (mapped, shown.value, shown.margin * 1.0001) << plain << " shows " << text;
            }
            ++checked;
        }
    }
    // Eight parameters at seven positions make 56 checks. The count catches a row that the filter
    // above silently skips, and it has to grow when a mapped parameter with its own text is added.
    EXPECT_EQ (checked, 8 * 7) << "size, scan, pitch, whirl rate, bits, crush rate, tone and slice length";
}

// Where the text does not show the physical value, the figures the stages are built on.
TEST (ParameterTable, MappingsHitTheirEndsAndMiddles)
{
    struct Case { double (*f) (float); float v; double expected; };
    const Case cases[] {
        { params::grainSeconds, 0.0f, 0.005 },        { params::grainSeconds, 1.0f, 0.5 },
        { params::grainScanSpeed, 0.0f, -2.0 },       { params::grainScanSpeed, 1.0f, 2.0 },
        { params::grainSemitones, 0.0f, -12.0 },      { params::grainSemitones, 0.5f, 0.0 },
        { params::inUnits<params::whirlRateHz>, 0.0f, 0.02 },  { params::inUnits<params::whirlRateHz>, 1.0f, 8.0 },
        { params::inUnits<params::crushBits>, 0.0f, 16.0 },    { params::inUnits<params::crushBits>, 1.0f, 2.0 },
        { params::crushRateHz, 0.5f, 12000.0 },       { params::crushRateHz, 1.0f, 48000.0 },
        { params::inUnits<params::fuzzDrive>, 0.0f, 1.0 },     { params::inUnits<params::fuzzDrive>, 0.5f, 7.0 },
        { params::inUnits<params::fuzzDrive>, 1.0f, 25.0 },
        { params::inUnits<params::fuzzToneHz>, 0.0f, 800.0 },  { params::inUnits<params::fuzzToneHz>, 1.0f, 12800.0 },
    };
    // The tolerance is relative, with a small absolute part so that an expected 0, as for pitch at
    // 0.5, still has some room.
    for (const auto& c : cases)
        EXPECT_NEAR (c.f (c.v), c.expected, std::abs (c.expected) * 1e-6 + 1e-9) << c.v << " -> " << c.expected;

    // Reaches the curve through the table row as well, which shows that the row is wired to it:
    // half drive is 7.
    const auto& drive = params::table[(size_t) params::indexOf ("fdrive")];
    ASSERT_NE (drive.mapping.toUnits, nullptr);
    EXPECT_EQ (drive.mapping.toUnits (0.5f), 7.0);
}

TEST (ParameterTable, TheEditorShowsEachParametersCaption)
{
    EditorFixture f;
    auto& e = *f.editor;

    // Rows follow the stage order and columns the knob order; the editor keeps the knobs in one
    // flat list, so TONE of FUZZ is 3 x 4 + 2 = 14.
    const char* const stageCaptions[6][4] {
        { "SIZE", "SCAN", "PITCH", "MIX" },     { "RATE", "DEPTH", "FEED", "MIX" },
        { "BITS", "RATE", "DRIFT", "MIX" },     { "DRIVE", "OCT", "TONE", "MIX" },
        { "LEN", "CHANCE", "DECAY", "MIX" },    { "FREEZE", "SMEAR", "SHIMMER", "MIX" },
    };
    const char* const titles[6] { "GRANULE", "WHIRL", "CRUSH", "FUZZ", "STUTTER", "FROST" };
    for (size_t s = 0; s < 6; ++s)
    {
        EXPECT_EQ (e.stageTitles[s].getText(), titles[s]);
        EXPECT_EQ (e.stageTitles[s].getText(), params::rowOf (params::stageOwner ((int) s), params::Role::on).caption);
        for (size_t j = 0; j < 4; ++j)
            EXPECT_EQ (e.stageKnobs[s * 4 + j].label.getText(), stageCaptions[s][j]) << s << " " << j;
    }

    const std::pair<juce::Label*, const char*> knobs[] {
        { &e.paceKnob.label, "PACE" }, { &e.rabidKnob.label, "RABID" }, { &e.morphKnob.label, "MORPH" },
        { &e.inKnob.label, "IN" },     { &e.mixKnob.label, "MIX" },     { &e.outKnob.label, "OUT" },
    };
    for (const auto& [label, caption] : knobs)
        EXPECT_EQ (label->getText(), caption);

    const std::pair<juce::Button*, const char*> switches[] {
        { &e.grainSyncToggle, "SYNC" }, { &e.sweepSyncToggle, "SYNC" }, { &e.hopSyncToggle, "SYNC" },
        { &e.limitToggle, "LIMIT" },
    };
    for (const auto& [button, caption] : switches)
    {
        EXPECT_EQ (button->getButtonText(), caption);
        EXPECT_EQ (button->getName(), caption);
    }
}
