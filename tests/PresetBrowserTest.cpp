/*
 * Drives the editor's preset selector against real preset files and checks what the window shows,
 * what the processor plays and what is on disk. A test puts its presets into a scratch library,
 * opens the editor on it, then picks, steps, edits, saves or deletes as a user would. The fixture
 * owns the folder, the editor and the lists of messages and questions, so a test can read what was
 * said and decide itself whether a question gets its yes. Sounds are compared as captured presets,
 * which covers more than the parameters on view. The environment variable has to be set before an
 * editor is made and restored after it is gone.
 */
#include "EditorTestSupport.h"
#include "core/ParameterGesture.h"
#include "core/UserPresets.h"
#include "editor/PresetBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace molvane::test;
namespace presets = molvane::presets;
using Browser = molvane::PresetBrowser;

namespace
{
// The window over a scratch library: XDG_DATA_HOME points into a temporary folder while the
// editor is made, and every message and question the window would show is kept instead.
class PresetBrowserTest : public ::testing::Test
{
protected:
    // Takes a name that is not in use, so leftovers of an earlier run cannot mix with this one's
    // presets. SetUp creates the folder itself.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("molvane-browser-test", "", false);
    juce::String savedXdg;
    // Tells a variable that was not set from one set to an empty string, so that TearDown can put
    // back exactly what was there.
    bool hadXdg = false;
    // Held by pointer because it must be made after SetUp has redirected the data folder, and
    // because a test may need a fresh editor more than once.
    std::unique_ptr<EditorFixture> f;
    juce::StringArray told;
    // A question the window asked, with what it would do on a yes. Leaving yes uncalled is the
    // answer no.
    struct Question
    {
        juce::String text;
        std::function<void()> yes;
    };
    std::vector<Question> asked;

    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory().wasOk());
        // The old value is copied into savedXdg before setenv, since the text getenv points to may
        // not survive a change to the variable.
        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            hadXdg = true, savedXdg = old;
        setenv ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The editor goes first, while the variable and the folder it was opened on are both still
        // in place.
        f.reset();
        if (hadXdg)
            setenv ("XDG_DATA_HOME", savedXdg.toRawUTF8(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
        root.deleteRecursively();
    }

    juce::File folder() const { return root.getChildFile ("Molvane Tindrel").getChildFile ("Presets"); }

    // Saves the sound setUp leaves on a scratch processor as a user preset of that name.
    void savePreset (const juce::String& name, const std::function<void (MolvaneTindrelAudioProcessor&)>& setUp)
    {
        // A processor of its own, so that saving leaves the window's sound, current preset and
        // undo steps alone.
        MolvaneTindrelAudioProcessor p;
        setUp (p);
        presets::Library library (folder());
        ASSERT_TRUE (library.save (p, name, true).ok()) << name;
    }

    // Presets saved before this call are in the list from the start. The two callbacks below
    // capture the fixture, which owns the editor and so outlives it.
    Editor& openEditor()
    {
        f = std::make_unique<EditorFixture>();
        EXPECT_EQ (f->editor->presetBrowser.library().folder(), folder()) << "the window's library follows XDG_DATA_HOME";
        f->editor->tellUser = [this] (const juce::String& m) { told.add (m); };
        // Only records the question: nothing happens until the test calls yes, so it can look at
        // the state between question and answer.
        f->editor->askUser = [this] (const juce::String& q, const juce::String&, std::function<void()> yes) { asked.push_back ({ q, std::move (yes) }); };
        return *f->editor;
    }

    MolvaneTindrelAudioProcessor& processor() { return f->processor; }

    // One edit of the user's: a stage control moved.
    void userEdit (float plain)
    {
        // The gesture sits between editStarted and editFinished, which makes the change a single
        // undo step. The value is given in the parameter's own units and converted to the 0 to 1
        // range the parameter takes.
        auto& e = *f->editor;
        e.editStarted();
        auto& p = param (processor(), IDs::stageMain (2, 0));
        setAsOneGesture (p, p.convertTo0to1 (plain));
        e.editFinished();
    }
};

// The sound as a preset holds it: every covered parameter with the seed, and the taming.
presets::UserPreset sound (MolvaneTindrelAudioProcessor& p)
{
    return presets::capture (p, "sound");
}

// Compares two sounds value by value, with a tolerance that grows with the size of the value: an
// expected 0 allows 0.000001, an expected 777 about 0.00078. Taming has to match exactly.
void expectSameSound (MolvaneTindrelAudioProcessor& p, const presets::UserPreset& expected, const juce::String& label)
{
    const auto now = sound (p);
    // The sizes are checked first because the loop below indexes both lists by the length of one.
    ASSERT_EQ (now.values.size(), expected.values.size()) << label;
    for (size_t i = 0; i < now.values.size(); ++i)
        EXPECT_NEAR (now.values[i].second, expected.values[i].second, 1e-6 * (1.0 + std::abs (expected.values[i].second)))
            << label << ": " << now.values[i].first;
    EXPECT_TRUE (now.taming == expected.taming) << label;
}

// A sound that no factory preset gives: a program as the base, then a seed, a stage value and
// taming set over it. Lock bits 0 and 2 and pin bit 1 do not overlap, so masks swapped on the way
// through a file would show.
void odd (MolvaneTindrelAudioProcessor& p)
{
    p.setCurrentProgram (4);
    setPlain (p, IDs::sqseed, 777.0f);
    setPlain (p, IDs::stageMain (1, 1), 0.25f);
    Session::Taming t;
    t.lockMask = 0b101;
    t.pinMask = 0b10;
    t.focus = true;
    p.sessionModel().setTaming (t);
}

// A second sound, told from the other by its program and seed, with no taming set here.
void plain (MolvaneTindrelAudioProcessor& p)
{
    p.setCurrentProgram (9);
    setPlain (p, IDs::sqseed, 31.0f);
}
} // namespace

