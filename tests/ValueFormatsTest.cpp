/*
 * Pins down the texts that values are shown as. A table of plain values goes through a real
 * processor's parameters, while the frequency and morph formatters are also called directly, at
 * the edges of their bands and beyond the last scene. Whole strings are compared, so signs, spaces
 * and the number of decimals all count.
 */
#include "parameters/ValueFormats.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct TextCase
{
    const char* id;
    // The value in the parameter's own range, not the quantity shown: gsize runs from 5 to 500 ms,
    // so 0.25 gives 5 + 0.25 * 495 = 128.75, shown as 129 ms.
    float plain;
    const char* expected;
};

// Every value text goes through the parameter as a host would ask for it.
const TextCase textCases[] {
    { "in", -24.0f, "-24.0 dB" },     { "in", 0.0f, "0.0 dB" },         { "out", 24.0f, "24.0 dB" },
    { "mix", 0.55f, "55 %" },         { "mix", 1.0f, "100 %" },          { "sqrabid", 0.0f, "0 %" },
    { "sqpace", 0.8f, "0.80 Hz" },    { "sqpace", 8.0f, "8.00 Hz" },
    { "gsize", 0.0f, "5.0 ms" },      { "gsize", 0.25f, "129 ms" },      { "gsize", 1.0f, "500 ms" },
    { "gsize", 0.18f, "94.1 ms" },    { "gsize", 0.2f, "104 ms" },
    { "gscan", 0.55f, "0.20x" },      { "gscan", 0.0f, "-2.00x" },       { "gscan", 1.0f, "2.00x" },
    { "gpitch", 0.5f, "+0.0 st" },    { "gpitch", 0.0f, "-12.0 st" },    { "gpitch", 1.0f, "+12.0 st" },
    { "wrate", 0.0f, "0.02 Hz" },     { "wrate", 0.5f, "0.40 Hz" },      { "wrate", 1.0f, "8.00 Hz" },
    { "wdepth", 0.5f, "50 %" },
    { "cbits", 0.0f, "16 bit" },      { "cbits", 1.0f, "2 bit" },        { "cbits", 0.15f, "14 bit" },
    { "crate", 0.0f, "0.00 Hz" },     { "crate", 0.5f, "12.0 kHz" },     { "crate", 1.0f, "48.0 kHz" },
    { "ftone", 0.0f, "800 Hz" },      { "ftone", 1.0f, "12.8 kHz" },
    { "stlen", 0.0f, "1/32" },        { "stlen", 0.25f, "1/16T" },       { "stlen", 0.5f, "1/16" },
    { "stlen", 0.75f, "1/8" },        { "stlen", 1.0f, "1/4" },
    { "morph", 0.0f, "A" },           { "morph", 0.5f, "A > B 50%" },    { "morph", 3.0f, "D" },
    { "morph", 1.35f, "B > C 35%" },  { "morph", 0.99f, "B" },           { "morph", 2.5f, "C > D 50%" },
    { "morph", 1.01f, "B" },          { "morph", 2.9f, "C > D 90%" },   { "morph", 2.995f, "D" },
    { "sqon", 1.0f, "On" },           { "limit", 0.0f, "Off" },          { "sqseed", 21676.0f, "21676" },
    { "gdiv", 2.0f, "1/16T" },        { "wdiv", 7.0f, "8 BARS" },        { "sqdiv", 4.0f, "1 BAR" },
};
} // namespace

TEST (ValueFormats, ParametersShowTheirValuesAsTheInterfaceExpects)
{
    MolvaneTindrelAudioProcessor processor;
    for (const auto& row : textCases)
    {
        auto& parameter = molvane::test::param (processor, row.id);
        // getText takes a normalised value, hence the conversion. The length passed is 0, and the
        // full text is still expected.
        EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (row.plain), 0), juce::String (row.expected))
            << row.id << " at " << row.plain;
    }
}

TEST (ValueFormats, FrequencyBandsIncludeTheirLowerBound)
{
    // The band is chosen before rounding: 9.999 keeps two decimals and shows 10.00 Hz, while 10
    // shows none.
    const std::pair<float, const char*> cases[] {
        { 12000.0f, "12.0 kHz" }, { 1000.0f, "1.0 kHz" }, { 999.4f, "999 Hz" },
        { 800.0f, "800 Hz" },     { 10.0f, "10 Hz" },     { 9.999f, "10.00 Hz" }, { 0.4f, "0.40 Hz" },
    };
    for (const auto& [hz, expected] : cases)
        EXPECT_EQ (molvane::text::frequency (hz), juce::String (expected)) << hz;
}

TEST (ValueFormats, MorphTextBeyondTheLastSceneIsD)
{
    // No scene follows D, so 3.5 must not show a blend.
    for (float v : { 3.0f, 3.5f, 10.0f })
        EXPECT_EQ (molvane::text::morphPosition (v), "D") << v;
}
