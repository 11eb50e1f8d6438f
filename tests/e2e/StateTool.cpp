// Writes and reads the standalone application's settings file for the end-to-end tests:
//   statetool write SETTINGS   a JACK audio set-up and a saved state with changed parameters,
//                              two stored scenes and a non-default route; prints its summary
//   statetool read SETTINGS    prints the summary of the state the application saved there
//   statetool size SETTINGS    prints the editor's size that state holds, WIDTHxHEIGHT (0x0: none)
//   statetool export SETTINGS FILE   writes that state as a state file (molvane-render --state)

#include "core/PluginProcessor.h"

#include <iostream>

namespace
{
void setPlain (MolvaneTindrelAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The route a seed shuffles to.
int seedRoute (int seed)
{
    MolvaneTindrelAudioProcessor p;
    setPlain (p, IDs::sqseed, (float) seed);
    p.prepareToPlay (48000.0, 512);
    return molvane::route::pack (p.routing().pendingRoute());
}

// Every parameter as text, the route and the stored scenes: what must survive a restart.
juce::String summary (MolvaneTindrelAudioProcessor& p)
{
    juce::String text;
    for (auto* parameter : p.getParameters())
        text << parameter->getName (100) << "=" << parameter->getCurrentValueAsText() << "\n";
    text << "route=" << juce::String::toHexString (p.routing().publishedRoute()) << "\n";
    text << "seedRoute=" << juce::String::toHexString (seedRoute ((int) p.parameters().getRawParameterValue (IDs::sqseed)->load())) << "\n";
    for (int s = 0; s < MolvaneTindrelAudioProcessor::numScenes; ++s)
    {
        text << "scene" << s << "=" << (p.scenes().isStored (s) ? "stored" : "default");
        if (p.scenes().isStored (s))
        {
            text << " route " << juce::String::toHexString (p.scenes().route (s));
            for (float v : p.scenes().values (s))
                text << " " << v;
        }
        text << "\n";
    }

    // How the Squirrel is tamed and whether the sound was edited since its preset.
    const auto taming = p.sessionModel().taming();
    juce::StringArray locks, pins;
    for (int s = 0; s < IDs::numStages; ++s)
    {
        for (int k = 0; k < 3; ++k)
            if (taming.isLocked (s, k))
                locks.add (IDs::stageMain (s, k));
        if (taming.isPinned (s))
            pins.add (juce::String (s));
    }
    text << "squirrelLocks=" << locks.joinIntoString (",") << "\n";
    text << "squirrelPins=" << pins.joinIntoString (",") << "\n";
    text << "squirrelFocus=" << (taming.focus ? "on" : "off") << "\n";
    text << "modified=" << (p.sessionModel().isModified() ? "yes" : "no") << "\n";
    return text;
}

void runBlocks (MolvaneTindrelAudioProcessor& p, int count)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Molvane Tindrel";
    options.filenameSuffix = ".settings";
    return options;
}

int write (const juce::File& file)
{
    MolvaneTindrelAudioProcessor p;
    setPlain (p, IDs::sqon, 0.0f); // nothing may move while the application runs
    setPlain (p, "gsize", 0.8f);
    setPlain (p, "won", 1.0f);
    setPlain (p, "wdiv", 6.0f);
    setPlain (p, IDs::sqseed, 4242.0f);
    setPlain (p, IDs::out, -3.5f);
    p.prepareToPlay (48000.0, 512);
    p.requestRoute (0x250134);
    runBlocks (p, 8);
    p.captureScene (1);
    setPlain (p, "frsmr", 0.05f);
    p.captureScene (3);

    juce::MemoryBlock state;
    p.getStateInformation (state);

    file.deleteFile();
    juce::PropertiesFile settings (file, settingsOptions());
    juce::XmlElement audio ("DEVICESETUP");
    audio.setAttribute ("deviceType", "JACK");
    audio.setAttribute ("audioOutputDeviceName", "system");
    audio.setAttribute ("audioInputDeviceName", "system");
    audio.setAttribute ("audioDeviceRate", 48000.0);
    audio.setAttribute ("audioDeviceBufferSize", 512);
    settings.setValue ("audioSetup", &audio);
    settings.setValue ("shouldMuteInput", false); // no notice above the editor: it sits at the window's origin
    settings.setValue ("filterState", state.toBase64Encoding());
    if (! settings.save())
        return 1;

    std::cout << summary (p);
    return 0;
}

int read (const juce::File& file, bool sizeOnly)
{
    juce::PropertiesFile settings (file, settingsOptions());
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.getSize() == 0)
    {
        std::cerr << "no filterState in " << file.getFullPathName() << "\n";
        return 1;
    }

    // Restored as a host would, then run until the saved route is in force.
    MolvaneTindrelAudioProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    if (sizeOnly)
    {
        const auto size = p.sessionModel().editorSize();
        std::cout << size.getWidth() << "x" << size.getHeight() << "\n";
        return 0;
    }
    p.prepareToPlay (48000.0, 512);
    runBlocks (p, 8);
    std::cout << summary (p);
    return 0;
}
} // namespace

int exportState (const juce::File& file, const juce::File& destination)
{
    juce::PropertiesFile settings (file, settingsOptions());
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.getSize() == 0)
    {
        std::cerr << "no filterState in " << file.getFullPathName() << "\n";
        return 1;
    }
    return destination.replaceWithData (state.getData(), state.getSize()) ? 0 : 1;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 4 && juce::String (argv[1]) == "export")
        return exportState (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                            juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    if (argc != 3)
    {
        std::cerr << "usage: statetool write|read|size SETTINGS_FILE, or statetool export SETTINGS_FILE STATE_FILE\n";
        return 2;
    }
    const juce::String command (argv[1]);
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (command == "write")
        return write (file);
    if (command == "read" || command == "size")
        return read (file, command == "size");
    return 2;
}