TEST_F (PresetBrowserTest, TheSelectorListsFactoryThenUserPresetsSortedWithTheirIds)
{
    savePreset ("zebra", plain);
    savePreset ("Alpha", plain);
    savePreset ("beta", odd);
    auto& e = openEditor();

    EXPECT_EQ (processor().getNumPrograms(), 12) << "the host's programs stay the factory presets";
    std::vector<std::pair<int, juce::String>> expected;
    // Factory ids are the program index plus one, because a combo box keeps id 0 for nothing
    // selected: program 0 is id 1 and program 11 is id 12.
    for (int i = 0; i < 12; ++i)
        expected.push_back ({ i + 1, processor().getProgramName (i) });
    // User ids count up from firstUserId in sorted order without regard to case, so "Alpha" comes
    // before "beta" although the files were saved in another order.
    expected.push_back ({ Browser::firstUserId, "Alpha" });
    expected.push_back ({ Browser::firstUserId + 1, "beta" });
    expected.push_back ({ Browser::firstUserId + 2, "zebra" });

    std::vector<std::pair<int, juce::String>> presetItems;
    // Ids from placeholderItem upwards belong to entries that are not presets, such as the
    // actions, and are left out of the comparison.
    for (int i = 0; i < e.presetBox.getNumItems(); ++i)
        if (e.presetBox.getItemId (i) < Browser::placeholderItem)
            presetItems.push_back ({ e.presetBox.getItemId (i), e.presetBox.getItemText (i) });
    EXPECT_EQ (presetItems, expected);

    // The two sections are headed, in that order.
    juce::StringArray headings;
    // Headings carry no item id, so the box's own item count passes over them and the menu itself
    // has to be walked.
    for (juce::PopupMenu::MenuItemIterator it (*e.presetBox.getRootMenu()); it.next();)
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
    EXPECT_EQ (headings, juce::StringArray ({ "Factory", "User" }));

    // Rename and delete act on a user preset in use: offered only then.
    for (const int id : { 3, Browser::firstUserId })
    {
        ASSERT_TRUE (e.choosePreset (id));
        const bool onUserPreset = id == Browser::firstUserId;
        EXPECT_EQ (e.presetBox.isItemEnabled (Browser::renameAction), onUserPreset) << id;
        EXPECT_EQ (e.presetBox.isItemEnabled (Browser::deleteAction), onUserPreset) << id;
        EXPECT_TRUE (e.presetBox.isItemEnabled (Browser::saveAction)) << id;
    }

    // A file that came meanwhile shows up the next time the menu opens.
    savePreset ("Gamma", plain);
    // Calls the handler directly, as opening the real menu would need a window on screen.
    e.presetBox.onPopup();
    // Five entries follow the last preset. With 12 factory and 4 user presets that makes 21 items,
    // and 21 - 1 - 5 is index 15, the sixteenth item.
    EXPECT_EQ (e.presetBox.getItemText (e.presetBox.getNumItems() - 1 - 5), "zebra");
    // "Gamma" takes the id "zebra" had, and "zebra" moves up by one. An id is a place in the
    // present list and does not stay with a preset when the list changes.
    EXPECT_EQ (e.presetBrowser.nameOf (Browser::firstUserId + 2), "Gamma");
}

