/*
 * Turns the processor's current sound into a small XML preset and back, and keeps such presets as
 * files in one folder. Saving runs from capture through toText to replaceFile; loading runs from
 * readFile through fromText to apply, so a file is checked whole before any parameter moves. The
 * name inside a file identifies the preset, and the file name is only derived from it. Library
 * holds nothing but its folder and reads the files again for each listing, so changes made outside
 * show up at the next call. Errors travel as Result values with an outcome, a message and the file
 * concerned.
 */
#include "UserPresets.h"

#include "ParameterGesture.h"
#include "PluginProcessor.h"
#include "StateText.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace molvane::presets
{
namespace
{
// These names are part of the file format and are compared with their case, so changing one makes
// existing files unreadable or drops their content.
const juce::String rootTag ("MOLVANEPRESET");
const juce::String paramTag ("PARAM");
const juce::String tamingTag ("TAMING");

// Ids on the keep list belong to the user's setup rather than to a sound: they are not captured,
// apply leaves them alone, and fromText skips them in a file.
bool isKept (const juce::String& id)
{
    const auto& keep = IDs::presetKeepList();
    return std::any_of (keep.begin(), keep.end(), [&id] (const char* k) { return id == k; });
}

// The parameters a preset covers, in the processor's order.
std::vector<juce::RangedAudioParameter*> soundParameters (MolvaneTindrelAudioProcessor& processor)
{
    // Capture and apply both walk this list, so what a preset stores and what it resets cannot
    // drift apart. Parameters without a range are left out by the cast.
    std::vector<juce::RangedAudioParameter*> list;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ! isKept (ranged->getParameterID()))
            list.push_back (ranged);
    return list;
}

// Built once, at the first call, and handed out by reference; s must be 0 to numStages - 1. The
// names go into the "pins" attribute, so a renamed stage would no longer match the pins in files
// already saved.
const juce::String& stageName (int s)
{
    static const auto names = []
    {
        std::array<juce::String, IDs::numStages> n;
        for (int i = 0; i < IDs::numStages; ++i)
            n[(size_t) i] = molvane::params::ownerName (molvane::params::stageOwner (i));
        return n;
    }();
    return names[(size_t) s];
}

// Writes parameter ids instead of the number, so a file does not depend on the bit layout. Mask 18
// has bits 1 and 4 set, which gives the ids of control 1 of stage 0 and control 1 of stage 1. An
// empty mask gives empty text.
juce::String lockList (int lockMask)
{
    juce::StringArray ids;
    for (int s = 0; s < IDs::numStages; ++s)
        for (int k = 0; k < 3; ++k)
            if ((lockMask >> (3 * s + k) & 1) != 0)
                ids.add (IDs::stageMain (s, k));
    return ids.joinIntoString (",");
}

// The same for pins, one bit per stage: mask 5 gives the names of stages 0 and 2.
juce::String pinList (int pinMask)
{
    juce::StringArray names;
    for (int s = 0; s < IDs::numStages; ++s)
        if ((pinMask >> s & 1) != 0)
            names.add (stageName (s));
    return names.joinIntoString (",");
}

// Unknown items are ignored, as unknown parameters are.
int readLocks (const juce::String& text)
{
    // Ids must match in case, blanks around them do not matter, and a repeated id sets the same
    // bit again. Only bits that belong to a real control can be set, whatever the text holds.
    int mask = 0;
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
        for (int s = 0; s < IDs::numStages; ++s)
            for (int k = 0; k < 3; ++k)
                if (item.trim() == IDs::stageMain (s, k))
                    mask |= 1 << (3 * s + k);
    return mask;
}

// Reverses pinList, but takes the stage names in any case. Empty text gives no pins.
int readPins (const juce::String& text)
{
    int mask = 0;
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
        for (int s = 0; s < IDs::numStages; ++s)
            if (item.trim().equalsIgnoreCase (stageName (s)))
                mask |= 1 << s;
    return mask;
}

// A plain number and nothing else: the state's reader takes "12abc" as 12, which a hand-edited
// preset should not get away with.
std::optional<double> readPlainNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The only letters let through are those of an exponent, so "nan", "0x10" and a decimal comma
    // as in "0,5" are turned down here.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;
    // A number can pass the character test and still be too big: "1e999" is read as infinity and
    // is dropped by the next check.
    const double value = molvane::state::readDouble (trimmed);
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

// For a request or content that is not acceptable as it stands; trying again would not help. The
// file stays empty where the caller does not know it, and readFile fills it in later.
Result refusal (const juce::String& why, const juce::File& file = {})
{
    return { Outcome::refused, why, file };
}

// For an operation the file system did not carry out, as opposed to a refusal.
Result failure (const juce::String& why, const juce::File& file)
{
    return { Outcome::failed, why, file };
}

// Writes the text to a temporary file beside the target, flushed, then renamed over it: the
// target is either the old file or the whole new one.
Result replaceFile (const juce::File& target, const juce::String& text)
{
    // The temporary file is made in this folder, so it has to exist already; it is not created
    // here.
    const auto parent = target.getParentDirectory();
    if (! parent.isDirectory())
        return failure ("cannot write '" + target.getFullPathName() + "': no such folder", target);
    if (target.isDirectory())
        return failure ("cannot write '" + target.getFullPathName() + "': a folder of that name is in the way", target);

    // Its destructor deletes the temporary file, so an early return below leaves the target
    // untouched and no debris. The hidden name starts with a dot, which Library::list skips.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the rename, since Windows does not replace from
        // a file that is still open.
        juce::FileOutputStream stream (temporary.getFile());
        if (! stream.openedOk())
            return failure ("cannot write in '" + parent.getFullPathName() + "': " + stream.getStatus().getErrorMessage(), target);
        // sizeInBytes counts the closing zero, so "abc" reports 4 and 3 bytes are written. A zero
        // byte in the file would make readFile refuse it.
        const auto utf8 = text.toUTF8();
        if (! stream.write (utf8.getAddress(), utf8.sizeInBytes() - 1))
            return failure ("cannot write '" + target.getFullPathName() + "': the disk may be full", target);
        // Flushed before the status is read, so that a write error held back by buffering shows
        // while the old file is still in place.
        stream.flush();
        if (stream.getStatus().failed())
            return failure ("cannot write '" + target.getFullPathName() + "': " + stream.getStatus().getErrorMessage(), target);
    }
    // A rename within one folder replaces the old file in one step.
    if (! temporary.getFile().replaceFileIn (target))
        return failure ("cannot replace '" + target.getFullPathName() + "'", target);
    return { Outcome::done, {}, target };
}

