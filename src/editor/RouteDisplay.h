#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class MolvaneTindrelAudioProcessor;

// The route as six round slots along an arc track, with the Squirrel running on the track and
// a spot that flares at every hop. A transparent overlay over the whole editor: only the six
// slots take the mouse, and dragging a stage onto another slot asks the processor for that route.
class RouteDisplay : public juce::Component
{
public:
    explicit RouteDisplay (MolvaneTindrelAudioProcessor&);

    // The slot whose circle contains (x, y), or -1.
    int slotAt (float x, float y) const;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Repaints only what the display draws: the slots and track, and the Squirrel's spot.
    void repaintDrawnAreas();

    MolvaneTindrelAudioProcessor& processor;
    std::atomic<float>* paceValue = nullptr;
    std::atomic<float>* squirrelOnValue = nullptr;

    // Animation, advanced by the editor's timer.
    int lastHopCount = -1;
    int dragSlot = -1;
    juce::Point<float> dragPosition;
    float hopFlash = 0.0f;
    float squirrelGlow = 0.0f;
    double squirrelPhase = 0.0;

private:
    juce::Point<float> slotCentre (int slot) const;
    juce::Point<float> arcControl (int slot) const;
    juce::Point<float> pointOnTrack (double phase) const;
    float slotRadius() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RouteDisplay)
};
