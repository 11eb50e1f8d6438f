#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours and the one font recipe of the interface.
namespace molvane
{
inline const juce::Colour gold { 0xFFD9A441 };
inline const juce::Colour amber { 0xFFFFB85C };
inline const juce::Colour amberDim { 0xFF8A6228 };
inline const juce::Colour knobDark { 0xFF17171B };
inline const juce::Colour knobLight { 0xFF3C3C44 };
inline const juce::Colour textDim { 0xFFB99B5E };

// The Squirrel's own red-orange.
inline const juce::Colour squirrel { 0xFFFF6A3C };

// The accent: the ring of the control the keyboard is on, the chosen route slot, the lock and
// pin marks.
inline const juce::Colour accent = amber;

// Dimmed text that still carries information (a stage that is off): 3:1 at least on the dark
// panels and the route's channel.
inline const juce::Colour dimmedText { 0xA8B99B5E };

// A palette colour with its alpha byte replaced.
inline juce::Colour withAlphaByte (juce::Colour c, juce::uint8 alpha) { return c.withAlpha (alpha); }

// Bold, default typeface, slightly spaced: every label of the interface.
juce::Font labelFont (float height);
} // namespace molvane
