// Route changes and the Squirrel, all on the audio thread.
// Until the route and the Squirrel are built, the route stays 0..5 and nothing hops.

#include "PluginProcessor.h"

void MolvaneTindrelAudioProcessor::applyOnSwitchEdges() {}
void MolvaneTindrelAudioProcessor::applySeedIfChanged() {}
void MolvaneTindrelAudioProcessor::takeRouteRequest() {}
void MolvaneTindrelAudioProcessor::runSquirrelClock (int, const HostPosition&, bool) {}
void MolvaneTindrelAudioProcessor::smoothModulation (int) {}
void MolvaneTindrelAudioProcessor::advanceRouteTransition (int) {}
void MolvaneTindrelAudioProcessor::squirrelHop() {}
