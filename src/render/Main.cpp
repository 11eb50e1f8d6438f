// molvane-render: runs audio files through the Molvane Tindrel processor from the command line.

#include "AudioFiles.h"
#include "Batch.h"
#include "Errors.h"
#include "Options.h"
#include "ParameterValues.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "Renderer.h"
#include "StandardStreams.h"

#include <iostream>
#include <optional>

namespace
{
using namespace molvane::render;

int renderCommand (MolvaneTindrelAudioProcessor& processor, const Options& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto& inputPath = options.inputs.front();
    const auto input = openInput (formats, inputPath);
    checkOutputPath (options.output);
    checkNotTheInput (inputPath, options.output, "output");
    if (options.saveStatePath)
    {
        checkStatePath (*options.saveStatePath);
        checkNotTheInput (inputPath, *options.saveStatePath, "state file");
    }

    const auto settings = renderSettings (processor, options);

    const double started = juce::Time::getMillisecondCounterHiRes();
    // Both files are made before the render, so a folder that refuses either costs no render time.
    OutputFile output (options.output, input->sampleRate, renderedChannels (*input, settings), options.sampleFormat);
    std::optional<ReplacingFile> state;
    if (options.saveStatePath)
        state.emplace (*options.saveStatePath, "state file");
    const auto rendered = renderFile (processor, *input, output, settings);

    // Both are complete before either replaces a file, so a failure replaces neither.
    output.finish();
    if (state)
        writeState (processor, *state);
    output.commit();
    if (state)
        state->commit();

    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    if (rendered.replacedInputSamples > 0)
        std::cerr << "molvane-render: " << replacedSamplesLine (rendered.replacedInputSamples) << std::endl;
    ResultLines (std::cout, std::cerr).print (closingLine ((double) rendered.samples / input->sampleRate, elapsed));
    return 0;
}

int run (const std::vector<std::string>& args)
{
    const auto options = parseCommandLine (args);
    if (options.version)
    {
        std::cout << versionText();
        return 0;
    }

    // The processor's morph timer and parameters need the message manager, though no
    // message loop runs here.
    juce::ScopedJuceInitialiser_GUI juceSystem;
    MolvaneTindrelAudioProcessor processor;

    // Lists and help go to standard output as they are: one cut short by its reader (| head)
    // is what the reader asked for, so it is not reported.
    if (options.help)
    {
        std::cout << helpText (defaultSeed (processor), processor.getTailLengthSeconds());
        return 0;
    }

    // Every setting is checked here, once, before any file is opened or written.
    if (const auto note = presetClashNote (processor, options); ! note.empty())
        std::cerr << "molvane-render: note: " << note << std::endl;
    checkPresetName (options);
    configureProcessor (processor, options);
    if (options.listPresets)
        std::cout << presetList (processor);
    if (options.listParams)
        std::cout << parameterTable (processor);

    // The sound is kept as the other options set it up, before any render moves the processor on.
    if (options.savePreset)
    {
        const auto saved = saveUserPreset (processor, options);
        std::cerr << "molvane-render: preset saved: " << saved << std::endl;
    }
    if (! options.rendering())
        return 0;
    return options.batch() ? renderBatch (options, std::cout, std::cerr) : renderCommand (processor, options);
}
} // namespace

int main (int argc, char** argv)
{
    guardStandardStreams();
    try
    {
        return run ({ argv + 1, argv + argc });
    }
    catch (const BadInput& e)
    {
        std::cerr << "molvane-render: " << e.what() << std::endl;
        return exitBadInput;
    }
    catch (const RenderFailure& e)
    {
        std::cerr << "molvane-render: " << e.what() << std::endl;
        return exitFailure;
    }
}