TEST_F (PresetBrowserTest, PickingAUserPresetAppliesItAsOneUndoStep)
{
    savePreset ("Mine", odd);
    // The expected sound is built without going through a file, so a value lost in either saving
    // or loading shows up.
    MolvaneTindrelAudioProcessor reference;
    odd (reference);
    const auto saved = sound (reference);

    auto& e = openEditor();
    // The synchronous notification runs the box's change handler before the call returns, so the
    // result can be checked on the next line.
    e.presetBox.setSelectedId (3, juce::sendNotificationSync);
    // The edit makes the sound differ from factory preset 3 as loaded. Undo must therefore bring
    // back the values themselves; reloading the preset would not pass.
    userEdit (0.9f);
    const auto before = sound (processor());
    const bool editedBefore = processor().sessionModel().isModified();

    e.presetBox.setSelectedId (Browser::firstUserId, juce::sendNotificationSync);
    expectSameSound (processor(), saved, "after the pick");
    EXPECT_EQ (processor().sessionModel().userPreset(), "Mine");
    EXPECT_EQ (e.presetBox.getText(), "Mine") << "shown unmarked";
    // Index 2 is the factory preset with id 3, picked above: a user preset does not move the
    // host's program.
    EXPECT_EQ (processor().getCurrentProgram(), 2) << "the host's program stays";
    EXPECT_TRUE (told.isEmpty());

    ASSERT_TRUE (e.undoClicked());
    expectSameSound (processor(), before, "one undo takes the whole pick back");
    EXPECT_EQ (processor().sessionModel().isModified(), editedBefore);
    EXPECT_EQ (processor().sessionModel().userPreset(), "") << "and its name";
    EXPECT_EQ (e.presetBox.getText(), processor().getProgramName (2) + (editedBefore ? " *" : ""));
    ASSERT_TRUE (e.redoClicked());
    expectSameSound (processor(), saved, "and one redo brings it again");
    EXPECT_EQ (e.presetBox.getText(), "Mine");
}

TEST_F (PresetBrowserTest, UndoAndRedoBringTheUserPresetsNameBackWithItsSound)
{
    savePreset ("One", odd);
    savePreset ("Two", plain);
    auto& e = openEditor();

    // factory 4, then One, an edit, Two, then factory 8: each pick one step.
    ASSERT_TRUE (e.choosePreset (4));
    ASSERT_TRUE (e.choosePreset (Browser::firstUserId));
    userEdit (0.7f);
    ASSERT_TRUE (e.choosePreset (Browser::firstUserId + 1));
    ASSERT_TRUE (e.choosePreset (8));

    // Takes a selector id, not a program index: id 4 is program 3.
    const auto factory = [&] (int id) { return processor().getProgramName (id - 1); };
    struct Move
    {
        const char* label;
        bool undo;
        juce::String shown;
    };
    // The rows form one walk down the undo steps and back up, so each relies on the position the
    // row before it left. Reordering them changes what is expected.
    const Move moves[] {
        { "undo the factory pick", true, "Two" },
        { "undo Two", true, "One *" },
        { "undo the edit on One", true, "One" },
        { "undo One", true, factory (4) },
        { "redo One", false, "One" },
        { "redo the edit", false, "One *" },
        { "redo Two", false, "Two" },
        { "redo the factory pick", false, factory (8) },
    };
    for (const auto& m : moves)
    {
        ASSERT_TRUE (m.undo ? e.undoClicked() : e.redoClicked()) << m.label;
        EXPECT_EQ (e.presetBox.getText(), m.shown) << m.label;
    }
}