// Windows keeps these names for devices even with an extension added. They are checked on every
// platform, in any case, so a preset file can be carried over to Windows.
bool isReservedDeviceName (const juce::String& base)
{
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                                              "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                                              "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return reserved.contains (base, true);
}

// Hex text drops leading zeros, so it is padded to 16 digits first; the result then has exactly
// eight, the upper half of the hash. The same name gives the same suffix each time, but two names
// can share one.
juce::String shortHash (const juce::String& text)
{
    return juce::String::toHexString ((juce::int64) (juce::uint64) text.hashCode64()).paddedLeft ('0', 16).substring (0, 8);
}
} // namespace

// Stores plain values in the parameter's own units, not 0 to 1, together with the taming. The name
// is taken as given; cleaning it is left to the callers.
UserPreset capture (MolvaneTindrelAudioProcessor& processor, const juce::String& name)
{
    UserPreset preset;
    preset.name = name;
    for (auto* p : soundParameters (processor))
        preset.values.emplace_back (p->getParameterID(), (double) processor.parameters().getRawParameterValue (p->getParameterID())->load());
    preset.taming = processor.sessionModel().taming();
    return preset;
}

// Holds the session's lock from the first parameter to the restart, so a save on another thread
// cannot record a mixture of the old sound and the new one.
void apply (MolvaneTindrelAudioProcessor& processor, const UserPreset& preset)
{
    auto& session = processor.sessionModel();
    const Session::ScopedLock locked (session.lock());
    for (auto* p : soundParameters (processor))
    {
        const auto id = p->getParameterID();
        // A parameter the preset does not mention goes to its default instead of staying put, so
        // the result does not depend on the sound that was there before.
        const auto given = std::find_if (preset.values.begin(), preset.values.end(), [&id] (const auto& v) { return v.first == id; });
        setAsOneGesture (*p, given == preset.values.end() ? p->getDefaultValue() : p->convertTo0to1 ((float) given->second));
    }
    // Replaced as a whole: a preset without taming clears the locks, pins and focus in force.
    session.setTaming (preset.taming);
    // After the values: the audio thread takes the request before it reads them.
    processor.restartTake();
}

