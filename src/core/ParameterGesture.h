#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Sets a parameter to a normalised value as one complete change gesture, as a host expects of
// the plug-in's own writes (a preset, a switch that sets three others, a new seed): a host
// recording automation records it, and the value never arrives outside a begin/end pair.
inline void setAsOneGesture (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
