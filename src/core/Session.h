#pragma once

#include "ParameterIds.h"
#include "SceneBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Everything a saved state holds beyond the parameters and the route: the four scenes with the
// morph's bookkeeping, the factory preset the sound came from, whether it was edited since, the
// editor's size, and how the Squirrel is tamed (its locks, pins and focus).
//
// The message thread owns it. A host may also save or load from a thread of its own, so every
// whole operation on the session (a save, a load, a morph tick, a scene store or recall, a
// program change) runs under its lock: a save writes one consistent snapshot, and nothing ever
// sees a load half done. The audio thread never takes the lock; it sees the session only through
// the parameters and the route request.
class Session
{
public:
    // Version 1: parameters, route and scenes. Version 2 adds the program and the editor's size.
    static constexpr int formatVersion = 2;

    using Lock = juce::CriticalSection;
    using ScopedLock = juce::CriticalSection::ScopedLockType;
    Lock& lock() const { return sessionLock; }

    SceneBank scenes;

    // The factory preset last chosen, 0..11. Readable from any thread.
    int program() const { return currentProgram.load(); }
    // A program change (from the host, the editor or a state) also ends the user preset's reign.
    void setProgram (int index)
    {
        currentProgram.store (index);
        programChanges.fetch_add (1);
    }

    // Whether the sound was edited since the preset was chosen (the editor marks the name).
    bool isModified() const { return modified.load(); }
    void setModified (bool isNowModified) { modified.store (isNowModified); }
    // The scene last recalled, shown as active until something is edited; -1 for none. Not saved.
    int activeScene() const { return recalledScene.load(); }
    void setActiveScene (int index) { recalledScene.store (index >= 0 && index < SceneBank::numScenes ? index : -1); }

    // The user preset the sound came from, by name; empty when it came from a factory preset or
    // a saved state without one, and after any program change since it was set. Kept with the
    // state only when set (older builds ignore it). Message thread, or under the lock.
    juce::String userPreset() const;
    void setUserPreset (const juce::String& name);

    // How the Squirrel is tamed. A locked main control is never nudged; a pinned stage is never
    // moved, swapped, muted or unmuted; with focus on, hops land only on stages that are on and
    // unpinned. Bit 3 s + k of the lock mask is main control k of stage s, bit s of the pin
    // mask is stage s. Written on the message thread, read by the audio thread once a block.
    struct Taming
    {
        int lockMask = 0;
        int pinMask = 0;
        bool focus = false;
        bool operator== (const Taming& other) const { return lockMask == other.lockMask && pinMask == other.pinMask && focus == other.focus; }
        bool operator!= (const Taming& other) const { return ! (*this == other); }
        bool isLocked (int stage, int k) const { return (lockMask >> (3 * stage + k) & 1) != 0; }
        bool isPinned (int stage) const { return (pinMask >> stage & 1) != 0; }
    };
    static constexpr int allLocks = (1 << (3 * IDs::numStages)) - 1;
    static constexpr int allPins = (1 << IDs::numStages) - 1;

    Taming taming() const { return { lockMask.load(), pinMask.load(), focusOn.load() }; }
    void setTaming (const Taming& t);
    void setLocked (int stage, int k, bool locked);
    void setPinned (int stage, bool pinned);
    void setFocus (bool on) { focusOn.store (on); }

    // The editor's size in logical pixels; empty until an editor has been sized.
    juce::Rectangle<int> editorSize() const;
    void setEditorSize (int width, int height);

    // The session's part of a saved state: root properties after the route, then one "SCENE"
    // element per stored scene. Call under the lock.
    void writeTo (juce::XmlElement& root) const;
    // Takes what a saved state of any version holds; properties an older state lacks leave
    // their items as they are. Call under the lock.
    void readFrom (const juce::XmlElement& root, int numPrograms);

private:
    mutable Lock sessionLock;
    std::atomic<int> currentProgram { 0 };
    std::atomic<int> editorWidth { 0 }, editorHeight { 0 };
    std::atomic<bool> modified { false };
    std::atomic<int> recalledScene { -1 };
    std::atomic<int> lockMask { 0 }, pinMask { 0 };
    std::atomic<bool> focusOn { false };
    std::atomic<unsigned> programChanges { 0 };
    juce::String userPresetName; // under the lock
    unsigned userPresetProgramChanges = 0;
};
