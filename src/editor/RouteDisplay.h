#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class MolvaneTindrelAudioProcessor;

// The route as six round slots along an arc track, with the Squirrel running on the track and
// a spot that flares at every hop. A transparent overlay over the whole editor: only the six
// slots take the mouse, and dragging a stage onto another slot asks the processor for that route.
// From the keyboard, Left and Right choose a slot and Shift (or Ctrl) with them moves its stage.
// A stage the Squirrel muted is hatched and says so; a pinned stage carries a pin.
class RouteDisplay : public juce::Component,
                     public juce::TooltipClient
{
public:
    explicit RouteDisplay (MolvaneTindrelAudioProcessor&);

    // Around every move of a stage, the user's edit.
    std::function<void()> onEditStarted, onEditFinished;

    // The slot the keyboard has chosen, 0..5.
    int chosenSlot() const { return chosen; }
    void setPinMask (int mask);
    // The heights of the stage names and of "MUTED", in logical pixels.
    float nameTextHeight() const { return nameFont.getHeight(); }
    float mutedTextHeight() const { return mutedFont.getHeight(); }
    int pinMask() const { return pins; }

    // Whether the stage is switched on but muted by a running Squirrel.
    bool isMuted (int stage, int muteMask) const;

    // The route in words, with what is off, muted or pinned and the chosen slot.
    juce::String describeRoute() const;
    juce::String getTooltip() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    // The slot whose circle contains (x, y), or -1.
    int slotAt (float x, float y) const;

    // Whether the stage is drawn as playing: switched on, and not muted by a running Squirrel.
    bool isHeard (int stage, int muteMask) const;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Takes the animation's new frame and repaints what would now be drawn differently from the
    // last repaint, and nothing else: the overlay is transparent, so every repainted pixel costs
    // the artwork and controls beneath.
    void repaintChanges();
    // The areas the last repaintChanges() asked for.
    const juce::RectangleList<int>& lastRepaint() const { return repainted; }

    MolvaneTindrelAudioProcessor& processor;
    std::atomic<float>* paceValue = nullptr;
    std::atomic<float>* squirrelOnValue = nullptr;
    std::array<std::atomic<float>*, 6> stageOnValues {};

    // Animation, advanced by the editor's timer.
    int lastHopCount = -1;
    int dragSlot = -1;
    juce::Point<float> dragPosition;
    float hopFlash = 0.0f;
    float squirrelGlow = 0.0f;
    double squirrelPhase = 0.0;

private:
    // Everything the animation changes, in the units it is drawn in (alpha bytes, pixels).
    struct SlotLook
    {
        int stage = -1;
        bool heard = false, litName = false, dragged = false, muted = false, chosen = false, pinned = false;
        int ringAlpha = -1;
    };
    struct Look
    {
        std::array<SlotLook, 6> slots;
        int trackAlpha = -1;
        int spotAlpha = -1;              // -1 when not drawn
        int spotRadius = 0;
        double cometPhase = -1.0;
        int cometAlpha = -1;
        juce::Rectangle<int> comet;      // empty when not drawn
    };
    Look currentLook() const;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    // Moves the stage in the chosen slot one slot along, as a drag there would.
    void moveChosen (int direction);
    void repaintSlot (int slot);
    int chosen = 0;
    int pins = 0;

    juce::Point<float> slotCentre (int slot) const;
    juce::Point<float> arcControl (int slot) const;
    juce::Point<float> pointOnTrack (double phase) const;
    float slotRadius() const;
    juce::Rectangle<int> slotArea (int slot) const;
    juce::Rectangle<int> nameBox (int slot) const;
    juce::Rectangle<int> spotArea (int radius) const;
    juce::Rectangle<int> cometArea (double phase) const;

    // The spot's gradient at full strength for one radius (whole pixels) and pixel scale.
    struct SpotImage
    {
        int radius = 0;
        float scale = 0.0f;
        juce::Point<int> origin; // in physical pixels
        juce::Image image;
    };
    const SpotImage& spotImage (int radius, float scale);
    std::vector<SpotImage> spotImages;

    float shownFlash = 0.0f; // the flash as drawn: hopFlash, or its last frame while it fades slowly
    bool evenFrame = false;
    Look drawn;
    juce::RectangleList<int> repainted;

    // Built once per size: the track, its outline and the rings' for the last pixel scale, the
    // names laid out in their slot's square (at the origin), the fonts.
    void buildOutlines (float scale);
    juce::Path track;
    juce::Path trackStroke;
    std::array<juce::Path, 6> ringStrokes;
    float strokesScale = 0.0f;
    juce::Rectangle<int> trackArea;
    std::array<juce::GlyphArrangement, 6> nameLayouts;
    juce::Font nameFont;
    juce::Font dragFont;
    juce::Font mutedFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RouteDisplay)
};
