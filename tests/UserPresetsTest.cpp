/*
 * Puts the preset library to work on real files in a throwaway folder and judges it by what ends
 * up on disk and in whole processors. Sounds are saved from one processor and loaded into another,
 * then compared by parameter values, taming, rendered samples and the Squirrel's moves block for
 * block. Hand-written files go in through the fixture's raw writers, to show which contents are
 * refused and which load with corrected values. The remaining tests cover names, overwriting,
 * renaming, importing, listing and file system failures. Tests share no files, since the fixture
 * picks a new root for each and deletes it afterwards.
 */
#include "TestHelpers.h"
#include "core/UserPresets.h"

#include <gtest/gtest.h>

#include <functional>

using namespace molvane::test;
namespace presets = molvane::presets;

namespace
{
constexpr double fs = 48000.0;
// At 48 kHz a block lasts 256 / 48000 s, about 5.3 ms, so the 200 blocks rendered below cover
// 51200 frames, a little over one second, and the 400 of a take a little over two.
constexpr int blockSize = 256;

// A scratch folder per test, with the library's folder inside it, so that anything written
// outside the library's folder shows up beside it.
class UserPresetsTest : public ::testing::Test
{
protected:
    // This only picks a name that is still free; SetUp makes the folder. Members are initialised
    // in the order they are declared, with folder built from root and library from folder, so the
    // three must stay in this order.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("molvane-presets-test", "", false);
    juce::File folder = root.getChildFile ("Presets");
    presets::Library library { folder };

    // Makes the root only. The library's folder is left missing, so a first save has to create it.
    // If the ASSERT fails, the test body does not run.
    void SetUp() override { ASSERT_TRUE (root.createDirectory().wasOk()); }
    void TearDown() override { root.deleteRecursively(); }

    // Writes the bytes directly, without going through the library, so that a test chooses the
    // exact contents. A second call with the same name replaces what the first one wrote.
    juce::File writeRaw (const juce::String& fileName, const void* data, size_t size)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        // An empty write would delete the file instead.
        if (size == 0)
            file.deleteFile(), file.create();
        else
            file.replaceWithData (data, size);
        return file;
    }

    juce::File writeText (const juce::String& fileName, const std::string& text)
    {
        // The size goes along with the pointer, so a zero byte inside the text reaches the file
        // instead of ending it.
        return writeRaw (fileName, text.data(), text.size());
    }
};

// A state to be saved, which setUp gives to a newly made processor. The label doubles as the
// preset's name in the round trip test, so it must be a name the library accepts, and a repeated
// one would fail there because that save passes no overwrite flag.
struct Sound
{
    const char* label;
    std::function<void (MolvaneTindrelAudioProcessor&)> setUp;
};

// The order counts: the test of the restarted take uses sounds[2], so a new entry belongs at the
// end.
const std::vector<Sound> sounds {
    { "defaults", [] (MolvaneTindrelAudioProcessor&) {} },
    { "a factory preset with its seed replaced",
      [] (MolvaneTindrelAudioProcessor& p)
      {
          // The program comes before the single value, because choosing a program sets parameters
          // itself and would overwrite a seed set earlier.
          p.setCurrentProgram (5);
          setPlain (p, IDs::sqseed, 4321.0f);
      } },
    { "odd values, locks, pins and focus",
      [] (MolvaneTindrelAudioProcessor& p)
      {
          p.setCurrentProgram (11);
          setPlain (p, "gsize", 0.4137f);
          setPlain (p, "wrate", 0.777f);
          setPlain (p, "fdrive", 0.123456f);
          setPlain (p, "sqrabid", 0.93f);
          setPlain (p, "sqpace", 0.9f);
          setPlain (p, IDs::sqseed, 17.0f);
          Session::Taming taming;
          // Lock bits 0, 1, 6 and 8 and pin bits 1 and 5 are set. Both masks have gaps, so a round
          // trip that shifted the bits or mixed up the two masks would come back different.
          taming.lockMask = 0b101000011;
          taming.pinMask = 0b100010;
          taming.focus = true;
          p.sessionModel().setTaming (taming);
      } },
};

