#include "EditHistory.h"

#include "ParameterGesture.h"
#include "PluginProcessor.h"

EditHistory::EditHistory (MolvaneTindrelAudioProcessor& owner) : processor (owner) {}

EditHistory::Snapshot EditHistory::take() const
{
    Snapshot s;
    const auto& parameters = processor.getParameters();
    s.values.reserve ((size_t) parameters.size());
    for (const auto* p : parameters)
        s.values.push_back (p->getValue());
    s.route = processor.routing().routeToSave();

    const auto& session = processor.sessionModel();
    s.scenes = session.scenes.contents();
    s.taming = session.taming();
    s.program = session.program();
    s.modified = session.isModified();
    s.activeScene = session.activeScene();
    return s;
}

bool EditHistory::seedChanged (const Snapshot& a, const Snapshot& b) const
{
    const auto* seed = processor.parameters().getParameter (IDs::sqseed);
    if (seed == nullptr)
        return false;
    const auto i = (size_t) seed->getParameterIndex();
    return i < a.values.size() && i < b.values.size() && a.values[i] != b.values[i];
}

void EditHistory::forgetIfCleared()
{
    const int now = generation.load();
    if (now == generationSeen)
        return;
    generationSeen = now;
    undoSteps.clear();
    redoSteps.clear();
}

void EditHistory::clear()
{
    ++generation;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread() && depth == 0)
        forgetIfCleared();
    sendChangeMessage();
}

void EditHistory::beginEdit()
{
    if (restoring || depth++ > 0)
        return;

    const Session::ScopedLock locked (processor.sessionModel().lock());
    forgetIfCleared();
    // A morph move still waiting for the timer is applied now, outside the edit.
    processor.applyMorph();
    opened = take();
    hopsAtOpen = processor.squirrel().hops();
}

void EditHistory::endEdit()
{
    if (restoring || depth == 0 || --depth > 0)
        return;

    const Session::ScopedLock locked (processor.sessionModel().lock());
    // A state loaded while the edit was open replaced everything the edit could have changed.
    if (generation.load() != generationSeen)
    {
        forgetIfCleared();
        return;
    }

    // A scene recall moves the morph; the scene it lands on is part of the edit.
    processor.applyMorph();
    Step step { std::move (opened), take() };

    // The Squirrel may have hopped to another route during the edit. That route is the edit's
    // only if the edit asked for one (still waiting for the audio thread) or changed the seed.
    if (step.after.route != step.before.route && processor.squirrel().hops() != hopsAtOpen
        && processor.routing().requestedRoute() < 0 && ! seedChanged (step.before, step.after))
        step.after.route = step.before.route;

    const auto& a = step.before;
    const auto& b = step.after;
    if (a.values == b.values && a.route == b.route && a.scenes == b.scenes && a.taming == b.taming && a.program == b.program)
        return;

    undoSteps.push_back (std::move (step));
    while (undoSteps.size() > (size_t) maxSteps)
        undoSteps.pop_front();
    redoSteps.clear();
    sendChangeMessage();
}

void EditHistory::perform (const std::function<void()>& action)
{
    beginEdit();
    const juce::ScopeGuard end { [this] { endEdit(); } };
    if (action)
        action();
}

bool EditHistory::canUndo() const
{
    return generation.load() == generationSeen && ! undoSteps.empty();
}

bool EditHistory::canRedo() const
{
    return generation.load() == generationSeen && ! redoSteps.empty();
}

bool EditHistory::undo() { return takeStep (undoSteps, redoSteps, true); }
bool EditHistory::redo() { return takeStep (redoSteps, undoSteps, false); }

bool EditHistory::takeStep (std::deque<Step>& from, std::deque<Step>& to, bool undoing)
{
    if (depth > 0 || restoring)
        return false;

    // The step is taken under the session's lock and put back outside it: the parameters'
    // gestures reach host and editor listeners, which may take locks of their own.
    Step step;
    {
        const Session::ScopedLock locked (processor.sessionModel().lock());
        forgetIfCleared();
        if (from.empty())
            return false;

        to.push_back (std::move (from.back()));
        from.pop_back();
        step = to.back();
    }
    if (undoing)
        restore (step.after, step.before, true);
    else
        restore (step.before, step.after, false);
    sendChangeMessage();
    return true;
}

void EditHistory::restore (const Snapshot& from, const Snapshot& to, bool undoing)
{
    // The parameters' gestures reach listeners that might open an edit of their own: what
    // happens here belongs to this undo or redo.
    const juce::ScopedValueSetter<bool> inRestore (restoring, true);
    auto& session = processor.sessionModel();

    const auto& parameters = processor.getParameters();
    const size_t count = juce::jmin ((size_t) parameters.size(), from.values.size(), to.values.size());
    bool parametersMoved = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (from.values[i] == to.values[i])
            continue;
        parametersMoved = true;
        auto& parameter = *parameters[(int) i];
        if (parameter.getValue() != to.values[i])
            setAsOneGesture (parameter, to.values[i]);
    }
    // The rest of the session under its lock, as every whole operation on it.
    const Session::ScopedLock locked (session.lock());
    // The morph timer takes the restored morph position as applied; otherwise its next tick
    // would glide the restored parameters back to the scenes.
    if (parametersMoved)
        if (const auto* morph = processor.parameters().getRawParameterValue (IDs::morph))
            session.scenes.settleAt (morph->load());

    for (int k = 0; k < SceneBank::numScenes; ++k)
        if (from.scenes[(size_t) k] != to.scenes[(size_t) k])
            session.scenes.restore (k, to.scenes[(size_t) k]);

    // Only the locks, pins and focus the step changed.
    const int lockBits = from.taming.lockMask ^ to.taming.lockMask;
    const int pinBits = from.taming.pinMask ^ to.taming.pinMask;
    const bool focusMoved = from.taming.focus != to.taming.focus;
    if (lockBits != 0 || pinBits != 0 || focusMoved)
    {
        auto taming = session.taming();
        taming.lockMask = (taming.lockMask & ~lockBits) | (to.taming.lockMask & lockBits);
        taming.pinMask = (taming.pinMask & ~pinBits) | (to.taming.pinMask & pinBits);
        if (focusMoved)
            taming.focus = to.taming.focus;
        session.setTaming (taming);
    }

    if (from.program != to.program)
        session.setProgram (to.program);
    if (from.modified != to.modified)
        session.setModified (to.modified);
    if (from.activeScene != to.activeScene)
        session.setActiveScene (to.activeScene);

    // The route is asked for after the seed is back: the audio thread reshuffles to a changed
    // seed's order first and takes the request over it. Going back past a new seed, the route
    // of before comes back over that seed's shuffle even when the step's own route did not move.
    if (from.route != to.route || (undoing && seedChanged (from, to)))
    {
        session.scenes.forgetRequestedRoute();
        processor.requestRoute (to.route);
    }
}
