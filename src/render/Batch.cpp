/*
 * Turns one command line into a list of outputs and renders them one after another. planRenders
 * pairs the inputs with the seeds and throws BadInput for a bad plan while nothing has been
 * written yet; renderBatch then makes the folder, opens each input and passes its reader to
 * renderJob for the jobs that use it. From there on a BadInput or RenderFailure costs only the
 * outputs concerned: it becomes a result line and a count in the Tally, which decides the exit
 * status.
 */
#include "Batch.h"

#include "AudioFiles.h"
#include "Errors.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "Renderer.h"
#include "StandardStreams.h"

#include <cstdio>
#include <map>

namespace molvane::render
{
namespace
{
juce::File outDirFile (const Options& options) { return fileFromArgument (*options.outDir); }

// Refuses an --out-dir that is a file, or whose parent is missing too.
void checkOutDir (const Options& options)
{
    const auto dir = outDirFile (options);
    if (dir.existsAsFile())
        throw BadInput ("cannot write into --out-dir '" + *options.outDir + "': it is a file");
    // One missing level is accepted: if only /a exists, /a/b can be made but /a/b/c is refused.
    if (! dir.isDirectory() && ! dir.getParentDirectory().isDirectory())
        throw BadInput ("cannot make --out-dir '" + *options.outDir + "': no such folder "
                        + dir.getParentDirectory().getFullPathName().quoted ('\'').toStdString());
}

// Made only once everything else was checked, so a refused command leaves no folder behind.
void makeOutDir (const Options& options)
{
    const auto dir = outDirFile (options);
    if (! dir.isDirectory() && ! dir.createDirectory().wasOk())
        throw BadInput ("cannot make --out-dir '" + *options.outDir + "'");
}

std::string outputInDir (const Options& options, const std::string& input)
{
    // Trailing slashes are dropped so that "out//" gives "out/take.wav"; the size test keeps the
    // root's single slash, and "/" gives "/take.wav".
    auto dir = *options.outDir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // The input's folder and extension are lost here, so a/take.wav and b/take.flac get the same
    // output name; planRenders refuses such a pair.
    const auto name = fileFromArgument (input).getFileNameWithoutExtension().toStdString() + "." + options.format;
    return dir + (dir.back() == '/' ? "" : "/") + name;
}

std::string secondsText (double seconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f s", seconds);
    return text;
}

// Counted apart because a single failed output outweighs any number of refused ones in the exit
// status.
struct Tally
{
    int refused = 0; // BadInput: a broken input, an output that cannot be made
    int failed = 0;  // RenderFailure: the render or the write went wrong
};

// Renders one job; a failure is reported on its line and counted, never thrown.
void renderJob (const Options& options, const RenderJob& job, juce::AudioFormatReader& input, ResultLines& lines,
                std::ostream& err, bool reportReplaced, Tally& tally)
{
    const auto& inputName = options.inputs[job.input];
    try
    {
        // A fresh processor for every file, so each render is the one a single run would give.
        MolvaneTindrelAudioProcessor processor;
        // A copy, so that a job's seed does not carry over to the next job; without one, the seed
        // of the command line stands.
        auto jobOptions = options;
        if (job.seed)
            jobOptions.seed = job.seed;
        configureProcessor (processor, jobOptions);

        const auto settings = renderSettings (processor, options);
        const int channels = renderedChannels (input, settings);

        // If anything throws between here and commit(), the target path keeps what it had.
        OutputFile output (job.output, input.sampleRate, channels, options.sampleFormat);
        const auto rendered = renderFile (processor, input, output, settings);
        output.commit();

        // reportReplaced is set for the first job of an input only, so several seeds do not repeat
        // the same notice.
        if (reportReplaced && rendered.replacedInputSamples > 0)
            err << "molvane-render: " << inputName << ": " << replacedSamplesLine (rendered.replacedInputSamples) << std::endl;
        lines.print (inputName + " -> " + job.output + ": " + secondsText ((double) rendered.samples / input.sampleRate)
                     + ", " + formatText (input.sampleRate, channels, options.sampleFormat));
    }
    catch (const BadInput& e)
    {
        lines.print (inputName + " -> " + job.output + ": failed: " + e.what());
        ++tally.refused;
    }
    catch (const RenderFailure& e)
    {
        lines.print (inputName + " -> " + job.output + ": failed: " + e.what());
        ++tally.failed;
    }
}
} // namespace

std::string seededPath (const std::string& path, int seed)
{
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    // The dot must belong to the file name and not start it: "a.b/take" becomes "a.b/take-seed7"
    // and "out/.wav" becomes "out/.wav-seed7".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const auto tag = "-seed" + std::to_string (seed);
    return hasExtension ? path.substr (0, dot) + tag + path.substr (dot) : path + tag;
}

std::vector<RenderJob> planRenders (const Options& options)
{
    // One check of options.output serves all seeds, since seededPath changes neither folder nor
    // extension.
    if (options.outDir)
        checkOutDir (options);
    else
        checkOutputPath (options.output);

    std::vector<RenderJob> jobs;
    for (size_t i = 0; i < options.inputs.size(); ++i)
    {
        const auto output = options.outDir ? outputInDir (options, options.inputs[i]) : options.output;
        if (options.seeds.empty())
            jobs.push_back ({ i, output, std::nullopt });
        for (const int seed : options.seeds)
            jobs.push_back ({ i, seededPath (output, seed), seed });
    }

    // Holds pointers into jobs, so jobs must not grow from here on. The key is the full path,
    // which lets two spellings of one relative path clash.
    std::map<juce::String, const RenderJob*> byPath;
    for (const auto& job : jobs)
    {
        const auto file = fileFromArgument (job.output);
        checkReplaceable (job.output, {});
        for (const auto& input : options.inputs)
            checkNotTheInput (input, job.output, "output");
        const auto [existing, added] = byPath.emplace (file.getFullPathName(), &job);
        if (! added)
            throw BadInput ("'" + options.inputs[existing->second->input] + "' and '" + options.inputs[job.input]
                            + "' would both be written to '" + job.output + "'");
    }
    return jobs;
}

int renderBatch (const Options& options, std::ostream& out, std::ostream& err)
{
    const auto jobs = planRenders (options);
    if (options.outDir)
        makeOutDir (options);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ResultLines lines (out, err);
    Tally tally;
    // Each pass takes the run of neighbouring jobs with the same input, relying on the order
    // planRenders gives them. Two inputs with three seeds make the runs 0 to 2 and 3 to 5, so each
    // file is opened and checked once, not three times.
    for (size_t first = 0; first < jobs.size();)
    {
        const auto& inputName = options.inputs[jobs[first].input];
        size_t end = first;
        while (end < jobs.size() && jobs[end].input == jobs[first].input)
            ++end;

        // Stays null when opening fails, which skips the render loop below.
        std::unique_ptr<juce::AudioFormatReader> input;
        try
        {
            input = openInput (formats, inputName);
        }
        catch (const BadInput& e)
        {
            // None of its outputs can be made: one line says so.
            lines.print (inputName + ": failed: " + e.what());
            // Counts every output of the run: an unreadable input with three seeds adds 3.
            tally.refused += (int) (end - first);
        }

        for (size_t j = first; input != nullptr && j < end; ++j)
            renderJob (options, jobs[j], *input, lines, err, j == first, tally);
        first = end;
    }

    const int notWritten = tally.refused + tally.failed;
    if (notWritten == 0)
        return 0;
    err << "molvane-render: " << notWritten << " of " << jobs.size() << " outputs not written" << std::endl;
    return tally.failed > 0 ? exitFailure : exitBadInput;
}
} // namespace molvane::render
