#pragma once

#include "SceneBank.h"
#include "Session.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

class MolvaneTindrelAudioProcessor;

// The user's edits as undoable steps: a knob drag (one step per gesture), a switch, a route
// drag, a scene store or recall, a new seed, a preset pick, a lock or pin of the Squirrel. An
// edit is whatever happens between the outermost beginEdit() and its endEdit(); the morph
// timer's writes, the Squirrel's moves and host automation outside an edit never become steps.
//
// A step keeps what an edit can change before and after it, and undo or redo put back only
// the parts that step changed: undoing a knob drag leaves the Squirrel's hops and the other
// controls as they are now. Parameters come back as host-visible gestures, the route through
// a request the audio thread takes with its duck.
//
// Message thread, apart from clear(), which a state load may call from any thread. Listeners
// hear of every change asynchronously (the undo and redo buttons follow it).
class EditHistory : public juce::ChangeBroadcaster
{
public:
    // Steps kept for undo; the oldest goes when a newer one would make more.
    static constexpr int maxSteps = 200;

    explicit EditHistory (MolvaneTindrelAudioProcessor& processor);

    // An edit starts; nested calls belong to the outermost one.
    void beginEdit();
    // The outermost edit ends: it becomes a step if it changed anything beyond the marks (the
    // edited mark and the scene last recalled). A new step clears what could be redone.
    void endEdit();
    // beginEdit(), the action, endEdit(): the action is one step.
    void perform (const std::function<void()>& action);
    bool isEditing() const { return depth > 0; }

    // Undo or redo one step; false when there is none, or while an edit is open.
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;

    // Forgets every step, and the edit under way. Any thread (a state load on a host's thread):
    // the message thread drops the steps at its next call.
    void clear();

private:
    // What an edit can change.
    struct Snapshot
    {
        std::vector<float> values; // every parameter, normalised, in the processor's order
        int route = 0;             // the route that will be in force
        SceneBank::Contents scenes {};
        Session::Taming taming;
        int program = 0;
        bool modified = false;
        int activeScene = -1;
    };

    struct Step
    {
        Snapshot before, after;
    };

    Snapshot take() const;
    // Moves the newest step of `from` to `to`, putting back its before (undoing) or its after.
    bool takeStep (std::deque<Step>& from, std::deque<Step>& to, bool undoing);
    // Puts back the parts of the state the step changed, as `to` has them: the parameters first,
    // then the rest under the session's lock.
    void restore (const Snapshot& from, const Snapshot& to, bool undoing);
    bool seedChanged (const Snapshot& a, const Snapshot& b) const;
    // Drops the steps if a clear() came since the last call. Message thread.
    void forgetIfCleared();

    MolvaneTindrelAudioProcessor& processor;
    std::deque<Step> undoSteps, redoSteps;

    int depth = 0;
    Snapshot opened;     // before the edit under way
    int hopsAtOpen = 0;  // the Squirrel's hop count then
    bool restoring = false;

    std::atomic<int> generation { 0 };
    int generationSeen = 0;

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
