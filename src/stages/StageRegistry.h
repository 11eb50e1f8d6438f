#pragma once

#include "Stage.h"

#include "parameters/ParameterTable.h"

#include <array>
#include <memory>

// The six stages in their fixed order, the stage index: what each is called, which owner of the
// parameter table holds its controls, and how it is made. The processor builds its chain from
// here, the route display names the stages from here.
namespace molvane::stages
{
struct Entry
{
    params::Owner owner;
    const char* name; // as the route display writes it
    std::unique_ptr<Stage> (*make) (const StageControls&);
};

const std::array<Entry, params::numStages>& registry();

inline const char* nameOf (int stage) { return registry()[(size_t) stage].name; }
} // namespace molvane::stages
