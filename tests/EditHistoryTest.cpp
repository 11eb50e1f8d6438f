// Undo and redo of the user's edits: each kind of edit comes back exactly (every parameter, the
// route in force, the scenes, the taming), only what the step changed is put back, the history
// stays bounded, and a state load clears it from any thread.

#include "TestHelpers.h"

#include "core/ParameterGesture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace molvane::test;

namespace
{
using Processor = MolvaneTindrelAudioProcessor;

constexpr int reversedRoute = 0x012345; // 5, 4, 3, 2, 1, 0
constexpr int otherRoute = 0x103254;    // 4, 5, 2, 3, 0, 1

// Everything an edit can change that a user hears or sees.
struct State
{
    std::vector<float> values;
    int route = 0;
    SceneBank::Contents scenes {};
    Session::Taming taming;
    int program = 0;

    bool operator== (const State& o) const
    {
        return values == o.values && route == o.route && scenes == o.scenes && taming == o.taming && program == o.program;
    }
};

State stateOf (Processor& p)
{
    State s;
    for (auto* parameter : p.getParameters())
        s.values.push_back (parameter->getValue());
    s.route = p.routing().routeToSave();
    s.scenes = p.scenes().contents();
    s.taming = p.sessionModel().taming();
    s.program = p.sessionModel().program();
    return s;
}

void expectState (Processor& p, const State& expected, const std::string& where)
{
    const auto actual = stateOf (p);
    const auto& parameters = p.getParameters();
    for (size_t i = 0; i < expected.values.size(); ++i)
        EXPECT_NEAR (actual.values[i], expected.values[i], 1e-6f)
            << where << ": " << dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i])->getParameterID();
    EXPECT_EQ (actual.route, expected.route) << where << ": the route";
    EXPECT_EQ (p.routing().publishedRoute(), expected.route) << where << ": the route in force";
    EXPECT_TRUE (actual.scenes == expected.scenes) << where << ": the scenes";
    EXPECT_TRUE (actual.taming == expected.taming) << where << ": the taming";
    EXPECT_EQ (actual.program, expected.program) << where << ": the program";
}

// Blocks of audio, enough for a route change's duck to go down and up again. The Squirrel's
// free-running clock is held off, so the route moves only by requests and seeds.
void play (Processor& p, int blocks = 10)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        rig (p).squirrel().setSamplesToNextHop (1.0e12);
        fillSine (buffer, 220.0, 48000.0, 0.25f, phase);
        p.processBlock (buffer, midi);
    }
}

// A morph timer tick, then audio: a restored step must survive both.
void settle (Processor& p)
{
    p.applyMorph();
    play (p);
}

// A processor playing with the Squirrel off, on a route of its own (not the seed's shuffle).
std::unique_ptr<Processor> playingProcessor()
{
    auto p = std::make_unique<Processor>();
    setPlain (*p, IDs::sqon, 0.0f);
    p->prepareToPlay (48000.0, 512);
    play (*p);
    p->requestRoute (reversedRoute);
    play (*p);
    return p;
}

// A knob drag: one gesture, several values.
void drag (Processor& p, const char* id, std::initializer_list<float> values)
{
    auto& parameter = param (p, id);
    parameter.beginChangeGesture();
    for (const float v : values)
        parameter.setValueNotifyingHost (v);
    parameter.endChangeGesture();
}

void recallScene (Processor& p, int scene)
{
    auto& morph = param (p, IDs::morph);
    setAsOneGesture (morph, morph.convertTo0to1 ((float) scene));
    p.forceNextMorph();
    p.applyMorph();
    p.sessionModel().setActiveScene (scene);
}

int undoAll (EditHistory& history)
{
    int steps = 0;
    while (history.undo())
        ++steps;
    return steps;
}
} // namespace

