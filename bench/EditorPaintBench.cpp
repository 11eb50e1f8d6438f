// The editor's painting while the Squirrel runs, without a window. Each iteration is one tick of
// the editor's timer after 60 ms of audio (untimed), followed by the repaint a window would make:
// the pieces the route display asked for and the knobs whose Squirrel marker moved, cleared and
// painted under one clip, as the window's own repaint does. The processor runs in its default
// state, so the Squirrel hops at its default pace. Reported as the share of one core this costs
// at the timer's rate; bench/editor-cpu.sh measures the whole application under an X server.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr int blocksPerTick = 6; // 60 ms
constexpr double tickSeconds = 0.06;

// The knobs' Squirrel markers as the look and feel reads them.
std::vector<juce::var> markers (MolvaneTindrelAudioProcessorEditor& editor)
{
    std::vector<juce::var> shown;
    for (auto& knob : editor.stageKnobs)
        shown.push_back (knob.slider.getProperties()["sqPos"]);
    return shown;
}

// One tick of the editor's timer and the repaint it causes; the pixels repainted. Kept out of
// line so that an instruction counter can measure exactly this:
//   MOLVANE_EDITOR_TICKS=210 valgrind --tool=callgrind --collect-atstart=no
//       --toggle-collect='*tickAndRepaint*' build/bench/MolvaneBench --benchmark_filter=editorTicks/1536
[[gnu::noinline]] double tickAndRepaint (MolvaneTindrelAudioProcessorEditor& editor, const std::vector<juce::var>& before,
                                         juce::Image& window)
{
    editor.timerCallback();

    auto areas = editor.routeDisplay.lastRepaint();
    const auto after = markers (editor);
    for (size_t k = 0; k < after.size(); ++k)
        if (after[k] != before[k])
            areas.add (editor.stageKnobs[k].slider.getBoundsInParent());
    if (areas.isEmpty())
        return 0.0;

    double pixels = 0.0;
    for (const auto& area : areas)
    {
        window.clear (area);
        pixels += (double) area.getWidth() * area.getHeight();
    }
    juce::Graphics g (window);
    g.reduceClipRegion (areas);
    editor.paintEntireComponent (g, false);
    return pixels;
}

void editorTicks (benchmark::State& state)
{
    MolvaneTindrelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;

    MolvaneTindrelAudioProcessorEditor editor (processor);
    editor.setSize ((int) state.range (0), (int) state.range (0) * 680 / 1024);
    juce::Image window (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (window);
        editor.paintEntireComponent (g, false);
    }

    double pixels = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int b = 0; b < blocksPerTick; ++b)
        {
            audio.clear();
            processor.processBlock (audio, midi);
        }
        const auto before = markers (editor);
        state.ResumeTiming();

        pixels += tickAndRepaint (editor, before, window);
    }

    using C = benchmark::Counter;
    state.counters["core_pct"] = C (tickSeconds / 100.0, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["pixels_per_tick"] = C (pixels / (double) state.iterations());
}
} // namespace

// MOLVANE_EDITOR_TICKS=N fixes the number of ticks, so that two builds under an instruction
// counter see the same ticks.
const auto* const registered = []
{
    auto* b = benchmark::RegisterBenchmark ("editorTicks", editorTicks)->Arg (1024)->Arg (1536)->Unit (benchmark::kMicrosecond);
    if (const char* ticks = std::getenv ("MOLVANE_EDITOR_TICKS"))
        b->Iterations (std::atoll (ticks));
    return b;
}();
