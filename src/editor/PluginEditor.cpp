#include "PluginEditor.h"

#include "core/PluginProcessor.h"

MolvaneTindrelAudioProcessorEditor::MolvaneTindrelAudioProcessorEditor (MolvaneTindrelAudioProcessor& p)
    : juce::GenericAudioProcessorEditor (p)
{
    setSize (640, 720);
}