TEST_F (PresetBrowserTest, TheNameIsMarkedAfterAnEditAndCleanAfterAPick)
{
    savePreset ("Mine", odd);
    auto& e = openEditor();
    e.presetBox.setSelectedId (Browser::firstUserId, juce::sendNotificationSync);
    EXPECT_EQ (e.presetBox.getText(), "Mine");
    userEdit (0.3f);
    EXPECT_EQ (e.presetBox.getText(), "Mine *");
    e.timerCallback();
    EXPECT_EQ (e.presetBox.getText(), "Mine *") << "the timer keeps the mark";

    // Stepping away and back loads the preset as it was saved.
    e.stepPreset (-1);
    e.stepPreset (1);
    EXPECT_EQ (e.presetBox.getText(), "Mine");

    // A factory pick, from the window or from the host, ends the user preset.
    processor().setCurrentProgram (6);
    e.timerCallback();
    EXPECT_EQ (e.presetBox.getText(), processor().getProgramName (6));
    EXPECT_EQ (processor().sessionModel().userPreset(), "");
}

TEST_F (PresetBrowserTest, StepsRunThroughFactoryThenUserPresetsAndWrapAround)
{
    savePreset ("A", plain);
    savePreset ("B", odd);
    auto& e = openEditor();
    // The id of "B", the end of the ring that the steps run round.
    const int last = Browser::firstUserId + 1;

    struct Step
    {
        const char* label;
        int from, delta, to;
    };
    // The ids are not one unbroken run: a step of 1 from 12 goes to firstUserId, and a step of 1
    // from the last user preset goes to 1.
    const Step steps[] {
        { "next within the factory presets", 1, 1, 2 },
        { "from the last factory preset to the first of the user's", 12, 1, Browser::firstUserId },
        { "next within the user's", Browser::firstUserId, 1, last },
        { "from the last user preset around to the first factory one", last, 1, 1 },
        { "back from the first factory preset to the last user preset", 1, -1, last },
        { "back from the first user preset to the last factory one", Browser::firstUserId, -1, 12 },
    };
    for (const auto& s : steps)
    {
        // Each row sets its own starting point, so the rows do not depend on each other.
        ASSERT_TRUE (e.choosePreset (s.from)) << s.label;
        e.stepPreset (s.delta);
        EXPECT_EQ (e.presetBrowser.currentId(), s.to) << s.label;
        EXPECT_EQ (e.presetBox.getSelectedId(), s.to) << s.label;
        EXPECT_EQ (e.presetBox.getText(), e.presetBrowser.nameOf (s.to)) << s.label;
    }

    // The arrow buttons beside the selector.
    ASSERT_TRUE (e.choosePreset (last));
    e.nextPresetButton.onClick();
    EXPECT_EQ (e.presetBrowser.currentId(), 1);
    e.previousPresetButton.onClick();
    EXPECT_EQ (e.presetBrowser.currentId(), last);

    // The mouse wheel over the selector: down is the next preset, up the previous.
    ASSERT_TRUE (e.choosePreset (12));
    // The braces zero the other fields, leaving deltaY as the only movement. One event of 0.2
    // either way is expected to move by one preset.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.2f;
    e.presetBox.mouseWheelMove (mouseAt (e.presetBox, { 5.0f, 5.0f }), wheel);
    EXPECT_EQ (e.presetBrowser.currentId(), Browser::firstUserId);
    wheel.deltaY = 0.2f;
    e.presetBox.mouseWheelMove (mouseAt (e.presetBox, { 5.0f, 5.0f }), wheel);
    EXPECT_EQ (e.presetBrowser.currentId(), 12);
}

