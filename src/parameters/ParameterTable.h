#pragma once

#include "Beats.h"
#include "Mappings.h"
#include "ValueFormats.h"

#include <array>
#include <cstddef>
#include <string_view>

// Every parameter of the plug-in, described once: one row each, in the host's fixed order.
// The host's layout, the identifiers the code uses, the editor's captions and the value texts
// all come from here.
namespace molvane::params
{
enum class Kind { number, toggle, choice, whole };

// Who a parameter belongs to: a stage (by its index in the route's stage list), the Squirrel,
// or the whole plug-in.
enum class Owner { granule, whirl, crush, fuzz, stutter, frost, squirrel, global };
inline constexpr int numStages = 6;

// The owner as hosts group its parameters: "Granule" .. "Frost", "Squirrel", "Output".
constexpr const char* ownerName (Owner o)
{
    constexpr const char* names[] { "Granule", "Whirl", "Crush", "Fuzz", "Stutter", "Frost", "Squirrel", "Output" };
    return names[static_cast<int> (o)];
}

// What a parameter is to its owner.
enum class Role { on, main0, main1, main2, mix, sync, beat, other };

using ToText = juce::String (*) (float);

// From the 0..1 control to physical units; toUnits is null where the control is the value itself.
struct Mapping
{
    double (*toUnits) (float) = nullptr;
    const char* unit = "";
};

struct ChoiceList
{
    const char* const* labels = nullptr;
    int count = 0;
};

struct Parameter
{
    const char* id = "";
    const char* name = "";
    Kind kind = Kind::number;
    float min = 0.0f, max = 1.0f, step = 0.0f, skew = 1.0f;
    float defaultValue = 0.0f;   // plain value; a choice's entry; 0 or 1 for a switch
    Mapping mapping;
    ToText toText = nullptr;     // null: the host wrapper's own text (switches, choices, whole numbers)
    const char* caption = "";    // what the editor writes by the control; empty where it shows none
    ChoiceList choices;
    Owner owner = Owner::global;
    Role role = Role::other;
    bool inScenes = true;        // stored in the scenes A..D (and so set by every preset)

