// A stereo effect that does nothing at all: hosted beside Molvane Tindrel, whatever it
// allocates per block is the cost of the hosting code and JUCE's plug-in wrapper alone.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Audio passes through by being left alone: JUCE hands input and output in one shared buffer, and
// the empty processBlock never writes to it. The other overrides keep no state and return fixed
// answers, apart from the layout check.
class NullProcessor final : public juce::AudioProcessor
{
public:
    NullProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Null Plugin"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    // Keep this body free of work and allocation, or the baseline measured with it shifts.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // Equal sets keep the in-place pass-through valid: mono to mono is accepted, mono to
        // stereo is refused. Two disabled buses are also equal, hence the second test.
        return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet()
            && ! layouts.getMainOutputChannelSet().isDisabled();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    // JUCE asks for at least one program, even from a plug-in without presets.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership and deletes the processor.
    return new NullProcessor();
}
