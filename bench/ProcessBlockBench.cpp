// Whole-processor cost at 48 kHz stereo in 512-sample blocks.
// "x_realtime" is seconds of audio processed per second of CPU; "per_sample" the time per stereo sample.

#include "BenchSupport.h"
#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
using namespace molvane::bench;

// -1: every stage off; 0..5: that stage alone; 6: all six on.
void processBlock (benchmark::State& state)
{
    const int which = (int) state.range (0);
    MolvaneTindrelAudioProcessor processor;
    for (int s = 0; s < IDs::numStages; ++s)
    {
        auto* on = processor.apvts.getParameter (IDs::stageOn[(size_t) s]);
        on->setValueNotifyingHost (which == s || which == IDs::numStages ? 1.0f : 0.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    for (int j = 0; j < blockSize; ++j)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, j, 0.5f * (float) std::sin (0.05 * j + ch));
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state);
    state.SetLabel (which < 0 ? "all stages off"
                    : which == IDs::numStages ? "all stages on"
                    : std::string (processor.stages[(size_t) which]->name()) + " alone");
}
} // namespace

BENCHMARK (processBlock)->DenseRange (-1, IDs::numStages)->Unit (benchmark::kMicrosecond);