    constexpr Parameter of (Owner o, Role r) const { auto p = *this; p.owner = o; p.role = r; return p; }
    constexpr Parameter maps (double (*f) (float), const char* unit) const { auto p = *this; p.mapping = { f, unit }; return p; }
    constexpr Parameter outsideScenes() const { auto p = *this; p.inScenes = false; return p; }
};

inline constexpr int versionHint = 1;
inline constexpr float fineStep = 0.001f;
inline constexpr float crushBitsStep = 1.0f / 14.0f; // fifteen positions, 16 bit down to 2 bit
inline constexpr float stutterLengthStep = 1.0f / (float) (stutterLengths - 1);

// A mapping's value in double for the table; the stages call the typed functions themselves.
template <auto f>
double inUnits (float v) { return (double) f (v); }
inline double stutterLengthBeats (float v) { return stutterBeats (stutterLengthIndex (v)); }

namespace row
{
constexpr Parameter number (const char* id, const char* name, float min, float max, float step, float skew,
                            float def, ToText toText, const char* caption)
{
    Parameter p;
    p.id = id; p.name = name; p.kind = Kind::number;
    p.min = min; p.max = max; p.step = step; p.skew = skew; p.defaultValue = def;
    p.toText = toText; p.caption = caption;
    return p;
}

// A 0..1 control on the fine grid.
constexpr Parameter control (const char* id, const char* name, float def, ToText toText, const char* caption,
                             float step = fineStep)
{
    return number (id, name, 0.0f, 1.0f, step, 1.0f, def, toText, caption);
}

constexpr Parameter toggle (const char* id, const char* name, bool def, const char* caption)
{
    Parameter p;
    p.id = id; p.name = name; p.kind = Kind::toggle;
    p.step = 1.0f; p.defaultValue = def ? 1.0f : 0.0f; p.caption = caption;
    return p;
}

template <std::size_t N>
constexpr Parameter choice (const char* id, const char* name, const std::array<const char*, N>& labels, int def,
                            const char* caption)
{
    Parameter p;
    p.id = id; p.name = name; p.kind = Kind::choice;
    p.max = (float) (N - 1); p.step = 1.0f; p.defaultValue = (float) def; p.caption = caption;
    p.choices = { labels.data(), (int) N };
    return p;
}

constexpr Parameter whole (const char* id, const char* name, int min, int max, int def, const char* caption)
{
    Parameter p;
    p.id = id; p.name = name; p.kind = Kind::whole;
    p.min = (float) min; p.max = (float) max; p.step = 1.0f; p.defaultValue = (float) def; p.caption = caption;
    return p;
}
} // namespace row

// clang-format off
inline constexpr std::array<Parameter, 45> table { {
    row::number ("in", "Input", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, text::decibels, "IN").outsideScenes(),
    row::number ("out", "Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, text::decibels, "OUT").outsideScenes(),
    row::control ("mix", "Mix", 1.0f, text::percent, "MIX").outsideScenes(),

    row::toggle ("sqon", "Squirrel On", true, "").of (Owner::squirrel, Role::on),
    row::number ("sqpace", "Pace", 0.05f, 8.0f, 0.01f, 0.4f, 0.8f, text::paceHz, "PACE").of (Owner::squirrel, Role::other),
    row::control ("sqrabid", "Rabid", 0.25f, text::percent, "RABID").of (Owner::squirrel, Role::other),
    row::whole ("sqseed", "Seed", 0, 65535, 21676, "").of (Owner::squirrel, Role::other).outsideScenes(),

    row::toggle ("gon", "Granule On", true, "GRANULE").of (Owner::granule, Role::on),
    row::control ("gsize", "Granule Size", 0.25f, text::grainSize, "SIZE").of (Owner::granule, Role::main0)
        .maps (inUnits<grainSeconds>, "s"),
    row::control ("gscan", "Granule Scan", 0.55f, text::scanSpeed, "SCAN").of (Owner::granule, Role::main1)
        .maps (inUnits<grainScanSpeed>, "x"),
    row::control ("gpitch", "Granule Pitch", 0.5f, text::pitchSemitones, "PITCH").of (Owner::granule, Role::main2)
        .maps (inUnits<grainSemitones>, "st"),
    row::control ("gmix", "Granule Mix", 1.0f, text::percent, "MIX").of (Owner::granule, Role::mix),

    row::toggle ("won", "Whirl On", false, "WHIRL").of (Owner::whirl, Role::on),
    row::control ("wrate", "Whirl Rate", 0.45f, text::whirlRate, "RATE").of (Owner::whirl, Role::main0)
        .maps (inUnits<whirlRateHz>, "Hz"),
    row::control ("wdepth", "Whirl Depth", 0.5f, text::percent, "DEPTH").of (Owner::whirl, Role::main1),
    row::control ("wfb", "Whirl Feedback", 0.3f, text::percent, "FEED").of (Owner::whirl, Role::main2),
    row::control ("wmix", "Whirl Mix", 1.0f, text::percent, "MIX").of (Owner::whirl, Role::mix),

    row::toggle ("con", "Crush On", false, "CRUSH").of (Owner::crush, Role::on),
    // Starts between two steps: the host reports the nearest, 14 bit.
    row::control ("cbits", "Crush Bits", 0.15f, text::crushBits, "BITS", crushBitsStep).of (Owner::crush, Role::main0)
        .maps (inUnits<crushBits>, "bit"),
    row::control ("crate", "Crush Rate", 0.85f, text::crushRate, "RATE").of (Owner::crush, Role::main1)
        .maps (inUnits<crushRateHz>, "Hz"),
    row::control ("cdrift", "Crush Drift", 0.3f, text::percent, "DRIFT").of (Owner::crush, Role::main2),
    row::control ("cmix", "Crush Mix", 1.0f, text::percent, "MIX").of (Owner::crush, Role::mix),

    row::toggle ("fon", "Fuzz On", false, "FUZZ").of (Owner::fuzz, Role::on),
    row::control ("fdrive", "Fuzz Drive", 0.35f, text::percent, "DRIVE").of (Owner::fuzz, Role::main0)
        .maps (inUnits<fuzzDrive>, "x"),
    row::control ("foct", "Fuzz Octave", 0.2f, text::percent, "OCT").of (Owner::fuzz, Role::main1),
    row::control ("ftone", "Fuzz Tone", 0.6f, text::fuzzTone, "TONE").of (Owner::fuzz, Role::main2)
        .maps (inUnits<fuzzToneHz>, "Hz"),
    row::control ("fmix", "Fuzz Mix", 1.0f, text::percent, "MIX").of (Owner::fuzz, Role::mix),

    row::toggle ("ston", "Stutter On", false, "STUTTER").of (Owner::stutter, Role::on),
    row::control ("stlen", "Stutter Length", 0.5f, text::sliceLength, "LEN", stutterLengthStep).of (Owner::stutter, Role::main0)
        .maps (stutterLengthBeats, "beats"),
    row::control ("stchance", "Stutter Chance", 0.5f, text::percent, "CHANCE").of (Owner::stutter, Role::main1),
    row::control ("stdecay", "Stutter Decay", 0.5f, text::percent, "DECAY").of (Owner::stutter, Role::main2),
    row::control ("stmix", "Stutter Mix", 1.0f, text::percent, "MIX").of (Owner::stutter, Role::mix),

    row::toggle ("fron", "Frost On", false, "FROST").of (Owner::frost, Role::on),
    row::control ("frfrz", "Frost Freeze", 0.0f, text::percent, "FREEZE").of (Owner::frost, Role::main0),
    row::control ("frsmr", "Frost Smear", 0.4f, text::percent, "SMEAR").of (Owner::frost, Role::main1),
    row::control ("frshn", "Frost Shimmer", 0.25f, text::percent, "SHIMMER").of (Owner::frost, Role::main2),
    row::control ("frmix", "Frost Mix", 1.0f, text::percent, "MIX").of (Owner::frost, Role::mix),

    // A synced knob shows BEAT in place of its free caption.
    row::toggle ("gsync", "Granule Sync", false, "SYNC").of (Owner::granule, Role::sync),
    row::choice ("gdiv", "Granule Beat", granuleBeatLabels, 3, "BEAT").of (Owner::granule, Role::beat),
    row::toggle ("wsync", "Whirl Sync", false, "SYNC").of (Owner::whirl, Role::sync),
    row::choice ("wdiv", "Whirl Beat", syncBeatLabels, 4, "BEAT").of (Owner::whirl, Role::beat),
    row::toggle ("sqsync", "Pace Sync", false, "SYNC").of (Owner::squirrel, Role::sync),
    row::choice ("sqdiv", "Pace Beat", syncBeatLabels, 3, "BEAT").of (Owner::squirrel, Role::beat),
    row::toggle ("limit", "Limiter", true, "LIMIT").outsideScenes(),
    row::number ("morph", "Morph", 0.0f, 3.0f, fineStep, 1.0f, 0.0f, text::morphPosition, "MORPH").outsideScenes(),
} };
// clang-format on

inline constexpr int numParameters = (int) table.size();

// Position of the row with this id; no such row is an error at compile time where it is
// asked at compile time.
constexpr int indexOf (std::string_view id)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id)
            return (int) i;
    throw "no parameter has this id";
}

