#pragma once

#include "TestHelpers.h"
#include "editor/PluginEditor.h"

namespace molvane::test
{
using Editor = MolvaneTindrelAudioProcessorEditor;

// A processor with its editor, as a host holds them.
struct EditorFixture
{
    EditorFixture() : editor (std::make_unique<Editor> (processor)) {}
    ~EditorFixture() { editor.reset(); }

    MolvaneTindrelAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

// A mouse event at a position in component c, with the left button as the framework delivers it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, position, now, 1, false);
}

// Modifier keys held down while it lives, as the framework reports them.
struct ModifierKeysHeld
{
    explicit ModifierKeysHeld (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~ModifierKeysHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

// Renders a component into an ARGB image of its size.
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace molvane::test
