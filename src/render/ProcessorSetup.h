#pragma once

#include "Options.h"
#include "Renderer.h"
#include "ReplacingFile.h"

#include "core/PluginProcessor.h"

#include <string>

// Brings a fresh processor to the settings the command line asks for: state, preset, the
// Squirrel's taming, sets, then the seed, in that order.
namespace molvane::render
{
// Throws BadInput for an unreadable or foreign state, an unknown or bad preset, an unknown
// parameter, or a bad value.
void configureProcessor (MolvaneTindrelAudioProcessor& processor, const Options& options);

// The Squirrel seed a render gets when nothing sets it: the parameter's default.
int defaultSeed (MolvaneTindrelAudioProcessor& processor);

// Factory presets, then the user presets with their files.
std::string presetList (MolvaneTindrelAudioProcessor& processor);

// A note for a --preset name that is both a factory preset's and a user preset's; empty when none.
std::string presetClashNote (MolvaneTindrelAudioProcessor& processor, const Options& options);

// Refuses a --save-preset name already taken (without --force), before anything is rendered.
void checkPresetName (const Options& options);

// Keeps the processor's sound as the --save-preset user preset; returns the file written.
// Throws BadInput for a refused name, RenderFailure when the file cannot be written.
std::string saveUserPreset (MolvaneTindrelAudioProcessor& processor, const Options& options);

// How the processor is run over a file: block size, tail (by default the effect's own), tempo
// and channels, as the command line gives them.
RenderSettings renderSettings (const MolvaneTindrelAudioProcessor& processor, const Options& options);

// Refuses a --save-state path that could not be written, before the render starts.
void checkStatePath (const std::string& path);

// Writes the state block the plug-in would save now into the file and finishes it; the caller
// renames it into place. Throws RenderFailure.
void writeState (MolvaneTindrelAudioProcessor& processor, ReplacingFile& file);
} // namespace molvane::render