// The XML writer escapes the name, so quotes and angle brackets in it survive the round trip.
juce::String toText (const UserPreset& preset)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", formatVersion);
    root.setAttribute ("name", preset.name);
    for (const auto& [id, value] : preset.values)
    {
        auto* param = root.createNewChildElement (paramTag);
        param->setAttribute ("id", id);
        param->setAttribute ("value", juce::var (value).toString());
    }
    // Default taming is left out, and fromText starts from the same default, so the absence reads
    // back as no locks, no pins and no focus.
    if (preset.taming != Session::Taming {})
    {
        auto* taming = root.createNewChildElement (tamingTag);
        taming->setAttribute ("locks", lockList (preset.taming.lockMask));
        taming->setAttribute ("pins", pinList (preset.taming.pinMask));
        taming->setAttribute ("focus", preset.taming.focus ? 1 : 0);
    }
    return root.toString();
}

// Either gives a complete preset or refuses with a reason; nothing outside the returned value
// changes. The fallback name serves when the text has no usable one of its own.
ReadResult fromText (const juce::String& text, const juce::String& fallbackName)
{
    const auto refuse = [] (const juce::String& why) { return ReadResult { std::nullopt, refusal (why) }; };
    // The limits have to be checked before the XML parser sees the text. readFile has checked its
    // bytes already; this covers text that arrives by another way.
    const auto utf8 = text.toStdString();
    if (! molvane::state::isAcceptable (utf8))
        return refuse ("not a preset file (not plain UTF-8 XML within the limits)");
    const auto xml = juce::XmlDocument::parse (text);
    if (xml == nullptr || xml->getTagName() != rootTag)
        return refuse ("not a Molvane Tindrel preset (no " + rootTag + " element)");

    // readInt gives 0 for text that is no number and nothing for one too big for an int, so "abc",
    // "0" and a missing attribute are all refused below.
    const auto version = xml->hasAttribute ("version") ? molvane::state::readInt (xml->getStringAttribute ("version")) : std::nullopt;
    if (! version || *version < 1)
        return refuse ("the preset has no format version");
    if (*version > formatVersion)
        return refuse ("the preset was saved by a newer version (format " + juce::String (*version) + ")");

    UserPreset preset;
    // A name that is absent, blank or too long comes back empty, and the fallback is then cleaned
    // by the same rules.
    preset.name = cleanName (xml->getStringAttribute ("name"));
    if (preset.name.isEmpty())
        preset.name = cleanName (fallbackName);
    if (preset.name.isEmpty())
        return refuse ("the preset has no usable name");

    // Ranges and defaults from the table: a preset is read without a processor.
    std::set<juce::String> seen;
    for (auto* child : xml->getChildIterator())
    {
        // A missing attribute reads as empty text and so as nothing locked, pinned or focused. If
        // the element is repeated, the last one counts.
        if (child->getTagName() == tamingTag)
        {
            preset.taming.lockMask = readLocks (child->getStringAttribute ("locks"));
            preset.taming.pinMask = readPins (child->getStringAttribute ("pins"));
            preset.taming.focus = molvane::state::readInt (child->getStringAttribute ("focus")).value_or (0) != 0;
            continue;
        }
        if (child->getTagName() != paramTag)
            continue;
        const auto id = child->getStringAttribute ("id");
        const auto* row = molvane::params::find (id);
        // The id is entered in the set only after it proved known and covered. Of a repeated
        // parameter the first counts, and the value of a later one is not even looked at.
        if (row == nullptr || isKept (id) || ! seen.insert (id).second)
            continue;
        const auto value = readPlainNumber (child->getStringAttribute ("value"));
        // One bad value refuses the whole preset, unlike a saved state, where the parameter falls
        // back to its default. The quoted text is cut to 20 characters to keep the message short.
        if (! value)
            return refuse ("parameter '" + id + "' has no usable value ('" + child->getStringAttribute ("value").substring (0, 20) + "')");
        preset.values.emplace_back (id, (double) molvane::params::limitToRange (*row, (float) *value));
    }
    return { std::move (preset), {} };
}

