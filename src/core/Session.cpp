#include "Session.h"

#include <optional>

namespace
{
const juce::Identifier versionAttribute ("version");
const juce::Identifier programAttribute ("program");
const juce::Identifier editorWidthAttribute ("editorWidth");
const juce::Identifier editorHeightAttribute ("editorHeight");
const juce::Identifier modifiedAttribute ("modified");
const juce::Identifier userPresetAttribute ("userPreset");
const juce::Identifier locksAttribute ("squirrelLocks");  // the locked controls' parameter IDs
const juce::Identifier pinsAttribute ("squirrelPins");    // the pinned stages' names
const juce::Identifier focusAttribute ("squirrelFocus");

// Longer lists than every ID and name once, with room for spacing, are no list this writes.
constexpr int longestList = 1024;
// The longest user preset name kept from a state (as long as a preset's name may be).
constexpr int maxUserPresetName = 1024;

juce::StringArray listItems (const juce::XmlElement& root, const juce::Identifier& name)
{
    const auto text = root.getStringAttribute (name);
    if (text.length() > longestList)
        return {};
    juce::StringArray items;
    items.addTokens (text, ",", "");
    items.trim();
    items.removeEmptyStrings();
    return items;
}

bool isOn (const juce::XmlElement& root, const juce::Identifier& name)
{
    return root.getStringAttribute (name) == "1";
}

constexpr int largestEditorSide = 16384; // far beyond any display, small enough for any window system

// The session's own properties are written as plain decimal digits; anything else (a sign, a
// fraction, a word, more digits than an int holds) is not one of them and is ignored.
std::optional<int> readIntAttribute (const juce::XmlElement& root, const juce::Identifier& name)
{
    if (! root.hasAttribute (name))
        return std::nullopt;
    const auto text = root.getStringAttribute (name);
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    return text.getIntValue();
}
} // namespace

juce::Rectangle<int> Session::editorSize() const
{
    return { editorWidth.load(), editorHeight.load() };
}

void Session::setEditorSize (int width, int height)
{
    if (width <= 0 || height <= 0 || width > largestEditorSide || height > largestEditorSide)
        return;
    editorWidth.store (width);
    editorHeight.store (height);
}

void Session::setTaming (const Taming& t)
{
    lockMask.store (t.lockMask & allLocks);
    pinMask.store (t.pinMask & allPins);
    focusOn.store (t.focus);
}

void Session::setLocked (int stage, int k, bool locked)
{
    if (stage < 0 || stage >= IDs::numStages || k < 0 || k >= 3)
        return;
    const int bit = 1 << (3 * stage + k);
    if (locked)
        lockMask.fetch_or (bit);
    else
        lockMask.fetch_and (~bit);
}

void Session::setPinned (int stage, bool pinned)
{
    if (stage < 0 || stage >= IDs::numStages)
        return;
    if (pinned)
        pinMask.fetch_or (1 << stage);
    else
        pinMask.fetch_and (~(1 << stage));
}

juce::String Session::userPreset() const
{
    const ScopedLock sl (sessionLock);
    return userPresetProgramChanges == programChanges.load() ? userPresetName : juce::String();
}

void Session::setUserPreset (const juce::String& name)
{
    const ScopedLock sl (sessionLock);
    userPresetName = name.trim();
    userPresetProgramChanges = programChanges.load();
}

void Session::writeTo (juce::XmlElement& root) const
{
    root.setAttribute (versionAttribute, formatVersion);
    root.setAttribute (programAttribute, program());
    // Written only when set, so a state of an untamed, unedited sound is as it always was.
    if (isModified())
        root.setAttribute (modifiedAttribute, "1");
    if (const auto name = userPreset(); name.isNotEmpty())
        root.setAttribute (userPresetAttribute, name);
    const auto t = taming();
    juce::StringArray locks, pins;
    for (int s = 0; s < IDs::numStages; ++s)
    {
        for (int k = 0; k < 3; ++k)
            if (t.isLocked (s, k))
                locks.add (IDs::stageMain (s, k));
        if (t.isPinned (s))
            pins.add (molvane::params::ownerName (molvane::params::stageOwner (s)));
    }
    if (! locks.isEmpty())
        root.setAttribute (locksAttribute, locks.joinIntoString (","));
    if (! pins.isEmpty())
        root.setAttribute (pinsAttribute, pins.joinIntoString (","));
    if (t.focus)
        root.setAttribute (focusAttribute, "1");
    if (const auto size = editorSize(); ! size.isEmpty())
    {
        root.setAttribute (editorWidthAttribute, size.getWidth());
        root.setAttribute (editorHeightAttribute, size.getHeight());
    }
    scenes.writeTo (root);
}

void Session::readFrom (const juce::XmlElement& root, int numPrograms)
{
    // Version 1 states hold scenes only; version 2 adds the program and the editor's size. A
    // newer state is read for what this version knows: later versions only add properties.
    for (auto* child : root.getChildIterator())
        scenes.readScene (*child);

    if (const auto index = readIntAttribute (root, programAttribute); index && *index >= 0 && *index < numPrograms)
        setProgram (*index);

    // The taming and the edited mark are part of the sound's state: a state without them has
    // none. Names that are not a stage's or a main control's are skipped.
    setModified (isOn (root, modifiedAttribute));
    setUserPreset (root.getStringAttribute (userPresetAttribute).substring (0, maxUserPresetName));
    Taming t;
    const auto locks = listItems (root, locksAttribute);
    const auto pins = listItems (root, pinsAttribute);
    for (int s = 0; s < IDs::numStages; ++s)
    {
        for (int k = 0; k < 3; ++k)
            if (locks.contains (IDs::stageMain (s, k)))
                t.lockMask |= 1 << (3 * s + k);
        if (pins.contains (molvane::params::ownerName (molvane::params::stageOwner (s)), true))
            t.pinMask |= 1 << s;
    }
    t.focus = isOn (root, focusAttribute);
    setTaming (t);
    setActiveScene (-1);

    const auto width = readIntAttribute (root, editorWidthAttribute);
    const auto height = readIntAttribute (root, editorHeightAttribute);
    if (width && height)
        setEditorSize (*width, *height);
}