TEST_F (PresetBrowserTest, SavingANewNameAndReplacingAnOldOneOnlyWhenTheAnswerIsYes)
{
    auto& e = openEditor();
    odd (processor());
    userEdit (0.4f);
    const auto first = sound (processor());

    // With false, a free name is saved at once and a taken one leads to a question first.
    e.saveUserPreset ("Keeper", false);
    EXPECT_TRUE (asked.empty()) << "a new name needs no question";
    EXPECT_TRUE (told.isEmpty());
    EXPECT_EQ (e.presetBox.getText(), "Keeper") << "current and unmarked";
    EXPECT_EQ (e.presetBrowser.currentId(), Browser::firstUserId);
    // A copy of the path, taken now because later saves may rebuild the list it comes from.
    const auto file = e.presetBrowser.userPresets().at (0).file;

    userEdit (0.8f);
    EXPECT_EQ (e.presetBox.getText(), "Keeper *");
    const auto second = sound (processor());

    struct Answer
    {
        const char* label;
        bool yes;
    };
    // The no has to come first: it checks that the file still holds the first sound, which the yes
    // then overwrites.
    for (const auto& a : { Answer { "no: the old preset stays", false }, Answer { "yes: it is replaced", true } })
    {
        asked.clear();
        // The spaces around the name are trimmed before it is compared, so this counts as "Keeper"
        // and asks, where it would otherwise add a second preset.
        e.saveUserPreset ("  Keeper ", false);
        ASSERT_EQ (asked.size(), 1u) << a.label;
        EXPECT_TRUE (asked[0].text.contains ("Keeper") && asked[0].text.contains ("Replace")) << asked[0].text;
        if (a.yes)
            asked[0].yes();
        // Reads the file itself, and applies it to a new processor below, so the check rests on
        // what is on disk and not on what the window is playing.
        const auto kept = presets::readFile (file);
        ASSERT_TRUE (kept.preset.has_value()) << a.label;
        MolvaneTindrelAudioProcessor fresh;
        presets::apply (fresh, *kept.preset);
        expectSameSound (fresh, a.yes ? second : first, a.label);
        EXPECT_EQ (e.presetBox.getText(), a.yes ? "Keeper" : "Keeper *") << a.label;
    }
    EXPECT_EQ (e.presetBrowser.userPresets().size(), 1u) << "replaced, not added";

    // A name that cannot be one is refused with the library's message.
    e.saveUserPreset ("   ", false);
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].containsIgnoreCase ("name")) << told[0];
}

TEST_F (PresetBrowserTest, AVanishedFileGivesAMessageAndChangesNothing)
{
    savePreset ("Gone", odd);
    savePreset ("Here", plain);
    auto& e = openEditor();
    // "Gone" sorts before "Here", so "Here" is the second user preset for now.
    e.presetBox.setSelectedId (Browser::firstUserId + 1, juce::sendNotificationSync);
    userEdit (0.6f);
    const auto before = sound (processor());
    // One undo and one redo leave the edit in place with nothing more to redo, so the sound
    // captured above still holds for the checks after the refusal.
    ASSERT_TRUE (e.undoClicked());
    ASSERT_TRUE (e.redoClicked());

    // Deleted directly on disk, so the editor's list still offers the preset when it is picked.
    ASSERT_TRUE (e.presetBrowser.userPresets().at (0).file.deleteFile());
    EXPECT_FALSE (e.choosePreset (Browser::firstUserId));
    ASSERT_EQ (told.size(), 1);
    EXPECT_FALSE (told[0].isEmpty());
    expectSameSound (processor(), before, "after the refusal");
    EXPECT_EQ (processor().sessionModel().userPreset(), "Here");
    EXPECT_EQ (e.presetBox.getText(), "Here *") << "still edited";
    EXPECT_FALSE (e.redoClicked()) << "a refusal is no step: what could be redone is left";
    ASSERT_TRUE (e.undoClicked());
    EXPECT_EQ (e.presetBox.getText(), "Here") << "the undo takes back the edit, not a refusal";

    // The list shows what is there now: only "Here", which keeps its place as current.
    ASSERT_EQ (e.presetBrowser.userPresets().size(), 1u);
    // "Here" moves from firstUserId + 1 to firstUserId as the list shrinks. The current preset has
    // to be found again in the new list, since its old id now points past the end.
    EXPECT_EQ (e.presetBrowser.currentId(), Browser::firstUserId);
    EXPECT_EQ (e.presetBox.getSelectedId(), Browser::firstUserId);
}