// Each kind of edit, done, undone and redone, with a timer tick and audio after each: the state
// after undo is the state before the edit, the state after redo the state after it.
TEST (EditHistory, EveryKindOfEditUndoesAndRedoes)
{
    struct Case
    {
        const char* name;
        std::function<void (Processor&)> setUp;
        std::function<void (Processor&)> edit;
    };

    const Case cases[] {
        { "knob drag", nullptr, [] (Processor& p) { drag (p, "gsize", { 0.3f, 0.5f, 0.71f }); } },
        { "stage switch", nullptr, [] (Processor& p) { setAsOneGesture (param (p, "won"), param (p, "won").getValue() > 0.5f ? 0.0f : 1.0f); } },
        { "route drag", nullptr, [] (Processor& p) { p.requestRoute (otherRoute); } },
        { "scene store",
          [] (Processor& p) { setPlain (p, "gsize", 0.8f); },
          [] (Processor& p) { p.captureScene (1); } },
        { "scene recall",
          [] (Processor& p)
          {
              setPlain (p, "gsize", 0.9f);
              setPlain (p, "con", 1.0f);
              p.requestRoute (otherRoute);
              play (p);
              p.captureScene (2);
              setPlain (p, "gsize", 0.2f);
              setPlain (p, "con", 0.0f);
              p.requestRoute (reversedRoute);
              play (p);
          },
          [] (Processor& p) { recallScene (p, 2); } },
        { "scene recall left to the morph timer",
          [] (Processor& p)
          {
              setPlain (p, "wmix", 0.9f);
              p.requestRoute (otherRoute);
              play (p);
              p.captureScene (1);
              setPlain (p, "wmix", 0.1f);
              p.requestRoute (reversedRoute);
              play (p);
          },
          [] (Processor& p)
          {
              auto& morph = param (p, IDs::morph);
              setAsOneGesture (morph, morph.convertTo0to1 (1.0f));
              p.forceNextMorph();
          } },
        { "new seed", nullptr, [] (Processor& p) { setAsOneGesture (param (p, IDs::sqseed), 0.61803f); } },
        { "preset pick", nullptr, [] (Processor& p) { p.setCurrentProgram (3); } },
        { "lock", nullptr, [] (Processor& p) { p.sessionModel().setLocked (1, 2, true); } },
        { "pin", nullptr, [] (Processor& p) { p.sessionModel().setPinned (4, true); } },
        { "focus", nullptr, [] (Processor& p) { p.sessionModel().setFocus (true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = playingProcessor();
        auto& p = *processor;
        if (c.setUp)
            c.setUp (p);
        auto& history = p.editHistory();
        const auto before = stateOf (p);

        history.perform ([&] { c.edit (p); });
        settle (p);
        const auto after = stateOf (p);
        ASSERT_FALSE (after == before) << "the edit changes something";
        ASSERT_TRUE (history.canUndo());

        ASSERT_TRUE (history.undo());
        settle (p);
        expectState (p, before, "undone");
        EXPECT_FALSE (history.canUndo());
        EXPECT_TRUE (history.canRedo());

        ASSERT_TRUE (history.redo());
        settle (p);
        expectState (p, after, "redone");
        EXPECT_FALSE (history.canRedo());

        ASSERT_TRUE (history.undo());
        settle (p);
        expectState (p, before, "undone again");
    }
}

// A new seed reshuffles the route at the audio thread's next block. Undone before any block ran,
// the route stays; undone after, the route of before comes back over the old seed's shuffle.
TEST (EditHistory, NewSeedUndoneBeforeOrAfterItsShuffleGivesBackTheRoute)
{
    for (const bool blocksBetween : { false, true })
    {
        SCOPED_TRACE (blocksBetween ? "blocks ran" : "no block ran");
        auto processor = playingProcessor();
        auto& p = *processor;
        const auto before = stateOf (p);

        p.editHistory().perform ([&] { setAsOneGesture (param (p, IDs::sqseed), 0.25f); });
        if (blocksBetween)
        {
            play (p);
            ASSERT_NE (p.routing().publishedRoute(), before.route) << "the new seed shuffled the route";
        }
        ASSERT_TRUE (p.editHistory().undo());
        settle (p);
        expectState (p, before, "undone");
        EXPECT_EQ (rig (p).squirrel().appliedSeed(), (int) p.parameters().getRawParameterValue (IDs::sqseed)->load());
    }
}

TEST (EditHistory, AnEditThatChangesNothingOrOnlyTheMarksIsNoStep)
{
    const std::pair<const char*, std::function<void (Processor&)>> cases[] {
        { "nothing", [] (Processor&) {} },
        { "a gesture back to where it started", [] (Processor& p) { drag (p, "gsize", { 0.9f, param (p, "gsize").getValue() }); } },
        { "the same route", [] (Processor& p) { p.requestRoute (reversedRoute); } },
        { "the marks only", [] (Processor& p) { p.sessionModel().setModified (true); p.sessionModel().setActiveScene (1); } },
        { "a lock already set", [] (Processor& p) { p.sessionModel().setLocked (0, 0, true); } },
    };

    for (const auto& [name, edit] : cases)
    {
        SCOPED_TRACE (name);
        auto processor = playingProcessor();
        auto& p = *processor;
        p.sessionModel().setLocked (0, 0, true);
        p.editHistory().perform ([&] { edit (p); });
        EXPECT_FALSE (p.editHistory().canUndo());
        EXPECT_FALSE (p.editHistory().undo());
    }
}

// The marks travel with a step that changed something else.
TEST (EditHistory, MarksComeBackWithTheirStep)
{
    auto processor = playingProcessor();
    auto& p = *processor;
    auto& session = p.sessionModel();
    session.setActiveScene (2);

    p.editHistory().perform ([&]
    {
        drag (p, "gsize", { 0.4f });
        session.setModified (true);
        session.setActiveScene (-1);
    });
    ASSERT_TRUE (p.editHistory().undo());
    EXPECT_FALSE (session.isModified());
    EXPECT_EQ (session.activeScene(), 2);
    ASSERT_TRUE (p.editHistory().redo());
    EXPECT_TRUE (session.isModified());
    EXPECT_EQ (session.activeScene(), -1);
}

// Undo puts back what its step changed and nothing else: what the Squirrel, the host or another
// step changed since (or, for the Squirrel, during the edit) stays.
TEST (EditHistory, UndoLeavesWhatChangedOutsideTheStep)
{
    // The Squirrel hops until the route it heads for is another.
    auto hopToAnotherRoute = [] (Processor& p)
    {
        const int from = p.routing().routeToSave();
        for (int i = 0; i < 100 && p.routing().routeToSave() == from; ++i)
            rig (p).squirrel().hop (1.0f, rig (p).routing());
        ASSERT_NE (p.routing().routeToSave(), from);
    };

    // Scene 1 differs from the sound, and the host has moved the morph to it; the timer has not
    // applied the move yet when the edit starts.
    auto morphWaitingForTheTimer = [] (Processor& p)
    {
        setPlain (p, "wmix", 0.9f);
        setPlain (p, "cbits", 0.8f);
        p.captureScene (1);
        setPlain (p, "wmix", 0.1f);
        setPlain (p, "cbits", 0.3f);
        setPlain (p, IDs::morph, 1.0f);
    };

    enum class When { before, during, after };
    struct Case
    {
        const char* name;
        When when;
        std::function<void (Processor&)> meanwhile;
    };
    const Case cases[] {
        { "a Squirrel hop after", When::after, hopToAnotherRoute },
        { "a Squirrel hop during", When::during, hopToAnotherRoute },
        { "host automation after", When::after, [] (Processor& p) { setPlain (p, "wmix", 0.15f); } },
        { "a pin after", When::after, [] (Processor& p) { p.sessionModel().setPinned (2, true); } },
        { "a lock after", When::after, [] (Processor& p) { p.sessionModel().setLocked (2, 1, true); } },
        { "a morph move before", When::before, morphWaitingForTheTimer },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = playingProcessor();
        auto& p = *processor;
        auto& history = p.editHistory();
        const float gsizeBefore = param (p, "gsize").getValue();
        ASSERT_NE (gsizeBefore, param (p, "gsize").convertTo0to1 (0.77f));
        const auto lockBefore = p.sessionModel().taming().lockMask;

        if (c.when == When::before)
            c.meanwhile (p);
        history.beginEdit();
        drag (p, "gsize", { 0.77f });
        p.sessionModel().setLocked (3, 0, true);
        if (c.when == When::during)
            c.meanwhile (p);
        history.endEdit();
        if (c.when == When::after)
            c.meanwhile (p);
        play (p);
        const auto afterMeanwhile = stateOf (p);

        ASSERT_TRUE (history.undo());
        settle (p);
        auto expected = afterMeanwhile;
        const int gsize = param (p, "gsize").getParameterIndex();
        expected.values[(size_t) gsize] = gsizeBefore;
        expected.taming.lockMask &= ~(1 << 9);
        expected.taming.lockMask |= lockBefore & (1 << 9);
        expectState (p, expected, "undone");
    }
}

// After a recall is undone, recalling the same scene again asks for its route again.
TEST (EditHistory, ASceneRecalledAgainAfterItsUndoBringsItsRoute)
{
    auto processor = playingProcessor();
    auto& p = *processor;
    auto& history = p.editHistory();
    p.requestRoute (otherRoute);
    play (p);
    p.captureScene (2);
    p.requestRoute (reversedRoute);
    play (p);

    history.perform ([&] { recallScene (p, 2); });
    ASSERT_TRUE (history.undo());
    settle (p);
    ASSERT_EQ (p.routing().publishedRoute(), reversedRoute);

    history.perform ([&] { recallScene (p, 2); });
    settle (p);
    EXPECT_EQ (p.routing().publishedRoute(), otherRoute);
}

// An editor may open edits from the parameters' own gesture callbacks. The gestures an undo
// makes reach those callbacks too, and must not become steps of their own.
TEST (EditHistory, GesturesOfAnUndoAreNoNewSteps)
{
    auto processor = playingProcessor();
    auto& p = *processor;
    auto& history = p.editHistory();

    struct EditPerGesture final : juce::AudioProcessorParameter::Listener
    {
        explicit EditPerGesture (EditHistory& h) : history (h) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override
        {
            if (starting)
                history.beginEdit();
            else
                history.endEdit();
        }
        EditHistory& history;
    } editPerGesture (history);

    auto& gsize = param (p, "gsize");
    const float before = gsize.getValue();
    gsize.addListener (&editPerGesture);
    drag (p, "gsize", { 0.35f, 0.4f });
    const float after = gsize.getValue();

    EXPECT_TRUE (history.undo());
    EXPECT_FLOAT_EQ (gsize.getValue(), before);
    EXPECT_TRUE (history.redo()) << "the undo's own gesture cleared nothing";
    EXPECT_FLOAT_EQ (gsize.getValue(), after);
    EXPECT_TRUE (history.undo());
    EXPECT_FALSE (history.undo()) << "one step";
    gsize.removeListener (&editPerGesture);
}

TEST (EditHistory, NestedEditsAreOneStep)
{
    auto processor = playingProcessor();
    auto& p = *processor;
    auto& history = p.editHistory();
    const auto before = stateOf (p);

    history.beginEdit();
    drag (p, "gsize", { 0.3f });
    history.perform ([&] { p.requestRoute (otherRoute); drag (p, "wmix", { 0.6f }); });
    EXPECT_TRUE (history.isEditing());
    EXPECT_FALSE (history.undo()) << "no undo while an edit is open";
    p.captureScene (0);
    history.endEdit();
    history.endEdit(); // one too many: ignored
    settle (p);
    const auto after = stateOf (p);

    ASSERT_TRUE (history.undo());
    settle (p);
    expectState (p, before, "undone");
    EXPECT_FALSE (history.canUndo()) << "one step";
    ASSERT_TRUE (history.redo());
    settle (p);
    expectState (p, after, "redone");
}

TEST (EditHistory, ANewEditClearsRedo)
{
    auto processor = playingProcessor();
    auto& p = *processor;
    auto& history = p.editHistory();
    const auto start = stateOf (p);

    history.perform ([&] { drag (p, "gsize", { 0.3f }); });
    const auto afterFirst = stateOf (p);
    history.perform ([&] { drag (p, "gsize", { 0.6f }); });
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.canRedo());

    history.perform ([&] { drag (p, "cbits", { 0.2f }); });
    EXPECT_FALSE (history.canRedo());
    EXPECT_FALSE (history.redo());

    ASSERT_TRUE (history.undo());
    expectState (p, afterFirst, "the new edit undone");
    ASSERT_TRUE (history.undo());
    expectState (p, start, "all undone");
    EXPECT_FALSE (history.undo());
}

// The oldest steps go once the history is full; up to then every step stays undoable.
TEST (EditHistory, StepsAreKeptUpToTheCap)
{
    struct Case { int edits; int undoable; };
    const Case cases[] { { 150, 150 }, { EditHistory::maxSteps + 50, EditHistory::maxSteps } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edits);
        auto processor = playingProcessor();
        auto& p = *processor;
        auto& history = p.editHistory();
        std::vector<float> valueBefore;
        for (int i = 0; i < c.edits; ++i)
        {
            valueBefore.push_back (param (p, "gsize").getValue());
            history.perform ([&] { drag (p, "gsize", { (float) ((i * 37) % 101) / 100.0f + 0.001f }); });
        }
        EXPECT_EQ (undoAll (history), c.undoable);
        EXPECT_NEAR (param (p, "gsize").getValue(), valueBefore[(size_t) (c.edits - c.undoable)], 1e-6f);
    }
}

// A load replaces the sound: the steps before it are gone, whatever thread the host loads on,
// and an edit open across a load records nothing. A block that is no state changes nothing.
TEST (EditHistory, AStateLoadClearsTheHistory)
{
    enum class Load { messageThread, hostThread, duringAnEdit, notAState };
    const std::pair<const char*, Load> cases[] {
        { "on the message thread", Load::messageThread },
        { "on a host thread", Load::hostThread },
        { "during an edit", Load::duringAnEdit },
        { "a block that is no state", Load::notAState },
    };

    for (const auto& [name, how] : cases)
    {
        SCOPED_TRACE (name);
        auto processor = playingProcessor();
        auto& p = *processor;
        auto& history = p.editHistory();
        const auto saved = save (p);

        history.perform ([&] { drag (p, "gsize", { 0.3f }); });
        history.perform ([&] { drag (p, "gsize", { 0.6f }); });
        ASSERT_TRUE (history.undo());

        switch (how)
        {
            case Load::messageThread: load (p, saved); break;
            case Load::hostThread: std::thread ([&] { load (p, saved); }).join(); break;
            case Load::duringAnEdit:
                history.beginEdit();
                drag (p, "cbits", { 0.9f });
                load (p, saved);
                drag (p, "wmix", { 0.1f });
                history.endEdit();
                break;
            case Load::notAState:
            {
                const char junk[] = "no state at all";
                p.setStateInformation (junk, (int) sizeof (junk));
                break;
            }
        }

        const bool kept = how == Load::notAState;
        const auto afterLoad = stateOf (p);
        EXPECT_EQ (history.canUndo(), kept);
        EXPECT_EQ (history.canRedo(), kept);
        EXPECT_EQ (history.undo(), kept);
        if (! kept)
            expectState (p, afterLoad, "nothing undone");
    }
}

// The editor's undo and redo buttons hear of every change, a load on a host's thread included.
TEST (EditHistory, ListenersHearOfEveryChange)
{
    struct Counter final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } counter;

    auto processor = playingProcessor();
    auto& p = *processor;
    auto& history = p.editHistory();
    const auto saved = save (p);
    history.addChangeListener (&counter);

    const std::pair<const char*, std::function<void()>> cases[] {
        { "an edit", [&] { history.perform ([&] { drag (p, "gsize", { 0.3f }); }); } },
        { "undo", [&] { history.undo(); } },
        { "redo", [&] { history.redo(); } },
        { "a load on a host thread", [&] { std::thread ([&] { load (p, saved); }).join(); } },
    };
    for (const auto& [name, change] : cases)
    {
        counter.calls = 0;
        change();
        history.dispatchPendingMessages();
        EXPECT_EQ (counter.calls, 1) << name;
    }
    history.removeChangeListener (&counter);
}
