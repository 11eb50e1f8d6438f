#pragma once

#include "parameters/ParameterTable.h"

#include <array>
#include <vector>

// Parameter identifiers, taken from the parameter table: an id that is not in the table does
// not compile. Stage tables are indexed by stage index:
// 0 Granule, 1 Whirl, 2 Crush, 3 Fuzz, 4 Stutter, 5 Frost.
namespace IDs
{
constexpr int numStages = molvane::params::numStages;
using StageTable = std::array<const char*, numStages>;

namespace detail
{
using molvane::params::Role;

constexpr StageTable stageIds (Role role)
{
    StageTable ids {};
    for (int s = 0; s < numStages; ++s)
        ids[(size_t) s] = molvane::params::rowOf (molvane::params::stageOwner (s), role).id;
    return ids;
}

constexpr StageTable stageNames (Role role)
{
    StageTable names {};
    for (int s = 0; s < numStages; ++s)
        names[(size_t) s] = molvane::params::rowOf (molvane::params::stageOwner (s), role).name;
    return names;
}
} // namespace detail

inline constexpr StageTable stageOn      = detail::stageIds (detail::Role::on);
inline constexpr StageTable stageOnName  = detail::stageNames (detail::Role::on);
inline constexpr StageTable stageM0      = detail::stageIds (detail::Role::main0);
inline constexpr StageTable stageM0Name  = detail::stageNames (detail::Role::main0);
inline constexpr StageTable stageM1      = detail::stageIds (detail::Role::main1);
inline constexpr StageTable stageM1Name  = detail::stageNames (detail::Role::main1);
inline constexpr StageTable stageM2      = detail::stageIds (detail::Role::main2);
inline constexpr StageTable stageM2Name  = detail::stageNames (detail::Role::main2);
inline constexpr StageTable stageMix     = detail::stageIds (detail::Role::mix);
inline constexpr StageTable stageMixName = detail::stageNames (detail::Role::mix);

// The three main controls of stage s, addressed by k = 0, 1, 2.
inline constexpr const char* stageMain (int s, int k)
{
    return k == 0 ? stageM0[(size_t) s] : k == 1 ? stageM1[(size_t) s] : stageM2[(size_t) s];
}

inline constexpr const char* in      = molvane::params::idOf ("in");
inline constexpr const char* out     = molvane::params::idOf ("out");
inline constexpr const char* mix     = molvane::params::idOf ("mix");
inline constexpr const char* sqon    = molvane::params::idOf ("sqon");
inline constexpr const char* sqpace  = molvane::params::idOf ("sqpace");
inline constexpr const char* sqrabid = molvane::params::idOf ("sqrabid");
inline constexpr const char* sqseed  = molvane::params::idOf ("sqseed");
inline constexpr const char* gsync   = molvane::params::idOf ("gsync");
inline constexpr const char* gdiv    = molvane::params::idOf ("gdiv");
inline constexpr const char* wsync   = molvane::params::idOf ("wsync");
inline constexpr const char* wdiv    = molvane::params::idOf ("wdiv");
inline constexpr const char* sqsync  = molvane::params::idOf ("sqsync");
inline constexpr const char* sqdiv   = molvane::params::idOf ("sqdiv");
inline constexpr const char* limit   = molvane::params::idOf ("limit");
inline constexpr const char* morph   = molvane::params::idOf ("morph");

constexpr int numParameters = molvane::params::numParameters;

// Parameters a factory preset leaves as they are: the plug-in's own, outside every stage and
// the Squirrel.
const std::vector<const char*>& presetKeepList();
} // namespace IDs