// The table's own id string, checked to exist.
constexpr const char* idOf (std::string_view id) { return table[(std::size_t) indexOf (id)].id; }

// Position of the one row with this owner and role.
constexpr int indexOf (Owner owner, Role role)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].owner == owner && table[i].role == role)
            return (int) i;
    throw "no parameter has this owner and role";
}

constexpr const Parameter& rowOf (Owner owner, Role role) { return table[(std::size_t) indexOf (owner, role)]; }

// The row with this owner and role, or null where the owner has none (a stage without sync).
constexpr const Parameter* findRow (Owner owner, Role role)
{
    for (const auto& p : table)
        if (p.owner == owner && p.role == role)
            return &p;
    return nullptr;
}
constexpr Owner stageOwner (int stage) { return static_cast<Owner> (stage); }

// Which rows carry a text function is checked by the tests: a sanitizer build cannot compare
// function addresses while compiling.
constexpr bool rowIsWellFormed (const Parameter& p)
{
    const bool inRange = p.min < p.max && p.step > 0.0f && p.defaultValue >= p.min && p.defaultValue <= p.max;
    switch (p.kind)
    {
        case Kind::number: return inRange && p.choices.count == 0;
        case Kind::toggle: return inRange && p.min == 0.0f && p.max == 1.0f;
        case Kind::choice: return inRange && p.min == 0.0f && p.max == (float) (p.choices.count - 1);
        case Kind::whole:  return inRange && p.step == 1.0f;
    }
    return false;
}

constexpr bool rowsAreWellFormed()
{
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        if (! rowIsWellFormed (table[i]))
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (std::string_view (table[i].id) == table[j].id)
                return false;
    }
    return true;
}
static_assert (rowsAreWellFormed(), "every row's range holds its default, and every id is used once");

constexpr bool globalRowsStayOutOfScenes()
{
    for (const auto& p : table)
        if (p.owner == Owner::global && p.inScenes)
            return false;
    return true;
}
static_assert (globalRowsStayOutOfScenes(), "scenes hold stage and Squirrel settings only");

// A plain value as the processor may use it: inside the row's range, and the row's default for
// anything that is not a number.
constexpr float limitToRange (const Parameter& p, float v)
{
    return v >= p.min ? (v <= p.max ? v : p.max) : (v < p.min ? p.min : p.defaultValue);
}

// The row with this id at run time, or null.
const Parameter* find (juce::StringRef id);
// A choice's strings as the host sees them.
juce::StringArray choiceStrings (const Parameter& p);
} // namespace molvane::params
