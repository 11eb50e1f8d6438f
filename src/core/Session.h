#pragma once

#include "SceneBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Everything a saved state holds beyond the parameters and the route: the four scenes with the
// morph's bookkeeping, the factory preset the sound came from and the editor's size.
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
    void setProgram (int index) { currentProgram.store (index); }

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
};
