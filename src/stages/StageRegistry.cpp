/*
 * Builds one constant table, on the first call, that pairs each stage's owner and display name
 * with a function constructing it. Callers index it by stage number, so moving a row renumbers the
 * stages.
 */
#include "StageRegistry.h"

#include "CrushStage.h"
#include "FrostStage.h"
#include "FuzzStage.h"
#include "GranuleStage.h"
#include "StutterStage.h"
#include "WhirlStage.h"

namespace molvane::stages
{
namespace
{
// Gives every stage type the same signature, so Entry can hold a plain function pointer.
template <typename StageType>
std::unique_ptr<Stage> make (const StageControls& controls)
{
    return std::make_unique<StageType> (controls);
}
} // namespace

const std::array<Entry, params::numStages>& registry()
{
    using params::Owner;
    static const std::array<Entry, params::numStages> entries { {
        { Owner::granule, "GRANULE", make<GranuleStage> },
        { Owner::whirl, "WHIRL", make<WhirlStage> },
        { Owner::crush, "CRUSH", make<CrushStage> },
        { Owner::fuzz, "FUZZ", make<FuzzStage> },
        { Owner::stutter, "STUTTER", make<StutterStage> },
        { Owner::frost, "FROST", make<FrostStage> },
    } };
    return entries;
}
} // namespace molvane::stages
