// Whole-processor cost at 48 kHz stereo, in 512-sample blocks unless a benchmark says otherwise.
// "x_realtime" is seconds of audio processed per second of CPU; "per_sample" the time per stereo sample.

#include "BenchSupport.h"
#include "core/InputGuard.h"
#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
using namespace molvane::bench;

void setPlain (MolvaneTindrelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every block size plays the same audio: a 65,536-sample stretch of a stereo tone (a whole
// number of blocks at every size benchmarked), taken block by block and started again at its end.
void runBlocks (benchmark::State& state, MolvaneTindrelAudioProcessor& processor, int block = blockSize)
{
    processor.prepareToPlay (sampleRate, block);

    constexpr int inputLength = 1 << 16;
    juce::AudioBuffer<float> input (2, inputLength), buffer (2, block);
    for (int j = 0; j < inputLength; ++j)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, j, 0.5f * (float) std::sin (0.05 * j + ch));
    juce::MidiBuffer midi;

    int start = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, start, block);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        start = (start + block) % inputLength;
    }

    reportRealTime (state, block);
}

// -1: every stage off; 0..5: that stage alone; 6: all six on. The Squirrel at its defaults.
void processBlock (benchmark::State& state)
{
    const int which = (int) state.range (0);
    MolvaneTindrelAudioProcessor processor;
    for (int s = 0; s < IDs::numStages; ++s)
        setPlain (processor, IDs::stageOn[(size_t) s], which == s || which == IDs::numStages ? 1.0f : 0.0f);

    runBlocks (state, processor);
    state.SetLabel (which < 0 ? "all stages off"
                    : which == IDs::numStages ? "all stages on"
                    : std::string (processor.stage (which).name()) + " alone");
}

// The hop machinery alone: every stage off, the Squirrel off (0) or at Rabid 1 and 8 hops per second (1).
// Its cost is the difference of the two, set against the whole chain with all stages on.
void squirrelMachinery (benchmark::State& state)
{
    const bool squirrel = state.range (0) != 0;
    MolvaneTindrelAudioProcessor processor;
    for (auto* id : IDs::stageOn)
        setPlain (processor, id, 0.0f);
    setPlain (processor, IDs::sqon, squirrel ? 1.0f : 0.0f);
    setPlain (processor, IDs::sqrabid, 1.0f);
    setPlain (processor, IDs::sqpace, 8.0f);

    runBlocks (state, processor);
    state.SetLabel (squirrel ? "stages off, Squirrel Rabid 1 at 8 Hz" : "stages off, Squirrel off");
}
} // namespace

// The heaviest case: every stage on and the Squirrel at Rabid 1, hopping 8 times a second.
void wholeChainRabid (benchmark::State& state)
{
    MolvaneTindrelAudioProcessor processor;
    for (auto* id : IDs::stageOn)
        setPlain (processor, id, 1.0f);
    setPlain (processor, IDs::sqrabid, 1.0f);
    setPlain (processor, IDs::sqpace, 8.0f);

    runBlocks (state, processor);
    state.SetLabel ("all stages on, Squirrel Rabid 1 at 8 Hz");
}

// The target case: every stage on, the Squirrel off, so nothing is muted or moved.
void wholeChain (benchmark::State& state)
{
    MolvaneTindrelAudioProcessor processor;
    for (auto* id : IDs::stageOn)
        setPlain (processor, id, 1.0f);
    setPlain (processor, IDs::sqon, 0.0f);

    runBlocks (state, processor);
    state.SetLabel ("all stages on, Squirrel off");
}

// The target case at the host's block size (the argument): performers play at 32 to 128.
void wholeChainAtBlockSize (benchmark::State& state)
{
    MolvaneTindrelAudioProcessor processor;
    for (auto* id : IDs::stageOn)
        setPlain (processor, id, 1.0f);
    setPlain (processor, IDs::sqon, 0.0f);

    runBlocks (state, processor, (int) state.range (0));
    state.SetLabel ("all stages on, Squirrel off, blocks of " + std::to_string (state.range (0)));
}

// Each stage alone through the whole processor at its heaviest settings, the Squirrel off.
void stageAloneHeaviest (benchmark::State& state)
{
    const int which = (int) state.range (0);
    const float heaviest[IDs::numStages][3] {
        { 0.0f, 1.0f, 1.0f }, // Granule: the shortest grains an octave up, the read head at +2
        { 1.0f, 1.0f, 1.0f }, // Whirl: the fastest, deepest sweep at full feedback
        { 0.5f, 0.3f, 1.0f }, // Crush: full drift, the drift clock and glide run every block
        { 0.5f, 1.0f, 0.6f }, // Fuzz: octave fully up
        { 0.5f, 1.0f, 0.5f }, // Stutter: a stutter every period
        { 0.0f, 1.0f, 1.0f }, // Frost: the longest grains, the most octave-up grains
    };
    MolvaneTindrelAudioProcessor processor;
    for (int s = 0; s < IDs::numStages; ++s)
        setPlain (processor, IDs::stageOn[(size_t) s], s == which ? 1.0f : 0.0f);
    for (int k = 0; k < 3; ++k)
        setPlain (processor, IDs::stageMain (which, k), heaviest[which][k]);
    setPlain (processor, IDs::sqon, 0.0f);

    runBlocks (state, processor);
    const char* names[] { "Granule", "Whirl", "Crush", "Fuzz", "Stutter", "Frost" };
    state.SetLabel (std::string (names[which]) + " alone, heaviest");
}

BENCHMARK (wholeChain)->Unit (benchmark::kMicrosecond);
BENCHMARK (wholeChainAtBlockSize)->Arg (32)->Arg (64)->Arg (128)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);
BENCHMARK (stageAloneHeaviest)->DenseRange (0, IDs::numStages - 1)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlock)->DenseRange (-1, IDs::numStages)->Unit (benchmark::kMicrosecond);
BENCHMARK (wholeChainRabid)->Unit (benchmark::kMicrosecond);
BENCHMARK (squirrelMachinery)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The input guard alone on a clean block: what every block pays for the protection.
void inputGuard (benchmark::State& state)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int j = 0; j < blockSize; ++j)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, j, 0.5f * (float) std::sin (0.05 * j + ch));

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (molvane::InputGuard::repair (buffer));
        benchmark::ClobberMemory();
    }
    reportRealTime (state);
}
BENCHMARK (inputGuard);
