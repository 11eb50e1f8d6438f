// Draws the README's picture of the editor: the real window, rendered offscreen after a few
// seconds of play, so the route has moved, the Squirrel glows and the knobs show its nudges.
// Usage: molvane-screenshot OUTPUT.png
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int presetShown = 11;          // "Rodent Rave": five stages on, the Squirrel hopping on the beat
constexpr float seedShown = 0.3f;        // a fixed seed, so the picture is the same on every run
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double secondsPlayed = 6.0;
constexpr int editorTicks = 40;          // enough 60 ms ticks for the Squirrel's glow to settle

// Plucked-looking noise bursts: enough signal for every stage to work on.
void fillInput (juce::AudioBuffer<float>& buffer, juce::Random& random, int64_t& sample)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++sample)
    {
        const float envelope = std::exp (-(float) (sample % 12000) / 3000.0f);
        const float v = 0.4f * envelope * (random.nextFloat() * 2.0f - 1.0f);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: molvane-screenshot OUTPUT.png\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;

    MolvaneTindrelAudioProcessor processor;
    processor.setCurrentProgram (presetShown);
    if (auto* seed = processor.parameters().getParameter ("sqseed"))
        seed->setValueNotifyingHost (seedShown);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1234);
    int64_t sample = 0;
    auto play = [&] (double seconds)
    {
        for (int b = 0; b < (int) (seconds * sampleRate / blockSize); ++b)
        {
            fillInput (buffer, random, sample);
            processor.processBlock (buffer, midi);
        }
    };

    play (secondsPlayed);
    auto editor = std::make_unique<MolvaneTindrelAudioProcessorEditor> (processor);
    for (int tick = 0; tick < editorTicks; ++tick)
    {
        play (0.06);
        editor->timerCallback();
    }

    juce::Image picture (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (picture);
        editor->paintEntireComponent (g, false);
    }
    editor.reset();
    processor.releaseResources();

    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    output.getParentDirectory().createDirectory();
    output.deleteFile();
    juce::FileOutputStream stream (output);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, stream))
    {
        std::cerr << "molvane-screenshot: cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "wrote " << output.getFullPathName() << " (" << picture.getWidth() << " x " << picture.getHeight() << ")\n";
    return 0;
}
