// Text to value: what every control shows reads back to a value that shows the same, and what
// people type reads to the value they mean, or to the value a host should take instead.
#include "parameters/ValueText.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using molvane::params::Fit;
using molvane::params::readPlainValue;
using molvane::params::readValue;
using molvane::test::param;

const molvane::params::Parameter& row (const char* id)
{
    return *molvane::params::find (id);
}

struct Typed
{
    const char* id;
    const char* typed;
    const char* shows; // the host's text for the value read
    float plain;       // the value read
};

// Exact readings: every unit the controls show, the names and value texts without a unit.
const Typed exact[] {
    // decibels; a bare number is the plain value, here the same quantity
    { "in", "-6 dB", "-6.0 dB", -6.0f },
    { "in", "-6dB", "-6.0 dB", -6.0f },
    { "in", " -6 ", "-6.0 dB", -6.0f },
    { "in", "-6.04 DB", "-6.0 dB", -6.0f },
    { "out", "+2.5 dB", "2.5 dB", 2.5f },
    { "in", "24.04 dB", "24.0 dB", 24.0f },
    // hertz and kilohertz, read to the display's precision
    { "sqpace", "2 Hz", "2.00 Hz", 2.0f },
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
    { "fdrive", "50%", "50 %", 0.5f },
    // semitones; +0.0 and -0.0 are one quantity
    { "gpitch", "+7 st", "+7.0 st", 0.792f },
    { "gpitch", "7st", "+7.0 st", 0.792f },
    { "gpitch", "0 st", "+0.0 st", 0.5f },
    // scan speed and bits
    { "gscan", "-1.5 x", "-1.50x", 0.125f },
    { "cbits", "8bits", "8 bit", 8.0f / 14.0f },
    { "cbits", "2 BIT", "2 bit", 1.0f },
    // value texts without a unit; of the values that show "A", the roundest
    { "stlen", "1/4", "1/4", 1.0f },
    { "morph", "a", "A", 0.0f },
    { "morph", "b>c 35%", "B > C 35%", 1.35f },
    // choices by name in any case, or by position
    { "gdiv", "1/8t", "1/8T", 4.0f },
    { "wdiv", "2 bars", "2 BARS", 5.0f },
    { "gdiv", "5", "1/8", 5.0f },
    // switch words
    { "won", "on", "On", 1.0f },
    { "won", "TRUE", "On", 1.0f },
    { "won", "yes", "On", 1.0f },
    { "won", "1", "On", 1.0f },
    { "gon", "Off", "Off", 0.0f },
    { "gon", "false", "Off", 0.0f },
    { "gon", "No", "Off", 0.0f },
    { "gon", "0", "Off", 0.0f },
    // plain values, snapped to the step as the host does
    { "mix", "0.6", "60 %", 0.6f },
    { "mix", ".5", "50 %", 0.5f },
    { "cbits", "0.15", "14 bit", 2.0f / 14.0f },
    { "morph", "1.35", "B > C 35%", 1.35f },
    // the seed's digits, and its code as the editor shows it
    { "sqseed", "7", "7", 7.0f },
    { "sqseed", "+7", "7", 7.0f },
    { "sqseed", "TINDREL-4CCC", "19660", 19660.0f },
};

struct Inexact
{
    const char* id;
    const char* typed;
    Fit fit;
    const char* shows; // the host's text for the value a host takes
};

// Readings a renderer refuses and a host takes as the nearest it can show.
const Inexact inexact[] {
    { "in", "-6.05 dB", Fit::halfway, "-6.0 dB" },
    { "ftone", "995 Hz", Fit::between, "996 Hz" },
    { "ftone", "994 Hz", Fit::between, "993 Hz" },
    { "ftone", "20 kHz", Fit::outOfRange, "12.8 kHz" },
    { "cbits", "1 bit", Fit::outOfRange, "2 bit" },
    { "gpitch", "-13 st", Fit::outOfRange, "-12.0 st" },
    { "in", "30 dB", Fit::outOfRange, "24.0 dB" },
    { "in", "30", Fit::outOfRange, "24.0 dB" },
    { "mix", "150", Fit::outOfRange, "100 %" },
    { "mix", "-0.1", Fit::outOfRange, "0 %" },
    // a bare number beyond the plain range, read in the unit the control shows
    { "mix", "60", Fit::unitless, "60 %" },
    { "cbits", "8", Fit::unitless, "8 bit" },
    { "gsize", "129", Fit::unitless, "129 ms" },
    { "crate", "20000", Fit::unitless, "20.0 kHz" },
    { "gpitch", "7", Fit::unitless, "+7.0 st" },
    // fractions and numbers beyond the range where only whole numbers count
    { "won", "0.5", Fit::notWhole, "On" },
    { "won", "2", Fit::outOfRange, "On" },
    { "gdiv", "2.4", Fit::notWhole, "1/16T" },
    { "gdiv", "8", Fit::outOfRange, "1/2" },
    { "sqseed", "7.5", Fit::notWhole, "8" },
    { "sqseed", "70000", Fit::outOfRange, "65535" },
    { "sqseed", "-1", Fit::outOfRange, "0" },
};