ReadResult readFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto refuse = [&file] (Outcome outcome, const juce::String& why) { return ReadResult { std::nullopt, { outcome, why, file } }; };
    // Tested before existsAsFile, which is false for a folder too and would report it as missing.
    if (file.isDirectory())
        return refuse (Outcome::refused, "'" + path + "' is a folder, not a preset file");
    if (! file.existsAsFile())
        return refuse (Outcome::missing, "no preset file '" + path + "'");
    if (file.getSize() > maxFileBytes)
        return refuse (Outcome::refused, "'" + path + "' is too large for a preset file");

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return refuse (Outcome::failed, "cannot read '" + path + "': " + stream.getStatus().getErrorMessage());
    // The size is checked again on what is read: the file may have grown since.
    juce::MemoryBlock data;
    // Asks for one byte more than allowed: a file of exactly maxFileBytes passes, while a longer
    // one shows itself by that extra byte without being read to its end.
    stream.readIntoMemoryBlock (data, maxFileBytes + 1);
    if ((juce::int64) data.getSize() > maxFileBytes)
        return refuse (Outcome::refused, "'" + path + "' is too large for a preset file");
    const std::string_view bytes (static_cast<const char*> (data.getData()), data.getSize());
    // A zero byte would end the string early, so what was checked and what is parsed would differ.
    // Both tests therefore run on the raw bytes.
    if (bytes.find ('\0') != std::string_view::npos || ! molvane::state::isAcceptable (bytes))
        return refuse (Outcome::refused, "'" + path + "' is not a preset file (not plain UTF-8 XML within the limits)");

    auto read = fromText (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), file.getFileNameWithoutExtension());
    // fromText knows no file, so the file is added here for both outcomes, and the path is put in
    // front of a refusal.
    read.result.file = file;
    if (! read.preset)
        read.result.message = "'" + path + "': " + read.result.message;
    return read;
}

// Replaces an existing destination without asking; whether that is allowed is for the caller to
// settle first.
Result writeFile (const UserPreset& preset, const juce::File& destination)
{
    return replaceFile (destination, toText (preset));
}

// Control characters become blanks and the ends are trimmed, so a tab, "Warm", a line break and
// "Pad" give "Warm Pad". A name over maxNameLength gives an empty string instead of a cut one;
// callers look at the typed text to tell too long from blank.
juce::String cleanName (const juce::String& typed)
{
    juce::String name;
    for (auto p = typed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        name += (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) ? juce::juce_wchar (' ') : c;
    }
    name = name.trim();
    return name.length() > maxNameLength ? juce::String() : name;
}

// Gives a file name without its extension. It depends on the name alone and does not look at what
// the folder holds; freshFileFor does that.
juce::String fileNameFor (const juce::String& name)
{
    juce::String base;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Dots, slashes and other ASCII punctuation turn into underscores. Characters from 0xa0 up
        // stay, except the block 0x2000 to 0x206f, which holds invisible and direction marks, and
        // the byte order mark.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '
                          || c == '-' || c == '_' || (c >= 0xa0 && ! (c >= 0x2000 && c <= 0x206f) && c != 0xfeff);
        base += keep ? c : juce::juce_wchar ('_');
    }
    base = base.trimCharactersAtStart (" _-").trimCharactersAtEnd (" _-");

    // Capped on a character boundary.
    while ((size_t) base.getNumBytesAsUTF8() > maxFileNameBytes)
        base = base.dropLastCharacters (1);
    // Trimmed again because the cut may have left a blank or a dash at the end.
    base = base.trimCharactersAtEnd (" _-");

    const bool changed = base != name || isReservedDeviceName (base);
    if (base.isEmpty())
        base = "Preset";
    return changed ? base + " " + shortHash (name) : base;
}

