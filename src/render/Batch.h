#pragma once

#include "Options.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Several outputs from one command line: every input into --out-dir, every seed of --seeds.
namespace molvane::render
{
struct RenderJob
{
    size_t input = 0;        // index into Options::inputs
    std::string output;      // path as shown to the user
    std::optional<int> seed; // from --seeds
};

// "dir/take.wav" with seed 7 -> "dir/take-seed7.wav".
std::string seededPath (const std::string& path, int seed);

// The outputs, input by input and seed by seed. Throws BadInput, before anything is written,
// for an --out-dir that cannot be, two outputs with the same name, an output that is a folder
// or would replace one of the inputs.
std::vector<RenderJob> planRenders (const Options& options);

// Renders every job, one line per output on out; an input that fails leaves no file behind
// and the others are still written. A closed out is reported once on err and changes nothing
// else. Returns the exit status.
int renderBatch (const Options& options, std::ostream& out, std::ostream& err);
} // namespace molvane::render
