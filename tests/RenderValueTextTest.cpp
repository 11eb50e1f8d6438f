// The values --set takes: plain numbers, names, and the texts the controls show as people type
// them, with or without spaces, in other multiples of the unit, more or less precisely.
#include "render/Errors.h"
#include "render/ParameterValues.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using molvane::render::BadInput;
using molvane::render::readParameterValue;
using molvane::test::param;

struct Accepted
{
    const char* id;
    const char* typed;
    const char* shows; // the control's text for the value set
    float plain;       // the value set
};

// Every unit the controls show, and the names and value texts without a unit.
const Accepted accepted[] {
    // decibels; a bare number is the plain value, here the same quantity
    { "in", "-6 dB", "-6.0 dB", -6.0f },
    { "in", "-6dB", "-6.0 dB", -6.0f },
    { "in", "-6", "-6.0 dB", -6.0f },
    { "in", "-6.04 DB", "-6.0 dB", -6.0f },
    { "out", "+2.5 dB", "2.5 dB", 2.5f },
    { "in", "24.04 dB", "24.0 dB", 24.0f },
    // hertz and kilohertz, read to the display's precision
    { "sqpace", "2 Hz", "2.00 Hz", 2.0f },
    { "sqpace", "2hz", "2.00 Hz", 2.0f },
    { "sqpace", "0.002 kHz", "2.00 Hz", 2.0f },
    { "wrate", "0.3 Hz", "0.30 Hz", 0.452f },
    { "crate", "20 kHz", "20.0 kHz", 0.645f },
    { "crate", "20000 Hz", "20.0 kHz", 0.645f },
    // both 0.645 and 0.646 show 20.0 kHz; the one nearest what was typed is taken
    { "crate", "20040hz", "20.0 kHz", 0.646f },
    { "ftone", "1 kHz", "1.0 kHz", 0.081f },
    { "ftone", "800 Hz", "800 Hz", 0.0f },
    { "ftone", "12.8 kHz", "12.8 kHz", 1.0f },
    // milliseconds and seconds
    { "gsize", "129 ms", "129 ms", 0.251f },
    { "gsize", "0.129 s", "129 ms", 0.251f },
    { "gsize", "5 ms", "5.0 ms", 0.0f },
    { "gsize", "0.5s", "500 ms", 1.0f },
    // per cent, including a control whose own mapping is in another unit
    { "mix", "60 %", "60 %", 0.6f },
    { "mix", "60%", "60 %", 0.6f },
    { "mix", "0 %", "0 %", 0.0f },
    { "fdrive", "50%", "50 %", 0.5f },
    // semitones; +0.0 and -0.0 are one quantity
    { "gpitch", "+7 st", "+7.0 st", 0.792f },
    { "gpitch", "7st", "+7.0 st", 0.792f },
    { "gpitch", "-12 st", "-12.0 st", 0.0f },
    { "gpitch", "0 st", "+0.0 st", 0.5f },
    // scan speed
    { "gscan", "0.2x", "0.20x", 0.55f },
    { "gscan", "-1.5 x", "-1.50x", 0.125f },
    // bits
    { "cbits", "8 bit", "8 bit", 8.0f / 14.0f },
    { "cbits", "8bits", "8 bit", 8.0f / 14.0f },
    { "cbits", "2 BIT", "2 bit", 1.0f },
    // names of choices and switches, in any case
    { "gdiv", "1/8t", "1/8T", 4.0f },
    { "wdiv", "2 bars", "2 BARS", 5.0f },
    { "won", "on", "On", 1.0f },
    { "won", "0", "Off", 0.0f },
    // value texts without a unit; of the values that show "A", the roundest
    { "stlen", "1/4", "1/4", 1.0f },
    { "morph", "A", "A", 0.0f },
    { "morph", "b > c 35%", "B > C 35%", 1.35f },
    { "morph", "d", "D", 3.0f },
    // plain values
    { "mix", "0.6", "60 %", 0.6f },
    { "morph", "1.35", "B > C 35%", 1.35f },
    { "sqseed", "7", "7", 7.0f },
};

struct Refused
{
    const char* id;
    const char* typed;
    const char* says; // part of the one-line message
};

const Refused refused[] {
    // a unit of another kind
    { "wrate", "2 dB", "expected 0 .. 1 or a value text from 0.02 Hz to 8.00 Hz" },
    { "mix", "5 ms", "expected 0 .. 1 or a value text from 0 % to 100 %" },
    { "gsize", "129 Hz", "from 5.0 ms to 500 ms" },
    { "morph", "35%", "expected 0 .. 3 or a value text such as 'A'" },
    { "sqseed", "7 bit", "expected 0 .. 65535" },
    // junk, an unknown unit, an exponent, no number
    { "in", "12abc", "cannot read '12abc'" },
    { "in", "nan", "cannot read 'nan'" },
    { "in", "inf dB", "cannot read 'inf dB'" },
    { "in", "", "cannot read ''" },
    { "in", " ", "cannot read ' '" },
    { "in", "1e1 dB", "cannot read '1e1 dB'" },
    { "in", "- 6 dB", "cannot read '- 6 dB'" },
    { "in", "6 dB dB", "cannot read '6 dB dB'" },
    { "in", "dB", "cannot read 'dB'" },
    // between two steps the control shows, or halfway between two
    { "in", "-6.05 dB", "falls halfway between its steps -6.1 dB and -6.0 dB" },
    { "ftone", "995 Hz", "falls between its steps 993 Hz and 996 Hz" },
    // out of range, with a unit and without
    { "ftone", "20 kHz", "is out of range: 800 Hz to 12.8 kHz" },
    { "cbits", "1 bit", "is out of range: 2 bit to 16 bit" },
    { "gpitch", "+13 st", "is out of range: -12.0 st to +12.0 st" },
    { "mix", "60", "is out of range: 0 .. 1 (or 0 % to 100 % with a unit)" },
    { "in", "30", "is out of range: -24 .. 24" },
    // names and whole numbers
    { "won", "maybe", "expected Off|On" },
    { "gdiv", "1/5", "expected 1/64|1/32" },
    { "won", "0.5", "must be a whole number" },
};
} // namespace

TEST (RenderValueText, AcceptsTheTextsPeopleType)
{
    MolvaneTindrelAudioProcessor processor;
    for (const auto& c : accepted)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.typed);
        auto& p = param (processor, c.id);
        float normalised = -1.0f;
        ASSERT_NO_THROW (normalised = readParameterValue (p, c.typed));
        EXPECT_EQ (p.getText (normalised, 100), c.shows);
        EXPECT_NEAR (p.convertFrom0to1 (normalised), c.plain, 1e-4f);
    }
}

TEST (RenderValueText, RefusesWithOneLineNamingTheParameter)
{
    MolvaneTindrelAudioProcessor processor;
    for (const auto& c : refused)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.typed);
        try
        {
            readParameterValue (param (processor, c.id), c.typed);
            ADD_FAILURE() << "accepted";
        }
        catch (const BadInput& e)
        {
            const std::string message = e.what();
            EXPECT_NE (message.find (c.says), std::string::npos) << message;
            EXPECT_NE (message.find ("'" + std::string (c.id) + "'"), std::string::npos) << message;
            EXPECT_EQ (message.find ('\n'), std::string::npos) << message;
        }
    }
}
