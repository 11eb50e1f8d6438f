// Every 60 ms the window follows the processor: the route display's animation, the knobs that
// switch to beat divisions, the lit scene, the dimmed titles, the Squirrel's markers on the
// stage knobs and the seed code. Nothing here writes a parameter.

#include "PluginEditor.h"
#include "parameters/ParameterTable.h"

#include "core/PluginProcessor.h"
#include "parameters/SeedCode.h"

namespace
{
constexpr float flashStart = 0.86f;
constexpr float flashDecay = 0.86f;       // per tick
constexpr float glowSmoothing = 0.1f;
constexpr double phasePerHz = 0.06 * 0.45; // per tick
constexpr double minPaceHz = 0.05;
constexpr float markerSmoothing = 0.3f;
constexpr float markerDeadZone = 0.004f;
constexpr double markerMovePixels = 0.5; // a marker that moved less than this is not repainted
constexpr float sceneFlashDecay = 0.68f;  // per tick: a store's flash is gone within half a second
constexpr float sceneFlashEnd = 0.05f;

// A sync switch, the free control it stands in for, and the beat choice that takes its place,
// all read from the parameter table so the captions are the parameters' own.
struct SyncBinding
{
    const char* syncId;
    const char* freeId;
    const char* freeCaption;
    const char* divisionId;
    const char* divisionCaption;
};

constexpr SyncBinding bindingOf (molvane::params::Owner owner, const molvane::params::Parameter& free)
{
    using molvane::params::Role;
    const auto& beat = molvane::params::rowOf (owner, Role::beat);
    return { molvane::params::rowOf (owner, Role::sync).id, free.id, free.caption, beat.id, beat.caption };
}

constexpr std::array<SyncBinding, 3> syncBindings { {
    bindingOf (molvane::params::Owner::granule, molvane::params::rowOf (molvane::params::Owner::granule, molvane::params::Role::main0)),
    bindingOf (molvane::params::Owner::whirl, molvane::params::rowOf (molvane::params::Owner::whirl, molvane::params::Role::main0)),
    bindingOf (molvane::params::Owner::squirrel, molvane::params::table[(size_t) molvane::params::indexOf ("sqpace")]),
} };

// How far, in pixels along its arc, a knob's marker travels for the whole range: the look and
// feel draws it on a circle 0.92 of the half-size left after a 4-pixel margin.
double markerPixelsPerUnit (juce::Slider& slider)
{
    const auto rotary = slider.getRotaryParameters();
    const double half = juce::jmax (0, juce::jmin (slider.getWidth(), slider.getHeight()) - 8) * 0.5;
    return 0.92 * half * (double) (rotary.endAngleRadians - rotary.startAngleRadians);
}
} // namespace

