// The seed's code as the editor shows it, and the seed read back from it.
#include "parameters/SeedCode.h"

#include <gtest/gtest.h>

namespace
{
using molvane::params::readSeedCode;
using molvane::params::seedCode;

struct Code
{
    int seed;
    const char* code;
};

// The digits are hexadecimal: 4321 = 1 * 4096 + 0 * 256 + 14 * 16 + 1, hence 10E1. Small seeds
// check the zero padding.
const Code codes[] {
    { 0, "TINDREL-0000" }, { 7, "TINDREL-0007" }, { 4321, "TINDREL-10E1" },
    { 19660, "TINDREL-4CCC" }, { 21676, "TINDREL-54AC" }, { 65535, "TINDREL-FFFF" },
};
} // namespace

TEST (SeedCode, ShowsFourUpperCaseDigitsAndReadsThemBack)
{
    for (const auto& c : codes)
    {
        EXPECT_EQ (seedCode (c.seed), c.code);
        EXPECT_EQ (readSeedCode (c.code), c.seed) << c.code;
    }
    // Stops at the first mismatch rather than reporting up to 65536 of them.
    for (int seed = 0; seed <= 65535; ++seed)
        ASSERT_EQ (readSeedCode (seedCode (seed)), seed);
}

TEST (SeedCode, ReadsTheCodeAsPeopleTypeItAndNothingElse)
{
    EXPECT_EQ (readSeedCode ("tindrel-4ccc"), 19660);
    EXPECT_EQ (readSeedCode (" TINDREL-7 "), 7);
    // The prefix with its hyphen is required, then one to four hex digits and no sign; 10000 would
    // be 65536, one past the last seed.
    for (const char* text : { "4CCC", "19660", "TINDREL-", "TINDREL-10000", "TINDREL-4CCG", "TINDREL 4CCC",
                              "TINDREL--1", "TINDREL-+1", "TINDREL-4CCC-", "XTINDREL-4CCC" })
        EXPECT_FALSE (readSeedCode (text).has_value()) << text;
}