// Touches no disk; the folder is made by the first save.
Library::Library (juce::File folder) : presetFolder (std::move (folder)) {}

juce::File Library::defaultFolder()
{
#if JUCE_WINDOWS
    // %APPDATA%\Molvane Tindrel\Presets: where Windows keeps a user's files of an application.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Molvane Tindrel")
        .getChildFile ("Presets");
#else
    // An unset or relative XDG_DATA_HOME is ignored, as the XDG convention asks, and
    // ~/.local/share is used.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto dataHome = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return dataHome.getChildFile ("Molvane Tindrel").getChildFile ("Presets");
#endif
}

// Reads and checks every preset file in full. Those that do not read are left out without a
// message, and two files holding the same name both appear.
std::vector<Library::Entry> Library::list() const
{
    std::vector<Entry> entries;
    if (! presetFolder.isDirectory())
        return entries;
    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
        if (! file.getFileName().startsWithChar ('.'))
            if (const auto read = readFile (file); read.preset)
                entries.push_back ({ read.preset->name, file });
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
    {
        // Names that differ only in case fall back to the exact comparison, so "Pad" comes before
        // "pad" in every listing.
        const int c = a.name.compareIgnoreCase (b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return entries;
}

// An exact match goes first, in a pass of its own: with both "Pad" and "pad" present, asking for
// "pad" must not return "Pad", which sorts earlier.
std::optional<Library::Entry> Library::find (const juce::String& name) const
{
    const auto entries = list();
    for (const auto& e : entries)
        if (e.name == name)
            return e;
    for (const auto& e : entries)
        if (e.name.equalsIgnoreCase (name))
            return e;
    return std::nullopt;
}

// Guards the operations that replace or delete files. Only a direct child of the folder counts,
// not one in a subfolder, and the file need not exist.
bool Library::isPresetFileHere (const juce::File& file) const
{
    return file.getParentDirectory() == presetFolder && file.hasFileExtension (fileExtension);
}

// Creates missing parent folders as well. A file in the folder's place is reported separately,
// because creating the folder could not succeed.
Result Library::prepareFolder() const
{
    if (presetFolder.isDirectory())
        return {};
    if (presetFolder.exists())
        return failure ("cannot keep presets in '" + presetFolder.getFullPathName() + "': it is a file, not a folder", presetFolder);
    if (const auto made = presetFolder.createDirectory(); made.failed())
        return failure ("cannot make the preset folder '" + presetFolder.getFullPathName() + "': " + made.getErrorMessage(), presetFolder);
    return {};
}

// Picks a free name but does not create the file. For "Pad" it tries the plain stem, then the stem
// with its hash, then the same followed by 2, 3 and so on. A folder of that name counts as taken
// too.
juce::File Library::freshFileFor (const juce::String& name) const
{
    const auto base = fileNameFor (name);
    auto free = [this] (const juce::String& stem)
    {
        // Compared in any case, so that the folder works on a file system that ignores it.
        for (const auto& f : presetFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f.getFileName().equalsIgnoreCase (stem + fileExtension))
                return false;
        return true;
    };
    if (free (base))
        return presetFolder.getChildFile (base + fileExtension);
    // fileNameFor may have added the hash already, so it is not added twice.
    const auto hashed = base.endsWith (shortHash (name)) ? base : base + " " + shortHash (name);
    for (int n = 1;; ++n)
        if (const auto stem = n == 1 ? hashed : hashed + " " + juce::String (n); free (stem))
            return presetFolder.getChildFile (stem + fileExtension);
}

// Works on a copy that carries the cleaned name, so the text written and the name compared with
// the folder are the same.
Result Library::save (const UserPreset& preset, bool overwrite)
{
    auto named = preset;
    named.name = cleanName (preset.name);
    if (named.name.isEmpty())
        return refusal (preset.name.trim().isEmpty() ? "a preset needs a name" : "the name is too long (at most " + juce::String (maxNameLength) + " characters)");
    if (const auto folderReady = prepareFolder(); ! folderReady.ok())
        return folderReady;

    juce::File target;
    // Matched on the name inside the files, so overwriting reuses the preset's file even if that
    // was renamed by hand. Case counts: "Pad" and "pad" are two presets.
    for (const auto& e : list())
        if (e.name == named.name)
            target = e.file;
    // The existing file is returned too, so a caller can ask the user and save again with
    // overwrite set.
    if (target != juce::File() && ! overwrite)
        return { Outcome::exists, "a preset named '" + named.name + "' already exists", target };
    if (target == juce::File())
        target = freshFileFor (named.name);
    // The name never decides where the file goes, but this holds whatever the name was.
    if (! isPresetFileHere (target))
        return refusal ("the name '" + named.name + "' cannot be a file name");
    return writeFile (named, target);
}

Result Library::save (MolvaneTindrelAudioProcessor& processor, const juce::String& name, bool overwrite)
{
    return save (capture (processor, name), overwrite);
}

// Takes a file from anywhere, not just the preset folder. If it does not read, the processor keeps
// its sound.
Result Library::load (const juce::File& file, MolvaneTindrelAudioProcessor& processor) const
{
    const auto read = readFile (file);
    if (! read.preset)
        return read.result;
    apply (processor, *read.preset);
    return { Outcome::done, {}, file };
}

Result Library::rename (const juce::File& file, const juce::String& newName)
{
    if (! isPresetFileHere (file))
        return refusal ("'" + file.getFullPathName() + "' is not in the preset folder", file);
    const auto name = cleanName (newName);
    if (name.isEmpty())
        return refusal (newName.trim().isEmpty() ? "a preset needs a name" : "the name is too long (at most " + juce::String (maxNameLength) + " characters)", file);
    // The whole preset is read first because renaming means writing it again with another name
    // inside.
    auto read = readFile (file);
    if (! read.preset)
        return read.result;
    if (read.preset->name == name)
        return { Outcome::done, {}, file };
    // The file being renamed is not its own rival; only another file with that exact name stops
    // the change.
    for (const auto& e : list())
        if (e.name == name && e.file != file)
            return { Outcome::exists, "a preset named '" + name + "' already exists", e.file };

    // The file is rewritten in place when its file name already suits the new name. From "pad" to
    // "Pad" it does not: freshFileFor then finds "pad" taken in any case and adds the hash.
    read.preset->name = name;
    // The old file goes only once the new one is complete.
    const auto target = fileNameFor (name) + fileExtension == file.getFileName() ? file : freshFileFor (name);
    if (auto written = writeFile (*read.preset, target); ! written.ok())
        return written;
    // If the deletion fails, both files remain and the result points to the new one, which is
    // complete.
    if (target != file && ! file.deleteFile())
        return failure ("renamed, but the old file '" + file.getFullPathName() + "' could not be removed", target);
    return { Outcome::done, {}, target };
}

Result Library::remove (const juce::File& file)
{
    if (! isPresetFileHere (file))
        return refusal ("'" + file.getFullPathName() + "' is not in the preset folder", file);
    // Asked first because deleteFile also reports success for a file that does not exist.
    if (! file.existsAsFile())
        return { Outcome::missing, "the preset file '" + file.getFullPathName() + "' is gone already", file };
    if (! file.deleteFile())
        return failure ("cannot delete '" + file.getFullPathName() + "'", file);
    return { Outcome::done, {}, file };
}

// Writes the preset anew instead of copying the file, so elements it did not understand are not
// carried along. It never overwrites: on a clash the caller gets the exists outcome and can come
// back with another name in asName.
Result Library::importFile (const juce::File& source, const juce::String& asName)
{
    auto read = readFile (source);
    if (! read.preset)
        return read.result;
    if (asName.isNotEmpty())
        read.preset->name = asName;
    return save (*read.preset, false);
}

// Saves the current sound to any destination, outside the library's rules: no search for a preset
// of the same name, and an existing file is replaced.
Result Library::exportTo (MolvaneTindrelAudioProcessor& processor, const juce::String& name, const juce::File& destination)
{
    const auto clean = cleanName (name);
    if (clean.isEmpty())
        return refusal ("a preset needs a name", destination);
    return writeFile (capture (processor, clean), destination);
}
} // namespace molvane::presets
