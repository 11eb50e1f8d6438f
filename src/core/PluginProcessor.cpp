#include "PluginProcessor.h"

#include "InputGuard.h"

#include "editor/PluginEditor.h"
#include "stages/CrushStage.h"
#include "stages/FrostStage.h"
#include "stages/FuzzStage.h"
#include "stages/GranuleStage.h"
#include "stages/StutterStage.h"
#include "stages/WhirlStage.h"

#include <cmath>

namespace
{
constexpr int morphTimerMs = 33;
constexpr float silenceDb = -100.0f;
constexpr float limiterCeiling = 0.9661f;       // -0.3 dBFS
constexpr float limiterReleaseSeconds = 0.12f;
constexpr float clipperDrive = 0.7f;            // tanh(0.7 x) / 0.7: unity gain for small signals
constexpr float clipperMakeUp = 1.42857f;
constexpr double defaultBpm = 120.0;

float decibelsToGain (float db) { return db > silenceDb ? std::pow (10.0f, db / 20.0f) : 0.0f; }
} // namespace

MolvaneTindrelAudioProcessor::MolvaneTindrelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createLayout())
{
    random.setSeedRandomly();

    auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id); };
    inParam = raw (IDs::in);
    outParam = raw (IDs::out);
    mixParam = raw (IDs::mix);
    for (size_t s = 0; s < stageOnParams.size(); ++s)
        stageOnParams[s] = raw (IDs::stageOn[s]);
    sqOnParam = raw (IDs::sqon);
    sqPaceParam = raw (IDs::sqpace);
    sqRabidParam = raw (IDs::sqrabid);
    sqSeedParam = raw (IDs::sqseed);
    sqSyncParam = raw (IDs::sqsync);
    sqDivParam = raw (IDs::sqdiv);
    limitParam = raw (IDs::limit);
    morphParam = raw (IDs::morph);

    auto controlsOf = [&] (int s)
    {
        StageControls c;
        for (int k = 0; k < 3; ++k)
            c.main[(size_t) k] = raw (IDs::stageMain (s, k));
        c.mix = raw (IDs::stageMix[(size_t) s]);
        return c;
    };
    auto granule = controlsOf (0);
    granule.sync = raw (IDs::gsync);
    granule.beat = raw (IDs::gdiv);
    auto whirl = controlsOf (1);
    whirl.sync = raw (IDs::wsync);
    whirl.beat = raw (IDs::wdiv);
    stages[0] = std::make_unique<GranuleStage> (granule);
    stages[1] = std::make_unique<WhirlStage> (whirl);
    stages[2] = std::make_unique<CrushStage> (controlsOf (2));
    stages[3] = std::make_unique<FuzzStage> (controlsOf (3));
    stages[4] = std::make_unique<StutterStage> (controlsOf (4));
    stages[5] = std::make_unique<FrostStage> (controlsOf (5));

    for (int i = 0; i < numScenes; ++i)
    {
        captureScene (i);
        sceneStored[(size_t) i] = false;
    }

    lastMorph = morphParam->load();
    startTimer (morphTimerMs);
}

MolvaneTindrelAudioProcessor::~MolvaneTindrelAudioProcessor()
{
    stopTimer();
    for (auto it = stages.rbegin(); it != stages.rend(); ++it)
        it->reset();
}

bool MolvaneTindrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void MolvaneTindrelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    for (auto& stage : stages)
    {
        stage->prepare (sampleRate, preparedBlockSize);
    }
    dryBuffer.setSize (2, preparedBlockSize);

    routeFade = 0.0f;
    transitionPending = false;
    hopCountdown = 0.0;
    applySeedIfChanged();
}

MolvaneTindrelAudioProcessor::HostPosition MolvaneTindrelAudioProcessor::readHostPosition() const
{
    HostPosition host;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto tempo = position->getBpm(); tempo.hasValue() && *tempo > 0.0)
                host.bpm = *tempo;
            host.playing = position->getIsPlaying();
            if (const auto beats = position->getPpqPosition())
                host.ppq = *beats;
        }
    }
    return host;
}

void MolvaneTindrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0 || numChannels == 0)
        return;

    const HostPosition host = readHostPosition();
    if (numSamples <= preparedBlockSize || preparedBlockSize == 0)
    {
        processPiece (buffer, host);
        return;
    }

    // A host may hand over a longer block than it announced. Running it in pieces of the
    // announced size keeps every buffer at the size prepareToPlay gave it.
    const bool cleared = buffer.hasBeenCleared();
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, length);
        if (cleared)
            piece.clear();

        HostPosition pieceHost = host;
        if (pieceHost.ppq >= 0.0)
            pieceHost.ppq += start * pieceHost.bpm / (60.0 * currentSampleRate);
        processPiece (piece, pieceHost);
    }
}

void MolvaneTindrelAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, const HostPosition& host)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    const float inGain = decibelsToGain (inParam->load());
    const float outGain = decibelsToGain (outParam->load());
    const float mix = mixParam->load();
    const bool squirrelOn = sqOnParam->load() > 0.5f;

    if (! buffer.hasBeenCleared())
        buffer.applyGain (inGain);
    molvane::InputGuard::repair (buffer);

    const int dryChannels = juce::jmin (numChannels, 2);
    dryBuffer.setSize (dryChannels, numSamples, false, false, true);
    for (int ch = 0; ch < dryChannels; ++ch)
    {
        if (buffer.hasBeenCleared())
            dryBuffer.clear (ch, 0, numSamples);
        else
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }

    applyOnSwitchEdges();
    applySeedIfChanged();
    takeRouteRequest();
    runSquirrelClock (numSamples, host, squirrelOn);
    smoothModulation (numSamples);
    advanceRouteTransition (numSamples);

    for (const int s : route)
    {
        const bool on = stageOnParams[(size_t) s]->load() > 0.5f;
        const bool muted = squirrelOn && (muteMask & (1 << s)) != 0;
        if (on && ! muted)
        {
            StageContext context;
            context.bpm = host.bpm;
            for (size_t k = 0; k < 3; ++k)
                context.offsets[k] = squirrelOffsets[(size_t) s][k].load();
            stages[(size_t) s]->processMatched (buffer, context);
        }
    }

    renderOutput (buffer, (1.0f - routeFade) * mix, outGain);
}

void MolvaneTindrelAudioProcessor::renderOutput (juce::AudioBuffer<float>& buffer, float wet, float outGain)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const bool limiterOn = limitParam->load() > 0.5f;
    const float release = 1.0f - std::exp (-1.0f / ((float) currentSampleRate * limiterReleaseSeconds));

    std::array<float*, 2> y { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr };
    std::array<const float*, 2> dry { dryBuffer.getReadPointer (0), numChannels > 1 ? dryBuffer.getReadPointer (1) : nullptr };

    for (int j = 0; j < numSamples; ++j)
    {
        std::array<float, 2> v {};
        for (int ch = 0; ch < numChannels; ++ch)
            v[(size_t) ch] = (dry[(size_t) ch][j] + (y[(size_t) ch][j] - dry[(size_t) ch][j]) * wet) * outGain;

        if (limiterOn)
        {
            float peak = std::abs (v[0]);
            if (numChannels > 1)
                peak = juce::jmax (peak, std::abs (v[1]));

            // Instant attack, 120 ms recovery, and never above this sample's target: while the
            // input stays over the ceiling the recovery must not lift the output past it.
            const float target = peak > limiterCeiling ? limiterCeiling / peak : 1.0f;
            limiterGain = juce::jmin (target, limiterGain + (1.0f - limiterGain) * release);

            for (int ch = 0; ch < numChannels; ++ch)
                v[(size_t) ch] *= limiterGain;
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                v[(size_t) ch] = std::tanh (clipperDrive * v[(size_t) ch]) * clipperMakeUp;
        }

        for (int ch = 0; ch < numChannels; ++ch)
            y[(size_t) ch][j] = v[(size_t) ch];
    }
}

juce::AudioProcessorEditor* MolvaneTindrelAudioProcessor::createEditor()
{
    return new MolvaneTindrelAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MolvaneTindrelAudioProcessor();
}
