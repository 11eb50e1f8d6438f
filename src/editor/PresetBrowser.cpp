/*
 * Turns the ids a preset menu deals in into presets, and carries out choosing, saving, renaming,
 * deleting, importing and exporting them. Factory ids map straight to the processor's programs,
 * while a user id is only a position in the list last read from the library. Which preset is
 * current is kept in the processor's session as a name and looked up afresh on each call. Calls
 * that may change the library's files read the list again afterwards, so user ids obtained before
 * such a call may then point to a different preset.
 */
#include "PresetBrowser.h"

#include "core/PluginProcessor.h"

namespace molvane
{
using presets::Outcome;
using presets::Result;

PresetBrowser::PresetBrowser (MolvaneTindrelAudioProcessor& p, juce::File folder)
    : processor (p), lib (std::move (folder))
{
    refresh();
}

void PresetBrowser::refresh()
{
    entries = lib.list();
}

int PresetBrowser::numFactory() const
{
    return processor.getNumPrograms();
}

std::vector<int> PresetBrowser::ids() const
{
    std::vector<int> all;
    for (int i = 0; i < numFactory(); ++i)
        all.push_back (i + 1);
    for (size_t i = 0; i < entries.size(); ++i)
        all.push_back (firstUserId + (int) i);
    return all;
}

juce::String PresetBrowser::nameOf (int id) const
{
    if (isFactoryId (id))
        return processor.getProgramName (id - 1);
    if (const auto e = userEntry (id))
        return e->name;
    return {};
}

// Returns a copy, so callers can go on using the entry after refresh() has replaced the list.
std::optional<presets::Library::Entry> PresetBrowser::userEntry (int id) const
{
    // The range check comes first: an id below firstUserId would give a negative offset, which the
    // cast turns into a huge index.
    if (! isUserId (id) || (size_t) (id - firstUserId) >= entries.size())
        return std::nullopt;
    return entries[(size_t) (id - firstUserId)];
}

juce::String PresetBrowser::currentUserName() const
{
    return processor.sessionModel().userPreset();
}

std::optional<presets::Library::Entry> PresetBrowser::currentEntry() const
{
    const auto name = currentUserName();
    if (name.isEmpty())
        return std::nullopt;
    for (const auto& e : entries)
        if (e.name == name)
            return e;
    return std::nullopt;
}

// A user preset's name takes precedence over the program number. The 0 for a name not in the list
// matches neither a factory nor a user id, so neighbour() does not find it either.
int PresetBrowser::currentId() const
{
    const auto name = currentUserName();
    if (name.isEmpty())
        return processor.getCurrentProgram() + 1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return firstUserId + (int) i;
    return 0;
}

int PresetBrowser::neighbour (int delta) const
{
    const auto all = ids();
    if (all.empty() || delta == 0)
        return 0;
    const int n = (int) all.size();
    const auto at = std::find (all.begin(), all.end(), currentId());
    // A current preset that is not in the list (its file went) steps from the ends.
    if (at == all.end())
        return delta > 0 ? all.front() : all.back();
    const int index = (int) (at - all.begin());
    // The second remainder is needed because % keeps the sign of a negative number. With 12
    // factory and 2 user presets, a step of -1 from index 0 gives (-1 + 14) % 14 = 13, the last
    // user preset.
    return all[(size_t) (((index + delta) % n + n) % n)];
}

Result PresetBrowser::choose (int id)
{
    if (isFactoryId (id))
    {
        processor.setCurrentProgram (id - 1); // ends the user preset's reign too
        return {};
    }
    const auto entry = userEntry (id);
    if (! entry)
        return refusal ("there is no such preset");
    auto loaded = lib.load (entry->file, processor);
    if (loaded.ok())
        processor.sessionModel().setUserPreset (entry->name);
    else
        refresh(); // the file may have gone: the list shows what is there now
    return loaded;
}

Result PresetBrowser::saveAs (const juce::String& typedName, bool overwrite)
{
    auto saved = lib.save (processor, typedName, overwrite);
    refresh();
    // The session gets the cleaned name, not the typed text, because currentId() and
    // currentEntry() look for an exact match in the list.
    if (saved.ok())
        processor.sessionModel().setUserPreset (presets::cleanName (typedName));
    return saved;
}

Result PresetBrowser::renameCurrent (const juce::String& typedName)
{
    const auto entry = currentEntry();
    if (! entry)
        return refusal ("choose one of your own presets to rename first");
    auto renamed = lib.rename (entry->file, typedName);
    refresh();
    if (renamed.ok())
        processor.sessionModel().setUserPreset (presets::cleanName (typedName));
    return renamed;
}

Result PresetBrowser::removeCurrent()
{
    const auto entry = currentEntry();
    if (! entry)
        return refusal ("choose one of your own presets to delete first");
    // The sound stays as it is, and keeps its name on show (saving it again brings the file
    // back); it is no longer a preset of the list.
    auto removed = lib.remove (entry->file);
    // With the file gone from the list, the name kept in the session makes currentId() return 0.
    refresh();
    return removed;
}

Result PresetBrowser::exportCurrent (const juce::File& destination)
{
    auto name = currentUserName();
    // With no user preset in use, the export takes the factory program's name. No list entry is
    // needed, as the sound comes from the processor.
    if (name.isEmpty())
        name = processor.getProgramName (processor.getCurrentProgram());
    return presets::Library::exportTo (processor, name, destination);
}

Result PresetBrowser::importFrom (const juce::File& source)
{
    auto imported = lib.importFile (source);
    refresh();
    return imported;
}

juce::String PresetBrowser::messageFor (const Result& result)
{
    if (result.ok())
        return {};
    auto text = result.message.isNotEmpty() ? result.message : juce::String ("the preset could not be used");
    // Raises only the first letter: "there is no such preset" is shown as "There is no such
    // preset".
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

Result PresetBrowser::refusal (const juce::String& message)
{
    return { Outcome::refused, message, {} };
}
} // namespace molvane