// Plays a sine through the processor and returns every sample.
std::vector<float> render (MolvaneTindrelAudioProcessor& p, int blocks)
{
    std::vector<float> samples;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int i = 0; i < blocks; ++i)
    {
        fillSine (buffer, 220.0, fs, 0.5f, phase);
        p.processBlock (buffer, midi);
        // Appends the 256 samples of channel 0 and then those of channel 1, block after block, so
        // that one vector holds both and a comparison fails if either differs. 200 blocks give 200
        // * 2 * 256 = 102400 values.
        for (int ch = 0; ch < 2; ++ch)
            samples.insert (samples.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }
    return samples;
}

// Normalised values of all parameters in the processor's own order, global controls included. Two
// processors have the same order, so their vectors can be compared entry by entry, without a
// tolerance.
std::vector<float> values (MolvaneTindrelAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back (parameter->getValue());
    return v;
}

// What the Squirrel does in a block: the route it heads for and every offset it gives. The
// route under way when the take restarts fades out as it would for any new route.
struct TakeStep
{
    int route = 0;
    // Three offsets a stage, stored at 3 * s + k: offset 1 of stage 2 is entry 7.
    std::array<float, 3 * IDs::numStages> offsets {};
    // A take that starts over has to give the very same numbers, so the floats are compared
    // without a tolerance.
    bool operator== (const TakeStep& o) const { return route == o.route && offsets == o.offsets; }
};

// Feeds the same sine as render but records what was decided and not what was heard. A route still
// fading out after a restart can make the samples differ from those of a fresh processor while the
// decisions are the same.
std::vector<TakeStep> take (MolvaneTindrelAudioProcessor& p, int blocks)
{
    std::vector<TakeStep> steps;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int i = 0; i < blocks; ++i)
    {
        fillSine (buffer, 220.0, fs, 0.5f, phase);
        p.processBlock (buffer, midi);
        TakeStep step;
        // Read after processBlock, so step i holds the state that block i left behind.
        step.route = p.routing().routeToSave();
        for (int s = 0; s < IDs::numStages; ++s)
        {
            for (int k = 0; k < 3; ++k)
                step.offsets[(size_t) (3 * s + k)] = p.squirrel().offset (s, k);
        }
        steps.push_back (step);
    }
    return steps;
}

TEST_F (UserPresetsTest, SavedThenLoadedIntoAFreshProcessorSoundsTheSame)
{
    for (const auto& sound : sounds)
    {
        SCOPED_TRACE (sound.label);
        MolvaneTindrelAudioProcessor original;
        sound.setUp (original);
        const auto saved = library.save (original, sound.label, false);
        ASSERT_TRUE (saved.ok()) << saved.message;

        MolvaneTindrelAudioProcessor loaded;
        // The global controls are not part of a sound: the loading processor keeps its own.
        setPlain (loaded, IDs::mix, 0.4f);
        // Set after the save, so the file was written before this change. With 0.4 on both sides
        // the comparison below can cover the global controls too, and a load that changed the mix
        // of the loading processor would show up in it.
        setPlain (original, IDs::mix, 0.4f);
        const auto entry = library.find (sound.label);
        ASSERT_TRUE (entry.has_value());
        const auto result = library.load (entry->file, loaded);
        ASSERT_TRUE (result.ok()) << result.message;

        EXPECT_EQ (values (loaded), values (original));
        EXPECT_EQ (loaded.sessionModel().taming(), original.sessionModel().taming());
        // The second sound was saved at program 5 and the third at program 11, so a load that
        // carried the index over would be noticed here.
        EXPECT_EQ (loaded.getCurrentProgram(), 0) << "the program index is left as it was";

        // Both are prepared only now, with all values in place and the same rate and block size,
        // so the two renders start from the same point.
        original.prepareToPlay (fs, blockSize);
        loaded.prepareToPlay (fs, blockSize);
        // Sample for sample equality. The comparison sits inside EXPECT_TRUE because EXPECT_EQ
        // would print vector contents when it fails.
        EXPECT_TRUE (render (loaded, 200) == render (original, 200)) << "the renders differ";
    }
}

