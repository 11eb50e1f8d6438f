// The controls whose clicks do more than edit one parameter: stage titles, new seed, tempo,
// scene buttons and the preset box. Each write is one complete change gesture, so a host that
// records automation records it as the user's move.

#include "PluginEditor.h"

#include "core/ParameterGesture.h"
#include "core/PluginProcessor.h"

void MolvaneTindrelAudioProcessorEditor::stageTitleClicked (int stage)
{
    auto& toggle = stageToggles[(size_t) stage];
    toggle.setToggleState (! toggle.getToggleState(), juce::sendNotification);
}

void MolvaneTindrelAudioProcessorEditor::newSeedClicked()
{
    auto* seed = processorRef.parameters().getParameter (IDs::sqseed);
    if (seed == nullptr)
        return;

    juce::Random random;
    random.setSeedRandomly();
    setAsOneGesture (*seed, random.nextFloat());
}

void MolvaneTindrelAudioProcessorEditor::tempoClicked()
{
    const float value = tempoToggle.getToggleState() ? 1.0f : 0.0f;
    for (auto* id : { IDs::gsync, IDs::wsync, IDs::sqsync })
        if (auto* p = processorRef.parameters().getParameter (id))
            setAsOneGesture (*p, value);
}

void MolvaneTindrelAudioProcessorEditor::sceneClicked (int scene)
{
    // Any modifier stores the current sound into the scene instead of recalling it.
    if (juce::ModifierKeys::getCurrentModifiers().isAnyModifierKeyDown())
    {
        processorRef.captureScene (scene);
        return;
    }

    if (auto* morph = processorRef.parameters().getParameter (IDs::morph))
        setAsOneGesture (*morph, morph->convertTo0to1 ((float) scene));
    processorRef.forceNextMorph(); // the next morph tick applies the scene in full
}

void MolvaneTindrelAudioProcessorEditor::presetChosen()
{
    const int id = presetBox.getSelectedId();
    if (id < 1 || id == processorRef.getCurrentProgram() + 1)
        return;
    processorRef.setCurrentProgram (id - 1);
}