TEST_F (PresetBrowserTest, RenameAndDeleteActOnTheCurrentUserPreset)
{
    savePreset ("One", odd);
    savePreset ("Two", plain);
    auto& e = openEditor();

    // With a factory preset in use there is nothing of the user's to act on.
    e.choosePreset (2);
    EXPECT_FALSE (e.presetBrowser.renameCurrent ("x").ok());
    EXPECT_FALSE (e.presetBrowser.removeCurrent().ok());
    EXPECT_EQ (e.presetBrowser.userPresets().size(), 2u);

    e.choosePreset (Browser::firstUserId);
    const auto playing = sound (processor());
    // A rename does not replace another preset: a taken name comes back as an outcome, and both
    // files stay.
    auto clash = e.presetBrowser.renameCurrent ("Two");
    EXPECT_EQ (clash.outcome, presets::Outcome::exists);
    EXPECT_FALSE (Browser::messageFor (clash).isEmpty());

    ASSERT_TRUE (e.presetBrowser.renameCurrent ("Zed").ok());
    // The rename went to the browser and not through the editor's own handler, so a tick is run
    // before the text is read.
    e.timerCallback();
    EXPECT_EQ (e.presetBox.getText(), "Zed");
    EXPECT_EQ (e.presetBrowser.currentId(), Browser::firstUserId + 1) << "sorted after Two";

    // Delete asks first, and keeps the sound.
    e.deletePresetAsked();
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_TRUE (asked[0].text.contains ("Zed"));
    EXPECT_EQ (e.presetBrowser.userPresets().size(), 2u) << "nothing gone before the answer";
    asked[0].yes();
    ASSERT_EQ (e.presetBrowser.userPresets().size(), 1u);
    EXPECT_EQ (e.presetBrowser.userPresets()[0].name, "Two");
    // Id 0 means that no listed preset is current, which cannot be mistaken for a preset because
    // factory ids start at 1.
    EXPECT_EQ (e.presetBrowser.currentId(), 0) << "no longer in the list";
    EXPECT_EQ (e.presetBox.getText(), "Zed") << "the sound playing keeps its name";
    EXPECT_FALSE (e.presetBrowser.removeCurrent().ok()) << "nothing left to delete";
    expectSameSound (processor(), playing, "the sound after the delete");
    EXPECT_TRUE (told.isEmpty());
}