// Loading a seed the processor already has changes no seed value, so a restart that depended on a
// changed value would not happen. A processor that has played for a while and loads its own preset
// again must therefore match one that has just started.
TEST_F (UserPresetsTest, LoadingTheSeedAlreadyPlayingRestartsTheTake)
{
    MolvaneTindrelAudioProcessor source;
    sounds[2].setUp (source);
    ASSERT_TRUE (library.save (source, "Take", false).ok());
    const auto file = library.find ("Take")->file;

    MolvaneTindrelAudioProcessor fresh;
    ASSERT_TRUE (library.load (file, fresh).ok());
    fresh.prepareToPlay (fs, blockSize);

    // The same preset has been playing for a while: its seed is the one being loaded.
    MolvaneTindrelAudioProcessor running;
    ASSERT_TRUE (library.load (file, running).ok());
    running.prepareToPlay (fs, blockSize);
    take (running, 300);
    // This load reaches a processor that is prepared and 300 blocks, about 1.6 s, into its take;
    // the two loads above came before prepareToPlay.
    ASSERT_TRUE (library.load (file, running).ok());

    EXPECT_TRUE (take (running, 400) == take (fresh, 400)) << "the take did not start over";
}

TEST_F (UserPresetsTest, AHostileFileIsRefusedAndNothingIsApplied)
{
    const std::string good = "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/></MOLVANEPRESET>";
    // Forty elements inside one another, each closed again below, so the text is well formed and
    // cannot be refused as broken XML.
    std::string deep = "<MOLVANEPRESET version=\"1\" name=\"N\">";
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    deep += "</MOLVANEPRESET>";
    std::string huge = good;
    // The closing tag is 16 characters long, so the spaces go in just before it and the XML stays
    // well formed. They alone number maxFileBytes, which puts the file over that size by the
    // length of good.
    huge.insert (huge.size() - 16, std::string ((size_t) presets::maxFileBytes, ' '));

    const struct
    {
        const char* label;
        std::string bytes;
    } cases[] {
        { "empty", "" },
        { "huge", huge },
        { "not UTF-8", "<MOLVANEPRESET version=\"1\" name=\"\xff\xfe\"><PARAM id=\"gsize\" value=\"0.25\"/></MOLVANEPRESET>" },
        { "a zero byte", std::string ("<MOLVANEPRESET version=\"1\" name=\"N\">\0</MOLVANEPRESET>", 45) },
        { "DOCTYPE with an entity", "<!DOCTYPE x [<!ENTITY e \"0.25\">]><MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"&e;\"/></MOLVANEPRESET>" },
        { "deep nesting", deep },
        { "wrong root", "<PARAMS version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/></PARAMS>" },
        { "not XML", "gsize=0.25" },
        { "future version", "<MOLVANEPRESET version=\"2\" name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/></MOLVANEPRESET>" },
        { "no version", "<MOLVANEPRESET name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/></MOLVANEPRESET>" },
        { "version as words", "<MOLVANEPRESET version=\"one\" name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/></MOLVANEPRESET>" },
        // The good value comes first: a refusal must not leave it applied.
        { "NaN", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/><PARAM id=\"wrate\" value=\"nan\"/></MOLVANEPRESET>" },
        { "infinity", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/><PARAM id=\"wrate\" value=\"1e999\"/></MOLVANEPRESET>" },
        { "a word for a value", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/><PARAM id=\"wrate\" value=\"0.5abc\"/></MOLVANEPRESET>" },
        { "no value", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"0.25\"/><PARAM id=\"wrate\"/></MOLVANEPRESET>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The cases share one file name and overwrite each other, so the folder holds a single
        // file and the empty list at the end of the loop speaks for the current case.
        const auto file = writeText ("hostile.molvanepreset", c.bytes);
        MolvaneTindrelAudioProcessor p;
        // Starts from a factory program, so that a load which reset parameters before refusing the
        // file would show wherever the program differs from the defaults.
        p.setCurrentProgram (3);
        const auto before = values (p);
        const auto result = library.load (file, p);
        EXPECT_EQ (result.outcome, presets::Outcome::refused);
        EXPECT_FALSE (result.message.isEmpty());
        EXPECT_FALSE (result.message.containsAnyOf ("\r\n")) << "one line";
        EXPECT_EQ (values (p), before);
        EXPECT_TRUE (library.list().empty()) << "a bad file is not listed";
    }
}

// Files that must load, with what is wrong in them corrected or passed over. A gsize of 7 ends at
// 1 and one of -3 at 0. An unknown ID is skipped even with nan as its value, although nan on a
// known ID has the whole file refused in the test above.
TEST_F (UserPresetsTest, AFileWithOddButHarmlessContentLoadsWithSafeValues)
{
    const struct
    {
        const char* label;
        std::string text;
        const char* id;
        // A negative number stands for the parameter's default, which is looked up when the case
        // runs. No case expects a real value below zero.
        float expectedPlain;
        const char* expectedName;
    } cases[] {
        { "above the range", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"7\"/></MOLVANEPRESET>", "gsize", 1.0f, "N" },
        { "below the range", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"-3\"/></MOLVANEPRESET>", "gsize", 0.0f, "N" },
        { "unknown IDs ignored", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"nope\" value=\"nan\"/><PARAM id=\"gsize\" value=\"0.3\"/></MOLVANEPRESET>", "gsize", 0.3f, "N" },
        { "a global control is not the preset's", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"mix\" value=\"0.1\"/></MOLVANEPRESET>", "mix", 0.4f, "N" },
        { "a missing parameter takes its default", "<MOLVANEPRESET version=\"1\" name=\"N\"></MOLVANEPRESET>", "gsize", -1.0f, "N" },
        { "the first of two values counts", "<MOLVANEPRESET version=\"1\" name=\"N\"><PARAM id=\"gsize\" value=\"0.3\"/><PARAM id=\"gsize\" value=\"0.9\"/></MOLVANEPRESET>", "gsize", 0.3f, "N" },
        { "no name: named after the file", "<MOLVANEPRESET version=\"1\"><PARAM id=\"gsize\" value=\"0.3\"/></MOLVANEPRESET>", "gsize", 0.3f, "From File" },
        { "unknown locks and pins ignored", "<MOLVANEPRESET version=\"1\" name=\"N\"><TAMING locks=\"zzz,gsize\" pins=\"Nowhere\" focus=\"1\"/></MOLVANEPRESET>", "gsize", -1.0f, "N" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The file name is part of the test: the case without a name attribute expects From File,
        // which is this name without its extension.
        const auto file = writeText ("From File.molvanepreset", c.text);
        MolvaneTindrelAudioProcessor p;
        // 0.77 is none of the results listed for gsize, so a load that left the parameter alone
        // can be told from one that set its default.
        setPlain (p, "gsize", 0.77f);
        // One file asks for a mix of 0.1, and this 0.4 must survive it.
        setPlain (p, IDs::mix, 0.4f);
        const auto result = library.load (file, p);
        ASSERT_TRUE (result.ok()) << result.message;
        auto& parameter = param (p, c.id);
        const float expected = c.expectedPlain >= 0.0f ? c.expectedPlain : parameter.convertFrom0to1 (parameter.getDefaultValue());
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), expected, 1e-6f);
        const auto read = presets::readFile (file);
        ASSERT_TRUE (read.preset.has_value());
        EXPECT_EQ (read.preset->name, juce::String (c.expectedName));
    }

    const auto file = writeText ("t.molvanepreset", "<MOLVANEPRESET version=\"1\" name=\"N\"><TAMING locks=\"zzz,gsize\" pins=\"Nowhere,frost\" focus=\"1\"/></MOLVANEPRESET>");
    const auto read = presets::readFile (file);
    ASSERT_TRUE (read.preset.has_value());
    // gsize is bit 0 of the lock mask and frost bit 5 of the pin mask. The unknown names beside
    // them set no bit and do not stop the known ones from being read.
    EXPECT_EQ (read.preset->taming.lockMask, 1);
    EXPECT_EQ (read.preset->taming.pinMask, 1 << 5);
    EXPECT_TRUE (read.preset->taming.focus);
}