struct Unread
{
    const char* id;
    const char* typed;
};

// Texts that stand for no value: never NaN, infinity, or a guess.
const Unread unread[] {
    { "in", "nan" }, { "in", "NaN dB" }, { "in", "inf" }, { "in", "-inf dB" }, { "mix", "Infinity" },
    { "in", "" }, { "in", " " }, { "in", "12abc" }, { "in", "1e1" }, { "in", "1e1 dB" }, { "in", "0x10" },
    { "in", "- 6 dB" }, { "in", "6 dB dB" }, { "in", "dB" }, { "in", "1.2.3 dB" },
    // a unit of another kind, or none the control shows
    { "wrate", "2 dB" }, { "mix", "5 ms" }, { "gsize", "129 Hz" }, { "morph", "35%" }, { "sqseed", "7 bit" },
    // names that are not the control's
    { "won", "maybe" }, { "won", "TINDREL-0001" }, { "gdiv", "1/5" }, { "wdiv", "1/32" }, { "stlen", "1/12" },
    { "sqseed", "TINDREL-10000" }, { "sqseed", "4CCC" },
};

juce::String shownFor (MolvaneTindrelAudioProcessor& processor, const char* id, float plain)
{
    auto& p = param (processor, id);
    return p.getText (p.convertTo0to1 (plain), 100);
}
} // namespace

// Every step of every parameter through the host's own parameter objects: the text the host
// shows reads back, by the reader and typed into the host, to a value the host keeps as it is
// and shows as the same text. Where the
// display is coarser than the step ("55 %" covers several), that is one of the values showing it.
TEST (ValueText, EveryTextAControlShowsReadsBackToAValueShowingIt)
{
    MolvaneTindrelAudioProcessor processor;
    for (const auto& r : molvane::params::table)
    {
        auto& p = param (processor, r.id);
        const auto& range = p.getNormalisableRange();
        const int count = (int) std::lround ((range.end - range.start) / range.interval);
        std::vector<std::string> wrong;
        for (int k = 0; k <= count; ++k)
        {
            const float plain = range.snapToLegalValue (range.start + range.interval * (float) k);
            const auto text = p.getText (p.convertTo0to1 (plain), 100);
            const auto read = readPlainValue (r, text);
            if (! read)
                wrong.push_back ("'" + text.toStdString() + "' not read");
            else if (const float kept = p.convertFrom0to1 (p.convertTo0to1 (*read)); kept != *read)
                wrong.push_back ("'" + text.toStdString() + "' read as " + std::to_string (*read) + ", kept as "
                                 + std::to_string (kept));
            else if (const auto back = p.getText (p.convertTo0to1 (*read), 100); back != text)
                wrong.push_back ("'" + text.toStdString() + "' read back as '" + back.toStdString() + "'");
            else if (const auto typed = p.getText (p.getValueForText (text), 100); typed != text)
                wrong.push_back ("'" + text.toStdString() + "' typed into the host shows '" + typed.toStdString() + "'");
        }
        EXPECT_TRUE (wrong.empty()) << r.id << ": " << wrong.size() << " of " << count + 1 << " steps, first: " << wrong.front();
    }
}

TEST (ValueText, ReadsWhatPeopleType)
{
    MolvaneTindrelAudioProcessor processor;
    for (const auto& c : exact)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.typed);
        const auto reading = readValue (row (c.id), c.typed);
        ASSERT_TRUE (reading.plain.has_value());
        EXPECT_EQ (reading.fit, Fit::exact);
        EXPECT_NEAR (*reading.plain, c.plain, 1e-4f);
        EXPECT_EQ (shownFor (processor, c.id, *reading.plain), c.shows);
    }
}

TEST (ValueText, TellsAValueThatIsNotExactAndTakesTheNearestForAHost)
{
    MolvaneTindrelAudioProcessor processor;
    for (const auto& c : inexact)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.typed);
        const auto reading = readValue (row (c.id), c.typed);
        EXPECT_EQ (reading.fit, c.fit);
        const auto plain = readPlainValue (row (c.id), c.typed);
        ASSERT_TRUE (plain.has_value());
        EXPECT_EQ (shownFor (processor, c.id, *plain), c.shows);
        EXPECT_EQ (*plain, param (processor, c.id).convertFrom0to1 (param (processor, c.id).convertTo0to1 (*plain)));
    }
}

TEST (ValueText, ReadsNoValueFromTextsThatStandForNone)
{
    for (const auto& c : unread)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.typed);
        EXPECT_FALSE (readValue (row (c.id), c.typed).plain.has_value());
        EXPECT_FALSE (readPlainValue (row (c.id), c.typed).has_value());
    }
    // Too many digits for a double.
    EXPECT_FALSE (readPlainValue (row ("in"), "1" + std::string (400, '0')).has_value());
}

TEST (ValueText, NamesTheStepsEitherSideOfAValueBetweenThem)
{
    const auto reading = readValue (row ("ftone"), "995 Hz");
    EXPECT_EQ (reading.lower, "993 Hz");
    EXPECT_EQ (reading.upper, "996 Hz");
    EXPECT_EQ (readValue (row ("cbits"), "8").meant, "8 bit");
}
