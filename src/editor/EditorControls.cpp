// The window's own kinds of control: knobs that play from the keyboard, switches and labels
// that give a right-click to a menu, and the binding of a switch to its parameter.

#include "PluginEditor.h"

#include "Palette.h"

#include <cmath>

using Editor = MolvaneTindrelAudioProcessorEditor;

Editor::KnobSlider::KnobSlider()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);
}

std::optional<double> Editor::KnobSlider::keyTarget (const juce::KeyPress& key)
{
    // Modified keys are left to the window and the host (Tab, shortcuts).
    if (key.getModifiers().isAnyModifierKeyDown())
        return {};

    const double low = getMinimum(), high = getMaximum();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::homeKey)
        return low;
    if (code == juce::KeyPress::endKey)
        return high;

    int direction = 0;
    double share = fineShare;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        direction = -1;
    else if (code == juce::KeyPress::pageUpKey)
        direction = 1, share = coarseShare;
    else if (code == juce::KeyPress::pageDownKey)
        direction = -1, share = coarseShare;
    else
        return {};

    // A share of the knob's travel, as far as the hand moves it (a skewed range included), on
    // the parameter's own grid; at least one step of that grid.
    const double now = getValue();
    const double position = juce::jlimit (0.0, 1.0, valueToProportionOfLength (now) + direction * share);
    double target = proportionOfLengthToValue (position);
    if (const double interval = getInterval(); interval > 0.0)
    {
        target = low + interval * std::round ((target - low) / interval);
        if (direction * (target - now) < 0.5 * interval) // the same step, however it rounds
            target = now + direction * interval;
    }
    return juce::jlimit (low, high, target);
}

bool Editor::KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto target = keyTarget (key);
    if (! target)
        return false;

    // Each press that moves the knob is one edit and one gesture for the host; a press at an
    // end moves nothing and is no edit.
    if (*target != getValue() && isEnabled())
    {
        ScopedDragNotification drag (*this);
        setValue (*target, juce::sendNotificationSync);
    }
    return true;
}

void Editor::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    menuPress = e.mods.isPopupMenu();
    if (! menuPress)
    {
        juce::Slider::mouseDown (e);
        return;
    }
    if (onMenu)
        onMenu();
}

void Editor::KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! menuPress)
        juce::Slider::mouseDrag (e);
}

void Editor::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! std::exchange (menuPress, false))
        juce::Slider::mouseUp (e);
}

void Editor::SwitchButton::mouseDown (const juce::MouseEvent& e)
{
    menuPress = e.mods.isPopupMenu() && onMenu != nullptr;
    if (! menuPress)
    {
        juce::ToggleButton::mouseDown (e);
        return;
    }
    onMenu();
}

void Editor::SwitchButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! menuPress)
        juce::ToggleButton::mouseDrag (e);
}

void Editor::SwitchButton::mouseUp (const juce::MouseEvent& e)
{
    if (! std::exchange (menuPress, false))
        juce::ToggleButton::mouseUp (e);
}

Editor::SwitchAttachment::SwitchAttachment (Editor& editor, juce::RangedAudioParameter& parameter, juce::Button& b)
    : button (b),
      attachment (parameter, [this] (float value) { button.setToggleState (value >= 0.5f, juce::dontSendNotification); })
{
    attachment.sendInitialUpdate();
    // A click has flipped the switch already; the parameter follows as the user's edit.
    button.onClick = [this, &editor]
    {
        editor.editStarted();
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
        editor.editFinished();
    };
}

Editor::SwitchAttachment::~SwitchAttachment()
{
    button.onClick = nullptr;
}

Editor::HistoryButton::HistoryButton (const juce::String& name, bool pointsBack)
    : juce::Button (name), back (pointsBack)
{
    setTitle (name);
    setWantsKeyboardFocus (true);
}

void Editor::HistoryButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A round pill like the scene buttons, with a hooked arrow: left for undo, right for redo.
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
    const float side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto box = bounds.withSizeKeepingCentre (side, side);
    const float alpha = isEnabled() ? 1.0f : 0.45f;

    g.setColour (molvane::knobDark.brighter (down ? 0.4f : highlighted ? 0.25f : 0.1f).withMultipliedAlpha (alpha));
    g.fillEllipse (box);
    g.setColour ((hasKeyboardFocus (false) ? molvane::accent : molvane::amberDim).withMultipliedAlpha (alpha));
    g.drawEllipse (box, juce::jmax (1.0f, side * 0.06f));

    // The arrow: a U-turn, its head pointing back (undo) or, mirrored, forward (redo).
    const auto c = box.getCentre();
    const float r = side * 0.26f, stroke = juce::jmax (1.2f, side * 0.08f);
    const float top = c.y - r * 0.45f, bend = r * 0.5f;
    juce::Path arc;
    arc.startNewSubPath (c.x - r * 0.55f, top);
    arc.lineTo (c.x + r * 0.15f, top);
    arc.addCentredArc (c.x + r * 0.15f, top + bend, bend, bend, 0.0f, 0.0f, juce::MathConstants<float>::pi, false);
    arc.lineTo (c.x - r * 0.45f, top + 2.0f * bend);
    juce::Path head;
    const float h = r * 0.5f;
    head.addTriangle (c.x - r * 0.55f - h, top, c.x - r * 0.55f + h * 0.3f, top - h * 0.85f, c.x - r * 0.55f + h * 0.3f, top + h * 0.85f);
    if (! back)
    {
        const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f, c.x, c.y);
        arc.applyTransform (mirror);
        head.applyTransform (mirror);
    }
    g.setColour (molvane::amber.withMultipliedAlpha (alpha));
    g.strokePath (arc, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillPath (head);
}

Editor::StepButton::StepButton (const juce::String& name, bool pointsBack)
    : juce::Button (name), back (pointsBack)
{
    setTitle (name);
    setWantsKeyboardFocus (true);
}

void Editor::StepButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A narrow pill with a triangle pointing back (previous) or forward (next).
    const auto box = getLocalBounds().toFloat().reduced (1.0f);
    const float corner = juce::jmin (box.getWidth(), box.getHeight()) * 0.5f;
    g.setColour (molvane::knobDark.brighter (down ? 0.4f : highlighted ? 0.25f : 0.1f));
    g.fillRoundedRectangle (box, corner);
    g.setColour (hasKeyboardFocus (false) ? molvane::accent : molvane::amberDim);
    g.drawRoundedRectangle (box, corner, juce::jmax (1.0f, box.getWidth() * 0.07f));

    const auto c = box.getCentre();
    const float w = juce::jmin (box.getWidth() * 0.3f, box.getHeight() * 0.2f), h = w * 1.3f;
    juce::Path arrow;
    if (back)
        arrow.addTriangle (c.x - w * 0.6f, c.y, c.x + w * 0.4f, c.y - h, c.x + w * 0.4f, c.y + h);
    else
        arrow.addTriangle (c.x + w * 0.6f, c.y, c.x - w * 0.4f, c.y - h, c.x - w * 0.4f, c.y + h);
    g.setColour (molvane::amber);
    g.fillPath (arrow);
}