TEST_F (UserPresetsTest, AnyTypedNameStaysInTheFolderAndLoadsBackByItsName)
{
    // Path parts, dots, a device name reserved by Windows, characters XML must escape, text beyond
    // ASCII, an overlong name and two names that differ in case alone. Each must be accepted and
    // get a file of its own.
    const juce::String names[] {
        "../../etc/x",
        "a/b",
        "..",
        ".",
        "CON",
        "back\\slash",
        "say \"hi\" & <bye>",
        juce::String::fromUTF8 ("\xf0\x9f\x90\xbf\xef\xb8\x8f \xd0\x91\xd0\xb5\xd0\xbb\xd0\xba\xd0\xb0"), // emoji and Cyrillic
        juce::String::repeatedString ("\xd0\x96", 1000),
        "My Sound",
        "my sound",
        "tab\there",
        ".hidden",
        "Preset",
    };

    std::set<juce::String> files;
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substring (0, 40).toStdString());
        MolvaneTindrelAudioProcessor p;
        setPlain (p, "gsize", 0.1f + 0.05f * (float) files.size());
        const auto saved = library.save (p, name, false);
        ASSERT_TRUE (saved.ok()) << saved.message;
        EXPECT_EQ (saved.file.getParentDirectory(), folder);
        EXPECT_TRUE (saved.file.hasFileExtension (presets::fileExtension));
        EXPECT_FALSE (saved.file.getFileName().startsWithChar ('.')) << "no hidden file";
        // 255 bytes is a common limit for one file name. A thousand Cyrillic letters take 2000
        // bytes in UTF-8, so that preset's file name has to be shorter than the name typed.
        EXPECT_LE (saved.file.getFileName().getNumBytesAsUTF8(), 255);
        // The set tells paths apart by case. On a disk that ignores case two such paths could
        // still be one file, and the count of files below would then fall short.
        EXPECT_TRUE (files.insert (saved.file.getFullPathName()).second) << "two names share a file";
    }

    // Nothing but the folder beside the folder, and nothing but presets in it.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), (int) std::size (names));

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substring (0, 40).toStdString());
        // cleanName gives the form in which the library keeps a typed name, so the lookups go by
        // that form and not by the raw text.
        const auto kept = presets::cleanName (name);
        const auto entry = library.find (kept);
        ASSERT_TRUE (entry.has_value());
        // find accepts a name in another case as well, but My Sound and my sound are both in the
        // folder, so the exact spelling has to win.
        EXPECT_EQ (entry->name, kept);
        const auto read = presets::readFile (entry->file);
        ASSERT_TRUE (read.preset.has_value()) << read.result.message;
        EXPECT_EQ (read.preset->name, kept);
    }
    EXPECT_EQ (library.list().size(), std::size (names));
}

