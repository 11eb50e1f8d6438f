// The renderer's command line: seed lists, the names seeds give outputs, and the combinations
// of options that are refused before anything is rendered.
#include "render/Batch.h"
#include "render/Errors.h"
#include "render/Options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace molvane::render;

// Splits a command line at spaces; no argument here holds one.
std::vector<std::string> words (const std::string& line)
{
    std::vector<std::string> result;
    // For "a.wav b" the first space is at 5, so the word is "a.wav" and the next one starts at 6.
    // When no space is left, the length passed to substr is far too large and is cut off at the
    // end of the line, and start moves to the end to stop the loop.
    for (size_t start = 0; start < line.size();)
    {
        const size_t space = line.find (' ', start);
        result.push_back (line.substr (start, space - start));
        start = space == std::string::npos ? line.size() : space + 1;
    }
    return result;
}

// Passes only if the call throws BadInput with the given fragment in its message. The message must
// also fit on one line. An exception of another type is not caught here, so it fails the test as
// well.
void expectRefused (const std::string& what, const std::string& says, const std::function<void()>& call)
{
    SCOPED_TRACE (what);
    try
    {
        call();
        ADD_FAILURE() << "accepted";
    }
    catch (const BadInput& e)
    {
        const std::string message = e.what();
        EXPECT_NE (message.find (says), std::string::npos) << message;
        EXPECT_EQ (message.find ('\n'), std::string::npos) << message;
    }
}
} // namespace