void MolvaneTindrelAudioProcessorEditor::timerCallback()
{
    auto& apvts = processorRef.parameters();

    // The window takes the keyboard once, when it first shows: the first control has focus.
    if (! focusTaken && isShowing())
    {
        focusTaken = true;
        if (! hasKeyboardFocus (true))
            grabKeyboardFocus();
    }

    if (watched.morph == nullptr)
    {
        for (size_t i = 0; i < syncBindings.size(); ++i)
            watched.sync[i] = apvts.getRawParameterValue (syncBindings[i].syncId);
        watched.morph = apvts.getRawParameterValue (IDs::morph);
        watched.seed = apvts.getRawParameterValue (IDs::sqseed);
    }

    // 1. The route display's hop flash, glow and Squirrel phase.
    const int hops = processorRef.squirrel().hops();
    if (hops != routeDisplay.lastHopCount)
    {
        routeDisplay.lastHopCount = hops;
        routeDisplay.hopFlash = flashStart;
    }
    else
    {
        routeDisplay.hopFlash *= flashDecay;
    }
    const float glowTarget = routeDisplay.squirrelOnValue->load() > 0.5f ? 1.0f : 0.0f;
    routeDisplay.squirrelGlow += (glowTarget - routeDisplay.squirrelGlow) * glowSmoothing;
    routeDisplay.squirrelPhase += juce::jmax ((double) routeDisplay.paceValue->load(), minPaceHz) * phasePerHz;
    while (routeDisplay.squirrelPhase >= 1.0)
        routeDisplay.squirrelPhase -= 1.0;
    routeDisplay.repaintChanges();

    // 2. Knobs that follow their sync switch between the free control and the beat division.
    const std::array<Knob*, 3> syncedKnobs { &stageKnobs[0], &stageKnobs[4], &paceKnob };
    for (size_t i = 0; i < syncBindings.size(); ++i)
    {
        const bool synced = watched.sync[i]->load() > 0.5f;
        if (synced == syncShown[i])
            continue;

        syncShown[i] = synced;
        auto& knob = *syncedKnobs[i];
        knob.attachment.reset();
        knob.attachment = std::make_unique<SliderAttachment> (apvts, synced ? syncBindings[i].divisionId : syncBindings[i].freeId, knob.slider);
        knob.label.setText (synced ? syncBindings[i].divisionCaption : syncBindings[i].freeCaption, juce::dontSendNotification);
        knob.row = molvane::params::find (synced ? syncBindings[i].divisionId : syncBindings[i].freeId);
        knob.slider.setTitle (knob.row->name);
    }

    // 3. TEMPO is lit while all three syncs are on.
    tempoToggle.setToggleState (syncShown[0] && syncShown[1] && syncShown[2], juce::dontSendNotification);

    // 4. The preset box follows program changes made anywhere, and the edited mark.
    updatePresetName();
    updateHistoryButtons();

    // 5. The scene nearest the morph position is lit.
    const int m = juce::roundToInt (watched.morph->load());
    sceneButtons[0].setToggleState (m < 1, juce::dontSendNotification);
    sceneButtons[1].setToggleState (m == 1, juce::dontSendNotification);
    sceneButtons[2].setToggleState (m == 2, juce::dontSendNotification);
    sceneButtons[3].setToggleState (m >= 3, juce::dontSendNotification);
    // Stored scenes are marked, a store flashes, and the scene last recalled is active until
    // the next edit.
    for (auto& flash : sceneFlash)
        flash = flash * sceneFlashDecay > sceneFlashEnd ? flash * sceneFlashDecay : 0.0f;
    updateSceneMarks();

    // 6, 7. Dimmed titles of stages that are off; the Squirrel's push shown on the main knobs.
    const bool squirrelOn = routeDisplay.squirrelOnValue->load() > 0.5f;
    for (int s = 0; s < 6; ++s)
    {
        const bool stageOn = routeDisplay.stageOnValues[(size_t) s]->load() > 0.5f;
        const auto titleColour = stageOn ? molvane::gold : molvane::dimmedText;
        if (stageTitles[(size_t) s].findColour (juce::Label::textColourId) != titleColour)
            stageTitles[(size_t) s].setColour (juce::Label::textColourId, titleColour);

        for (int k = 0; k < 3; ++k)
        {
            auto& slider = stageKnobs[(size_t) (s * 4 + k)].slider;
            float& shown = modShown[(size_t) s][(size_t) k];
            const bool boundToDivision = k == 0 && ((s == 0 && syncShown[0]) || (s == 1 && syncShown[1]));
            double position = -1.0;

            if (squirrelOn && ! boundToDivision)
            {
                shown += (processorRef.squirrel().offset (s, k) - shown) * markerSmoothing;
                if (std::abs (shown) > markerDeadZone)
                    position = juce::jlimit (0.0, 1.0, slider.getValue() + (double) shown);
            }
            else
            {
                shown += (0.0f - shown) * markerSmoothing;
            }

            const auto* previous = slider.getProperties().getVarPointer (molvane::marks::squirrelPosition);
            const double old = previous != nullptr ? (double) *previous : -1.0;
            const bool appears = (old < 0.0) != (position < 0.0);
            if (appears || std::abs (old - position) * markerPixelsPerUnit (slider) >= markerMovePixels)
            {
                slider.getProperties().set (molvane::marks::squirrelPosition, position);
                slider.repaint();
            }
        }
    }

    // 8. Locked knobs and pinned stages.
    updateTamingMarks();

    // 9. The seed as a short code.
    const int seed = (int) watched.seed->load();
    if (seed != seedShown)
    {
        seedShown = seed;
        seedLabel.setText (molvane::params::seedCode (seed), juce::dontSendNotification);
    }
}