TEST_F (UserPresetsTest, NamesThatCannotBeOneAreRefused)
{
    MolvaneTindrelAudioProcessor p;
    // Three names are empty or nothing but white space; the last is one character over the limit.
    for (const auto& name : { juce::String(), juce::String ("   "), juce::String ("\t\n"), juce::String::repeatedString ("x", presets::maxNameLength + 1) })
    {
        const auto saved = library.save (p, name, false);
        EXPECT_EQ (saved.outcome, presets::Outcome::refused);
        EXPECT_FALSE (saved.message.isEmpty());
    }
    // The folder may be missing or may exist without content; what counts is that a refused name
    // leaves no file behind.
    EXPECT_FALSE (folder.exists() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);
}

// Without the flag a taken name gives exists along with the file already there, so the caller
// knows what a second call with true would replace.
TEST_F (UserPresetsTest, SavingOverAPresetNeedsTheOverwriteFlag)
{
    MolvaneTindrelAudioProcessor p;
    setPlain (p, "gsize", 0.2f);
    const auto first = library.save (p, "Mine", false);
    ASSERT_TRUE (first.ok());

    setPlain (p, "gsize", 0.6f);
    const auto again = library.save (p, "Mine", false);
    EXPECT_EQ (again.outcome, presets::Outcome::exists);
    EXPECT_EQ (again.file, first.file);
    // Copied out with auto, since the result of readFile is a temporary that is gone after this
    // statement.
    const auto kept = presets::readFile (first.file).preset->values;
    const auto gsize = std::find_if (kept.begin(), kept.end(), [] (const auto& v) { return v.first == "gsize"; });
    ASSERT_NE (gsize, kept.end());
    EXPECT_NEAR (gsize->second, 0.2, 1e-6) << "the old preset stays";

    const auto replaced = library.save (p, "Mine", true);
    ASSERT_TRUE (replaced.ok()) << replaced.message;
    // The same file as before, so the overwrite has replaced the preset and not added a second one
    // of that name.
    EXPECT_EQ (replaced.file, first.file);
    EXPECT_EQ (library.list().size(), 1u);
    MolvaneTindrelAudioProcessor q;
    ASSERT_TRUE (library.load (first.file, q).ok());
    EXPECT_NEAR (param (q, "gsize").convertFrom0to1 (param (q, "gsize").getValue()), 0.6f, 1e-6f);
}