TEST (RenderOptions, SeedListsExpandInTheOrderGiven)
{
    // Seeds keep the order in which they were typed and are not sorted: "9,1-2" gives 9, 1, 2. A
    // range includes both of its ends, and one with equal ends is a single seed.
    const struct
    {
        const char* text;
        std::vector<int> seeds;
    } cases[] {
        { "7", { 7 } },
        { "1-4", { 1, 2, 3, 4 } },
        { "3,7,12", { 3, 7, 12 } },
        { "1-4,9", { 1, 2, 3, 4, 9 } },
        { "9,1-2", { 9, 1, 2 } },
        { "0-0,65535", { 0, 65535 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readSeedList (c.text), c.seeds) << c.text;
    // The limit itself is still allowed. The next test goes one past it with 0-1024, which is 1025
    // seeds.
    EXPECT_EQ (readSeedList ("1-1024").size(), (size_t) maxSeedRenders);
}

TEST (RenderOptions, RefusesBadSeedLists)
{
    // The limit applies to the whole list and not to a single range: 1-1000,2000-2024 makes 1000 +
    // 25 = 1025. Repeats are refused too, even when one of them is hidden in a range, since both
    // renders would get the same file name.
    const struct
    {
        const char* text;
        const char* says;
    } cases[] {
        { "5-3", "range 5-3 runs backwards" },
        { "1-4,3", "names seed 3 twice" },
        { "2,2", "names seed 2 twice" },
        { "0-1024", "more than 1024 renders" },
        { "1-1000,2000-2024", "more than 1024 renders" },
        { "0-65535", "more than 1024 renders" },
        { "65536", "from 0 to 65535" },
        { "-3", "from 0 to 65535" },
        { "+3", "from 0 to 65535" },
        { "", "from 0 to 65535" },
        { "1,,2", "from 0 to 65535" },
        { "1,", "from 0 to 65535" },
        { "3-", "from 0 to 65535" },
        { "1-2-3", "from 0 to 65535" },
        { "1, 2", "from 0 to 65535" },
        { "a-b", "from 0 to 65535" },
    };
    for (const auto& c : cases)
        expectRefused (c.text, c.says, [&c] { readSeedList (c.text); });
}

TEST (RenderOptions, SeedGoesBeforeTheExtension)
{
    EXPECT_EQ (seededPath ("take.wav", 7), "take-seed7.wav");
    EXPECT_EQ (seededPath ("out/voice.flac", 12), "out/voice-seed12.flac");
    // Only the last dot of the file name counts, so dots in the folder or earlier in the name stay
    // where they are. Seed 0 is a seed like the others and gets its suffix.
    EXPECT_EQ (seededPath ("my.takes/voice.v2.wav", 0), "my.takes/voice.v2-seed0.wav");
}

TEST (RenderOptions, BatchFormsAndTheirRefusals)
{
    // The format is given in capitals and expected back in lower case, so later code can compare
    // it directly.
    const auto batch = parseCommandLine (words ("a.wav b.aiff --out-dir out --format FLAC --bits 16 --channels 2"));
    EXPECT_EQ (batch.inputs, (std::vector<std::string> { "a.wav", "b.aiff" }));
    EXPECT_EQ (batch.format, "flac");
    EXPECT_EQ (batch.sampleFormat, SampleFormat::int16);
    EXPECT_EQ (batch.channels, 2);
    EXPECT_TRUE (batch.batch());

    const auto single = parseCommandLine (words ("a.wav take.wav"));
    EXPECT_EQ (single.output, "take.wav");
    // With no --bits option the output is 24-bit.
    EXPECT_EQ (single.sampleFormat, SampleFormat::int24);
    EXPECT_FALSE (single.batch());

    // Some rows differ by one detail on purpose. The extension is recognised in either case, so
    // b.FLAC is refused like b.flac, and 32 without the f is not accepted as short for 32f.
    const struct
    {
        const char* line;
        const char* says;
    } cases[] {
        { "a.wav b.wav c.wav", "several inputs need --out-dir DIR" },
        { "--out-dir out", "expected INPUT files" },
        { "a.wav b.wav --format flac", "--format names the files --out-dir writes" },
        { "a.wav b.flac --bits 32f", "--bits 32f writes WAV only" },
        { "a.wav b.FLAC --bits 32f", "--bits 32f writes WAV only" },
        { "a.wav --out-dir out --format flac --bits 32f", "--bits 32f writes WAV only" },
        { "a.wav b.wav --bits 32", "--bits must be 16, 24 or 32f" },
        { "a.wav b.wav --bits 8", "--bits must be 16, 24 or 32f" },
        { "a.wav b.wav --channels 0", "--channels must be 1 (mono) or 2 (stereo)" },
        { "a.wav --out-dir out --format mp3", "--format must be wav or flac" },
        { "a.wav b.wav --seed 1 --seeds 1-2", "--seed and --seeds cannot be combined" },
        { "a.wav b.wav --seeds 1-2 --save-state s", "--save-state keeps the state of one render" },
        { "a.wav --out-dir out --save-state s", "--save-state keeps the state of one render" },
        { "--list-params --seeds 1-2", "need a render" },
    };
    for (const auto& c : cases)
        expectRefused (c.line, c.says, [&c] { parseCommandLine (words (c.line)); });
}

TEST (RenderOptions, LocksPinsAndFocusAddUp)
{
    // Three bits per stage, one for each main control. gpitch is control 2 of stage 0 and gets bit
    // 2, and frshn is control 2 of stage 5 and gets bit 17. A stage's mix has no bit and cannot be
    // locked, as the refusals below show.
    const auto lock = [] (int stage, int k) { return 1 << (3 * stage + k); };
    // Controls can be named by id or by display name, the latter in any case, with spaces around
    // the commas ignored. Repeated options add up, and naming a control twice changes nothing.
    // Pins use one bit per stage, so frost and Granule give bits 5 and 0.
    const struct
    {
        std::vector<std::string> args;
        int locks;
        int pins;
        bool focus;
    } cases[] {
        { {}, 0, 0, false },
        { { "--lock", "gpitch" }, lock (0, 2), 0, false },
        { { "--lock", "Whirl Rate,frshn" }, lock (1, 0) | lock (5, 2), 0, false },
        { { "--lock", "fuzz drive , stdecay" }, lock (3, 0) | lock (4, 2), 0, false },
        { { "--lock", "gsize", "--lock", "gsize,cbits" }, lock (0, 0) | lock (2, 0), 0, false },
        { { "--pin", "frost,GRANULE" }, 0, 0b100001, false },
        { { "--pin", "Stutter", "--pin", "whirl", "--focus" }, 0, 0b010010, true },
        { { "--focus", "--lock", "crate", "--pin", "crush" }, lock (2, 1), 0b000100, true },
    };
    for (const auto& c : cases)
    {
        // The table is const, so the arguments are copied before the two file names are put in
        // front. The files make each row a complete render command.
        auto args = c.args;
        args.insert (args.begin(), { "in.wav", "out.wav" });
        const auto options = parseCommandLine (args);
        EXPECT_EQ (options.lockMask, c.locks) << ::testing::PrintToString (c.args);
        EXPECT_EQ (options.pinMask, c.pins) << ::testing::PrintToString (c.args);
        EXPECT_EQ (options.focus, c.focus) << ::testing::PrintToString (c.args);
    }

    // The ids in stage order, three to a stage, as the message has to list them.
    const std::string lockable = "(gsize,gscan,gpitch,wrate,wdepth,wfb,cbits,crate,cdrift,fdrive,foct,ftone,stlen,stchance,stdecay,"
                                 "frfrz,frsmr,frshn)";
    const struct
    {
        std::vector<std::string> args;
        // A string and not a pointer, because some rows join the list above with more text, and a
        // pointer into that temporary result would dangle once the table is built.
        std::string says;
    } refused[] {
        { { "--lock", "mix" }, lockable + ": 'mix' (Mix) is not one" },
        { { "--lock", "gon" }, "'gon' (Granule On) is not one" },
        { { "--lock", "gmix" }, "'gmix' (Granule Mix) is not one" },
        { { "--lock", "sqrabid" }, "'sqrabid' (Rabid) is not one" },
        { { "--lock", "gpitch,nope" }, lockable + ": no parameter 'nope'" },
        { { "--lock", "GPITCH" }, "no parameter 'GPITCH'" },
        { { "--lock", "" }, "--lock expects a list of main controls" },
        { { "--lock", "gpitch,,wrate" }, "--lock expects a list of main controls" },
        { { "--lock", "gpitch," }, "--lock expects a list of main controls" },
        { { "--lock" }, "--lock needs a value" },
        { { "--pin", "frozen" }, "--pin takes stage names (Granule, Whirl, Crush, Fuzz, Stutter, Frost), got 'frozen'" },
        { { "--pin", "squirrel" }, "got 'squirrel'" },
        { { "--pin", "frost,gran" }, "got 'gran'" },
        { { "--pin", "frost," }, "--pin expects a list of stages" },
        { { "--pin" }, "--pin needs a value" },
    };
    for (const auto& c : refused)
    {
        auto args = c.args;
        args.insert (args.begin(), { "in.wav", "out.wav" });
        expectRefused (::testing::PrintToString (c.args), c.says, [&args] { parseCommandLine (args); });
    }
}

TEST (RenderOptions, SavePresetWithOrWithoutARender)
{
    // Saving a preset does not need any files: without them the command is accepted and renders
    // nothing, and with them it does both.
    const struct
    {
        const char* line;
        bool rendering;
        bool force;
    } accepted[] {
        { "--save-preset Mine", false, false },
        { "--save-preset Mine --preset rabid --seed 3 --lock gsize --force", false, true },
        { "a.wav b.wav --save-preset Mine", true, false },
        { "a.wav --out-dir out --save-preset Mine", true, false },
        { "--list-presets --save-preset Mine", false, false },
    };
    for (const auto& c : accepted)
    {
        SCOPED_TRACE (c.line);
        const auto options = parseCommandLine (words (c.line));
        EXPECT_EQ (options.savePreset, std::optional<std::string> ("Mine"));
        EXPECT_EQ (options.rendering(), c.rendering);
        EXPECT_EQ (options.force, c.force);
    }

    const struct
    {
        // Given as separate words, since the row with a name of blanks could not pass through a
        // helper that splits at spaces.
        std::vector<std::string> args;
        const char* says;
    } refused[] {
        { { "--force" }, "--force only lets --save-preset" },
        { { "a.wav", "b.wav", "--force" }, "--force only lets --save-preset" },
        { { "--save-preset", "  " }, "--save-preset needs a name" },
        { { "--save-preset" }, "--save-preset needs a value" },
        { { "a.wav", "b.wav", "--seeds", "1-3", "--save-preset", "x" }, "--save-preset keeps one sound" },
        { { "a.wav", "--save-preset", "x" }, "expected INPUT and OUTPUT" },
        { { "--save-preset", "x", "--save-state", "s" }, "--save-state needs a render" },
    };
    for (const auto& c : refused)
        expectRefused (::testing::PrintToString (c.args), c.says, [&c] { parseCommandLine (c.args); });
}

TEST (RenderOptions, HelpAndVersionNeedNoFiles)
{
    // Asking for the version wins over a complete pair of files, so the last line must not render
    // either.
    for (const char* line : { "--help", "-h", "--version", "--version --seed 3", "a.wav b.wav --version" })
    {
        SCOPED_TRACE (line);
        const auto options = parseCommandLine (words (line));
        EXPECT_FALSE (options.rendering());
    }
    EXPECT_TRUE (parseCommandLine (words ("--version")).version);
}
