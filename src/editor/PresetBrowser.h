#pragma once

#include "core/UserPresets.h"

#include <optional>
#include <vector>

class MolvaneTindrelAudioProcessor;

namespace molvane
{
// What the preset selector offers and what its choices do, apart from any window: the factory
// presets (ids 1..12, the host's programs) and then the user presets of the library, sorted by
// name (ids from firstUserId). The current preset is the session's user preset when there is
// one (id 0 while its file is not in the list), else the factory program. Stepping runs through
// the factory presets, then the user presets, and wraps around at both ends. Message thread.
class PresetBrowser
{
public:
    static constexpr int firstUserId = 1001;

    // The selector's menu entries that are actions rather than presets.
    enum Action
    {
        placeholderItem = 2000, // "none saved yet", never chosen
        saveAction,
        renameAction,
        deleteAction,
        importAction,
        exportAction
    };

    // The library lives in folder: the default one in the window, a temporary one in tests.
    PresetBrowser (MolvaneTindrelAudioProcessor& processor, juce::File folder);

    presets::Library& library() { return lib; }

    // Reads the library's list again (a file may have come or gone meanwhile).
    void refresh();
    const std::vector<presets::Library::Entry>& userPresets() const { return entries; }

    int numFactory() const;
    static bool isUserId (int id) { return id >= firstUserId && id < placeholderItem; }
    bool isFactoryId (int id) const { return id >= 1 && id <= numFactory(); }
    // Every preset id in stepping order.
    std::vector<int> ids() const;
    juce::String nameOf (int id) const;
    std::optional<presets::Library::Entry> userEntry (int id) const;

    // The session's user preset, and its id in the list (0 when it is not there).
    juce::String currentUserName() const;
    int currentId() const;

    // The id a step of delta (+1 next, -1 previous) from the current preset leads to; 0 when
    // there is nothing to step to.
    int neighbour (int delta) const;

    // Applies the preset of id: a factory preset as the host's program, a user preset from its
    // file (which then becomes the session's current). A file that fails leaves everything as it
    // was and says why. The caller frames it as one edit.
    presets::Result choose (int id);

    // Saves the current sound under the typed name; a name that is taken gives Outcome::exists
    // unless overwrite is set (the window asks first). The saved preset becomes current.
    presets::Result saveAs (const juce::String& typedName, bool overwrite);

    // Act on the current user preset; with none, a refusal that says so.
    presets::Result renameCurrent (const juce::String& typedName);
    presets::Result removeCurrent();
    presets::Result exportCurrent (const juce::File& destination);
    // Copies a preset file into the library (it does not become current).
    presets::Result importFrom (const juce::File& source);

    // The one line a person is shown for a result that is not done.
    static juce::String messageFor (const presets::Result& result);

private:
    MolvaneTindrelAudioProcessor& processor;
    presets::Library lib;
    std::vector<presets::Library::Entry> entries;

    std::optional<presets::Library::Entry> currentEntry() const;
    static presets::Result refusal (const juce::String& message);
};
} // namespace molvane