TEST_F (UserPresetsTest, RenameDeleteImportAndExport)
{
    MolvaneTindrelAudioProcessor p;
    setPlain (p, "gsize", 0.31f);
    const auto a = library.save (p, "Alpha", false);
    const auto b = library.save (p, "Beta", false);
    ASSERT_TRUE (a.ok() && b.ok());

    // Rename: the file follows the name, the name inside too; a taken name is refused.
    EXPECT_EQ (library.rename (a.file, "Beta").outcome, presets::Outcome::exists);
    EXPECT_TRUE (a.file.existsAsFile());
    // A slash can be part of a preset's name but not of a file name, so Gamma/1 is kept inside the
    // file while the file itself is called something else.
    const auto renamed = library.rename (a.file, "Gamma/1");
    ASSERT_TRUE (renamed.ok()) << renamed.message;
    EXPECT_FALSE (a.file.exists());
    EXPECT_EQ (presets::readFile (renamed.file).preset->name, juce::String ("Gamma/1"));
    EXPECT_EQ (library.rename (renamed.file, "  ").outcome, presets::Outcome::refused);

    // Export anywhere, import back under another name; the same name is refused.
    const auto outside = root.getChildFile ("elsewhere.molvanepreset");
    ASSERT_TRUE (presets::Library::exportTo (p, "Exported", outside).ok());
    EXPECT_EQ (library.importFile (outside, "Beta").outcome, presets::Outcome::exists);
    // With no name given, the preset goes by the one stored in it, Exported, and not by the file's
    // name, elsewhere.
    const auto imported = library.importFile (outside);
    ASSERT_TRUE (imported.ok()) << imported.message;
    EXPECT_EQ (imported.file.getParentDirectory(), folder);
    EXPECT_EQ (library.find ("Exported")->file, imported.file);
    EXPECT_TRUE (outside.existsAsFile()) << "an import copies";

    // A bad file is not imported.
    root.getChildFile ("bad.molvanepreset").replaceWithText ("<nope/>");
    // This is complete XML with the wrong root, which an import refuses just as a load does.
    EXPECT_EQ (library.importFile (root.getChildFile ("bad.molvanepreset")).outcome, presets::Outcome::refused);

    // Delete: only files of the folder.
    EXPECT_EQ (library.remove (outside).outcome, presets::Outcome::refused);
    // The place decides and not the content: this is a readable preset, but it lies beside the
    // library's folder and so is not the library's to delete.
    EXPECT_TRUE (outside.existsAsFile());
    ASSERT_TRUE (library.remove (b.file).ok());
    EXPECT_FALSE (b.file.exists());

    juce::StringArray listed;
    for (const auto& e : library.list())
        listed.add (e.name);
    // Alpha has become Gamma/1, Beta is deleted and the bad file was not taken in, which leaves
    // these two.
    EXPECT_EQ (listed.joinIntoString ("|"), "Exported|Gamma/1");
}