TEST_F (PresetBrowserTest, ExportThenImportGivesTheSameSoundUnderItsName)
{
    savePreset ("Travel", odd);
    auto& e = openEditor();
    e.choosePreset (Browser::firstUserId);
    const auto playing = sound (processor());

    // Outside the library's folder, so the exported copy neither appears in the list nor goes away
    // when the preset is removed.
    const auto exported = root.getChildFile ("elsewhere").getChildFile ("travel.molvanepreset");
    ASSERT_TRUE (exported.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (e.presetBrowser.exportCurrent (exported).ok());

    auto twice = e.presetBrowser.importFrom (exported);
    EXPECT_EQ (twice.outcome, presets::Outcome::exists) << "the name is taken";
    // Frees the name, so that the same file which was refused above can now be imported.
    ASSERT_TRUE (e.presetBrowser.removeCurrent().ok());
    ASSERT_TRUE (e.presetBrowser.importFrom (exported).ok());
    ASSERT_EQ (e.presetBrowser.userPresets().size(), 1u);
    // The capital letter shows that the name comes from inside the file, as the file is called
    // "travel".
    EXPECT_EQ (e.presetBrowser.userPresets()[0].name, "Travel");

    // Removing the preset kept its sound playing, so another program is loaded first. Without this
    // the comparison below would pass even if picking the import changed nothing.
    processor().setCurrentProgram (0);
    ASSERT_TRUE (e.choosePreset (Browser::firstUserId));
    expectSameSound (processor(), playing, "the imported preset");

    // A file that is gone before the import is a message, not a crash.
    EXPECT_FALSE (e.presetBrowser.importFrom (root.getChildFile ("nothing.molvanepreset")).ok());
}

TEST_F (PresetBrowserTest, TheUserPresetInUseTravelsWithTheStateOnlyWhenSet)
{
    savePreset ("Kept", odd);
    auto& e = openEditor();
    e.choosePreset (Browser::firstUserId);

    struct Case
    {
        const char* label;
        bool onUserPreset;
    };
    for (const auto& c : { Case { "on a user preset", true }, Case { "on a factory preset", false } })
    {
        if (! c.onUserPreset)
            e.choosePreset (5);
        const auto state = save (processor());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr) << c.label;
        // On a factory preset the attribute is left out altogether, not written as an empty text.
        EXPECT_EQ (xml->hasAttribute ("userPreset"), c.onUserPreset) << c.label;
        MolvaneTindrelAudioProcessor other;
        // Gives the receiver a name of its own, so the factory case proves that loading a state
        // without the attribute clears an old one.
        other.sessionModel().setUserPreset ("stale");
        load (other, state);
        EXPECT_EQ (other.sessionModel().userPreset(), c.onUserPreset ? "Kept" : "") << c.label;
    }
}

TEST_F (PresetBrowserTest, FileSystemTroubleShowsTheLibrarysMessageAndKeepsThePresetInUse)
{
    struct Case
    {
        const char* label;
        std::function<void()> trouble; // done to the files behind the window's back
        std::function<void (Editor&)> action;
    };
    // Looks the file up when it is called, because each case opens a new editor. "Current" is the
    // only preset in the library, so it is the first entry.
    const auto fileOfCurrent = [this] { return f->editor->presetBrowser.userPresets().at (0).file; };
    const Case cases[] {
        { "saving where the folder is a file",
          [this]
          {
              // The folder has to go before a file can take its name. Saving then finds no
              // directory to write into.
              folder().deleteRecursively();
              folder().replaceWithText ("not a folder");
          },
          [] (Editor& e) { e.saveUserPreset ("Fresh", false); } },
        { "renaming a preset whose file went", [&] { fileOfCurrent().deleteFile(); },
          [] (Editor& e) { e.showPresetResult (e.presetBrowser.renameCurrent ("Other")); } },
        { "deleting a preset whose file went", [&] { fileOfCurrent().deleteFile(); },
          [this] (Editor& e)
          {
              e.deletePresetAsked();
              ASSERT_EQ (asked.size(), 1u);
              asked[0].yes();
          } },
        { "importing a file that is not there", [] {},
          [this] (Editor& e) { e.showPresetResult (e.presetBrowser.importFrom (root.getChildFile ("missing.molvanepreset"))); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Clears away what the case before left behind. After the first case a plain file stands
        // where the presets folder belongs, and savePreset could not write there.
        root.getChildFile ("Molvane Tindrel").deleteRecursively();
        savePreset ("Current", odd);
        told.clear();
        asked.clear();
        auto& e = openEditor();
        ASSERT_TRUE (e.choosePreset (Browser::firstUserId));
        const auto playing = sound (processor());

        // Done only once the editor is open and the preset loaded, so the window acts on a list
        // that no longer matches the disk.
        c.trouble();
        c.action (e);
        // Exactly one message: trouble must neither pass in silence nor be reported twice.
        ASSERT_EQ (told.size(), 1);
        EXPECT_FALSE (told[0].isEmpty());
        EXPECT_EQ (processor().sessionModel().userPreset(), "Current");
        EXPECT_EQ (e.presetBox.getText(), "Current");
        expectSameSound (processor(), playing, c.label);
        // Lets the editor go before the next case, since openEditor builds the new one before it
        // would release the old.
        f.reset();
    }
}
