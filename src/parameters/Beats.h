#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace molvane::params
{
// The tempo the synced stages follow: the host's, limited to 30..300 BPM so that no note value
// becomes too long for a stage's buffers or too short to hear. Not a number gives the slowest.
inline constexpr double minTempoBpm = 30.0;
inline constexpr double maxTempoBpm = 300.0;
inline double stageTempo (double hostBpm)
{
    return hostBpm > minTempoBpm ? (hostBpm < maxTempoBpm ? hostBpm : maxTempoBpm) : minTempoBpm;
}

// Note values the tempo-synced controls choose from, in beats (one beat is a quarter note).
// Every beat choice of the plug-in is a selection from this one table.
struct NoteValue
{
    const char* label;
    double beats;
};

inline constexpr std::array<NoteValue, 12> noteValues { {
    { "1/64", 0.0625 },
    { "1/32", 0.125 },
    { "1/16T", 1.0 / 6.0 },
    { "1/16", 0.25 },
    { "1/8T", 1.0 / 3.0 },
    { "1/8", 0.5 },
    { "1/4", 1.0 },
    { "1/2", 2.0 },
    { "1 BAR", 4.0 },
    { "2 BARS", 8.0 },
    { "4 BARS", 16.0 },
    { "8 BARS", 32.0 },
} };

// A selection lists positions in noteValues, shortest first.
template <std::size_t N>
using BeatSelection = std::array<int, N>;

// Whirl's sweep and the Squirrel's hops: "1/16" .. "8 BARS", straight notes only.
inline constexpr BeatSelection<8> syncSelection { 3, 5, 6, 7, 8, 9, 10, 11 };
// Granule's synced grain length: "1/64" .. "1/2", triplets included.
inline constexpr BeatSelection<8> granuleSelection { 0, 1, 2, 3, 4, 5, 6, 7 };
// Stutter's repeat period, one per Length step: "1/32" .. "1/4".
inline constexpr BeatSelection<5> stutterSelection { 1, 2, 3, 5, 6 };

template <std::size_t N>
constexpr std::array<double, N> beatsOf (const BeatSelection<N>& selection)
{
    std::array<double, N> beats {};
    for (std::size_t i = 0; i < N; ++i)
        beats[i] = noteValues[(std::size_t) selection[i]].beats;
    return beats;
}

template <std::size_t N>
constexpr std::array<const char*, N> labelsOf (const BeatSelection<N>& selection)
{
    std::array<const char*, N> labels {};
    for (std::size_t i = 0; i < N; ++i)
        labels[i] = noteValues[(std::size_t) selection[i]].label;
    return labels;
}

inline constexpr auto syncBeatTable = beatsOf (syncSelection);
inline constexpr auto granuleBeatTable = beatsOf (granuleSelection);
inline constexpr auto stutterBeatTable = beatsOf (stutterSelection);

inline constexpr auto syncBeatLabels = labelsOf (syncSelection);
inline constexpr auto granuleBeatLabels = labelsOf (granuleSelection);
inline constexpr auto stutterBeatLabels = labelsOf (stutterSelection);

// Beats of entry index of a selection; an index outside it gives the nearest end.
template <std::size_t N>
constexpr double beatsAt (const std::array<double, N>& table, int index)
{
    return table[(std::size_t) std::clamp (index, 0, (int) N - 1)];
}

constexpr double syncBeats (int index)    { return beatsAt (syncBeatTable, index); }
constexpr double granuleBeats (int index) { return beatsAt (granuleBeatTable, index); }
constexpr double stutterBeats (int index) { return beatsAt (stutterBeatTable, index); }

constexpr bool noteValuesAscend()
{
    for (std::size_t i = 0; i + 1 < noteValues.size(); ++i)
        if (! (noteValues[i].beats < noteValues[i + 1].beats))
            return false;
    return true;
}

static_assert (noteValuesAscend(), "note values run from shortest to longest");

template <std::size_t N>
constexpr bool ascending (const BeatSelection<N>& selection)
{
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (! (selection[i] >= 0 && selection[i] < selection[i + 1] && selection[i + 1] < (int) noteValues.size()))
            return false;
    return true;
}

static_assert (ascending (syncSelection) && ascending (granuleSelection) && ascending (stutterSelection),
               "a selection runs through the note values from shortest to longest");
} // namespace molvane::params
