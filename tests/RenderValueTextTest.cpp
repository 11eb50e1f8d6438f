// What --set takes: a parameter by ID or name, and a value only when it is exact; every other
// value is refused in one line naming the parameter, what it takes and what was probably meant.
#include "render/Errors.h"
#include "render/ParameterValues.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using molvane::render::BadInput;
using molvane::render::findParameter;
using molvane::render::readParameterValue;

// One refused assignment: the parameter's ID, the text typed for it, and the wording that the
// message must contain.
struct Refused
{
    const char* id;
    const char* typed;
    const char* says; // part of the one-line message
};

// What a bare number means depends on the control. For mix and cbits it is a position from 0 to 1,
// so 8 is refused and 8 bit offered; for in it runs from -24 to 24. A suggestion appears only
// where the number would fit with its unit: 60 becomes 60 %, but 150 fits neither way and gets
// both ranges instead.
const Refused refused[] {
    // unreadable: what the parameter takes instead
    { "wrate", "2 dB", "cannot read '2 dB' as a value for 'wrate' (Whirl Rate): expected 0 .. 1 or a value text from 0.02 Hz to 8.00 Hz" },
    { "gsize", "129 Hz", "expected 0 .. 1 or a value text from 5.0 ms to 500 ms" },
    { "in", "12abc", "cannot read '12abc'" },
    { "in", "nan", "cannot read 'nan'" },
    { "stlen", "1/12", "expected 0 .. 1 or 1/32|1/16T|1/16|1/8|1/4" },
    { "morph", "35%", "expected 0 .. 3 or a value text such as 'A' or 'B > C 50%'" },
    { "won", "maybe", "expected Off|On, no|yes, false|true or 0|1" },
    { "gdiv", "1/5", "expected 1/64|1/32|1/16T|1/16|1/8T|1/8|1/4|1/2 (or its position, 0 .. 7)" },
    { "sqseed", "7 bit", "expected 0 .. 65535 or a seed code such as TINDREL-54AC" },
    // between two steps the control shows, or halfway between two
    { "in", "-6.05 dB", "value -6.05 dB for 'in' (Input) falls halfway between its steps -6.1 dB and -6.0 dB" },
    { "ftone", "995 Hz", "falls between its steps 993 Hz and 996 Hz" },
    // out of range, with a unit and without, and the value a bare number probably meant
    { "ftone", "20 kHz", "is out of range: 800 Hz to 12.8 kHz" },
    { "cbits", "1 bit", "is out of range: 2 bit to 16 bit" },
    { "gpitch", "+13 st", "is out of range: -12.0 st to +12.0 st" },
    { "mix", "150", "is out of range: 0 .. 1 (or 0 % to 100 % with a unit)" },
    { "mix", "60", "is out of range: 0 .. 1; did you mean 60 %?" },
    { "cbits", "8", "value 8 for 'cbits' (Crush Bits) is out of range: 0 .. 1; did you mean 8 bit?" },
    { "in", "30", "is out of range: -24 .. 24 (or -24.0 dB to 24.0 dB with a unit)" },
    { "gdiv", "8", "is out of range: 0 .. 7 (1/64|1/32|1/16T|1/16|1/8T|1/8|1/4|1/2)" },
    { "sqseed", "65536", "is out of range: 0 .. 65535" },
    // whole numbers only
    { "won", "0.5", "must be a whole number: 0|1 (Off|On)" },
    { "sqseed", "7.5", "must be a whole number: 0 .. 65535" },
};

struct Named
{
    const char* typed;
    const char* id;
};

// IDs match as written; names match in any case.
const Named named[] {
    { "gpitch", "gpitch" }, { "Granule Pitch", "gpitch" }, { "granule PITCH", "gpitch" }, { "Mix", "mix" },
    { "Seed", "sqseed" }, { "Limiter", "limit" },
};

struct Unknown
{
    const char* typed;
    const char* says;
};

// A near miss is refused but answered with a suggestion: GON differs from an ID only in case, and
// fdrve lacks a letter. frost begins several names, so the message lists them all instead of
// picking one.
const Unknown unknown[] {
    { "nope", "unknown parameter 'nope': no ID or name (see --list-params)" },
    { "GON", "(did you mean 'gon' (Granule On)? see --list-params)" },
    { "Granule Pich", "did you mean 'gpitch' (Granule Pitch)?" },
    { "fdrve", "did you mean 'fdrive' (Fuzz Drive)?" },
    { "frost", "did you mean one of 'fron' (Frost On), 'frfrz' (Frost Freeze), 'frsmr' (Frost Smear), "
               "'frshn' (Frost Shimmer), 'frmix' (Frost Mix)?" },
};
} // namespace

TEST (RenderValueText, SetsExactValuesOnly)
{
    // The result is the control's own number, not the one typed: 20000 Hz becomes 0.645, and a
    // switch takes yes as 1.
    EXPECT_FLOAT_EQ (readParameterValue (findParameter ("crate"), "20000 Hz"), 0.645f);
    EXPECT_FLOAT_EQ (readParameterValue (findParameter ("won"), "yes"), 1.0f);
    for (const auto& c : refused)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.typed);
        try
        {
            // The lookup sits inside the try as well. A mistyped ID in the table would throw
            // BadInput too, but its message would lack the expected wording and fail below.
            readParameterValue (findParameter (c.id), c.typed);
            ADD_FAILURE() << "accepted";
        }
        catch (const BadInput& e)
        {
            const std::string message = e.what();
            EXPECT_NE (message.find (c.says), std::string::npos) << message;
            // Most expected fragments leave the ID out, so it is checked separately: each refusal
            // must name the parameter in quotes.
            EXPECT_NE (message.find ("'" + std::string (c.id) + "'"), std::string::npos) << message;
            EXPECT_EQ (message.find ('\n'), std::string::npos) << message;
        }
    }
}

TEST (RenderValueText, FindsAParameterByItsIdOrNameAndSuggestsOneForAMiss)
{
    for (const auto& c : named)
        EXPECT_STREQ (findParameter (c.typed).id, c.id) << c.typed;

    for (const auto& c : unknown)
    {
        try
        {
            // Nothing uses the result. Reaching the next line means that a misspelling was
            // accepted.
            findParameter (c.typed);
            ADD_FAILURE() << c.typed << " found";
        }
        catch (const BadInput& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.says), std::string::npos) << e.what();
        }
    }
}
