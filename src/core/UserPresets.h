#pragma once

#include "Session.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

class MolvaneTindrelAudioProcessor;

// A person's own sounds, kept as one small XML file each in a folder of their own. A user
// preset holds what a factory preset defines (every parameter but the plug-in's own global
// controls), the seed included so that its take comes back exactly, and the Squirrel's taming.
// The files are untrusted: read within a size limit, checked as saved states are, parsed and
// checked in full before anything is applied. Every write goes to a temporary file in the same
// folder that is renamed into place, so a failure leaves the old file as it was.
// Message thread.
namespace molvane::presets
{
constexpr int formatVersion = 1;
constexpr const char* fileExtension = ".molvanepreset";
constexpr juce::int64 maxFileBytes = 256 * 1024; // a preset is about 4 kB
constexpr int maxNameLength = 1024;              // characters
constexpr size_t maxFileNameBytes = 120;         // of the name part, before any hash and the extension

// A sound as a file holds it: plain values by parameter ID, in the processor's order.
struct UserPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, double>> values;
    Session::Taming taming;
};

enum class Outcome
{
    done,
    exists,   // a preset of that name is already there: the caller asks before overwriting
    missing,  // the file is not there (any more)
    refused,  // a bad name or a bad file
    failed    // the file system said no
};

// What an operation did: the outcome, a one-line message for people (empty when done), and
// the file it wrote or read.
struct Result
{
    Outcome outcome = Outcome::done;
    juce::String message;
    juce::File file;
    bool ok() const { return outcome == Outcome::done; }
};

// A preset read from a file, or why it could not be.
struct ReadResult
{
    std::optional<UserPreset> preset;
    Result result;
};

// The sound of the processor as a preset of that name.
UserPreset capture (MolvaneTindrelAudioProcessor& processor, const juce::String& name);

// Sets every parameter the preset covers as one gesture each (those it lacks to their
// defaults), the taming to the preset's, and restarts the Squirrel's take; the global controls,
// the program and the scenes stay as they are.
void apply (MolvaneTindrelAudioProcessor& processor, const UserPreset& preset);

// The file's text, and the reverse: a refusal names what is wrong in one line. A file without
// a name takes fallbackName.
juce::String toText (const UserPreset& preset);
ReadResult fromText (const juce::String& text, const juce::String& fallbackName);

// Reads and checks any preset file, wherever it is.
ReadResult readFile (const juce::File& file);

// Writes the preset to any path, through a temporary file beside it.
Result writeFile (const UserPreset& preset, const juce::File& destination);

// The name as it is kept: control characters as spaces, blanks trimmed. Empty for a name
// that cannot be one (blank or longer than maxNameLength).
juce::String cleanName (const juce::String& typed);

// A file name for the preset name, without the extension: letters of any script, digits,
// spaces, '-' and '_' kept, everything else '_', trimmed, capped; when anything was changed,
// a short hash of the name follows, so that two names never share a file name by accident.
juce::String fileNameFor (const juce::String& name);

class Library
{
public:
    struct Entry
    {
        juce::String name;
        juce::File file;
    };

    // The library keeps its files in folder, made on the first save.
    explicit Library (juce::File folder);

    // $XDG_DATA_HOME/Molvane Tindrel/Presets, or ~/.local/share/... when that is unset or not absolute;
    // %APPDATA%\Molvane Tindrel\Presets on Windows.
    static juce::File defaultFolder();

    const juce::File& folder() const { return presetFolder; }

    // Every readable preset, sorted by name in any case; unreadable files are left out.
    std::vector<Entry> list() const;

    // The preset of exactly that name, else the one of that name in another case.
    std::optional<Entry> find (const juce::String& name) const;

    // Saves under preset.name. A name already taken is refused with Outcome::exists unless
    // overwrite is set, in which case that preset's file is replaced.
    Result save (const UserPreset& preset, bool overwrite);
    Result save (MolvaneTindrelAudioProcessor& processor, const juce::String& name, bool overwrite);

    // Reads the preset in file and applies it to the processor; nothing is applied on a refusal.
    Result load (const juce::File& file, MolvaneTindrelAudioProcessor& processor) const;

    // Gives the preset in file a new name (and file name); a name already taken is refused.
    Result rename (const juce::File& file, const juce::String& newName);

    // Deletes the preset file (only a preset file of this folder).
    Result remove (const juce::File& file);

    // Copies a preset file from anywhere into the folder after checking it, under its own name
    // or asName when given; a name already taken is refused with Outcome::exists.
    Result importFile (const juce::File& source, const juce::String& asName = {});

    // Writes the processor's sound as a preset file anywhere.
    static Result exportTo (MolvaneTindrelAudioProcessor& processor, const juce::String& name, const juce::File& destination);

private:
    juce::File presetFolder;

    // The file a new preset of this name goes to: its own file name, or one with a hash or a
    // number when that is taken by a preset of another name.
    juce::File freshFileFor (const juce::String& name) const;
    bool isPresetFileHere (const juce::File& file) const;
    Result prepareFolder() const;
};
} // namespace molvane::presets