TEST_F (UserPresetsTest, TheListIsSortedInAnyCaseAndSkipsWhatItCannotRead)
{
    MolvaneTindrelAudioProcessor p;
    for (const auto* name : { "beta", "Alpha", "gamma", "Delta" })
        ASSERT_TRUE (library.save (p, name, false).ok());
    writeText ("broken.molvanepreset", "<MOLVANEPRESET");
    writeText ("notes.txt", "hello");
    folder.getChildFile ("folder.molvanepreset").createDirectory();

    juce::StringArray listed;
    for (const auto& e : library.list())
        listed.add (e.name);
    // Plain character order would put Delta before beta. The three extras are missing for
    // different reasons: one is incomplete XML, one has another extension and one is a folder with
    // a preset's extension.
    EXPECT_EQ (listed.joinIntoString ("|"), "Alpha|beta|Delta|gamma");
    EXPECT_EQ (library.find ("ALPHA")->name, juce::String ("Alpha"));
    // The whole name has to match; the beginning of one finds nothing.
    EXPECT_FALSE (library.find ("Alp").has_value());
}

TEST_F (UserPresetsTest, FileSystemFailuresGiveMessagesAndKeepOldFiles)
{
    MolvaneTindrelAudioProcessor p;

    // The folder's place is taken by a file: it cannot be made.
    {
        const auto blocked = root.getChildFile ("Blocked");
        blocked.replaceWithText ("keep me");
        presets::Library inFile (blocked);
        const auto saved = inFile.save (p, "X", false);
        EXPECT_EQ (saved.outcome, presets::Outcome::failed);
        EXPECT_FALSE (saved.message.isEmpty());
        EXPECT_EQ (blocked.loadFileAsString(), "keep me");
        EXPECT_TRUE (inFile.list().empty());
    }

    // A missing folder, parents included, is made on the first save.
    {
        // Listing a folder that is not there gives an empty list, and the save then makes a, b and
        // c. An export, tried at the end of this test, fails when its folder is missing.
        presets::Library deep (root.getChildFile ("a/b/c"));
        EXPECT_TRUE (deep.list().empty());
        ASSERT_TRUE (deep.save (p, "X", false).ok());
        EXPECT_EQ (deep.list().size(), 1u);
    }

    // A file that vanished after it was listed.
    {
        ASSERT_TRUE (library.save (p, "Gone", false).ok());
        // The folder holds only this preset, so the front entry is the one just saved. The entry
        // is a copy and still names the file once it is deleted.
        const auto entry = library.list().front();
        entry.file.deleteFile();
        EXPECT_EQ (library.load (entry.file, p).outcome, presets::Outcome::missing);
        EXPECT_EQ (library.remove (entry.file).outcome, presets::Outcome::missing);
        EXPECT_EQ (library.rename (entry.file, "Back").outcome, presets::Outcome::missing);
        EXPECT_FALSE (library.load (entry.file, p).message.isEmpty());
    }

    // A folder stands where a file is to be written: the write fails and the folder, with
    // what is in it, stays.
    {
        const auto target = root.getChildFile ("taken.molvanepreset");
        // create also makes missing parent folders, which turns taken.molvanepreset into a folder
        // with a file in it.
        target.getChildFile ("inside.txt").create();
        const auto exported = presets::Library::exportTo (p, "X", target);
        EXPECT_EQ (exported.outcome, presets::Outcome::failed);
        EXPECT_FALSE (exported.message.isEmpty());
        EXPECT_TRUE (target.getChildFile ("inside.txt").existsAsFile());
        // Searches the root without its subfolders, which is where a temporary file made beside
        // the target would be left.
        EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*tmp*").size(), 0) << "no temporary file left";
    }

    // An export to a folder that does not exist.
    EXPECT_EQ (presets::Library::exportTo (p, "X", root.getChildFile ("no/such/x.molvanepreset")).outcome, presets::Outcome::failed);
}
} // namespace
