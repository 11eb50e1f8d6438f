#include "Session.h"

#include <optional>

namespace
{
const juce::Identifier versionAttribute ("version");
const juce::Identifier programAttribute ("program");
const juce::Identifier editorWidthAttribute ("editorWidth");
const juce::Identifier editorHeightAttribute ("editorHeight");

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

void Session::writeTo (juce::XmlElement& root) const
{
    root.setAttribute (versionAttribute, formatVersion);
    root.setAttribute (programAttribute, program());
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

    const auto width = readIntAttribute (root, editorWidthAttribute);
    const auto height = readIntAttribute (root, editorHeightAttribute);
    if (width && height)
        setEditorSize (*width, *height);
}
