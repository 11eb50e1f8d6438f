#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MolvaneTindrelAudioProcessor;

// The plug-in window. For now a generic view of every parameter.
class MolvaneTindrelAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit MolvaneTindrelAudioProcessorEditor (MolvaneTindrelAudioProcessor&);
};
