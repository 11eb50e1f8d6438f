#include "PluginProcessor.h"

#include "InputGuard.h"

#include "editor/PluginEditor.h"
#include "stages/StageRegistry.h"
#include "stages/UsableRates.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int morphTimerMs = 33;
constexpr float silenceDb = -100.0f;

float decibelsToGain (float db) { return db > silenceDb ? std::pow (10.0f, db / 20.0f) : 0.0f; }

// The stages whose input changes at a route change: the stage before them among those sounding
// is another after it, or they start or stop sounding. Their input is ducked with the wet path,
// so what they record and what they feed on never jumps: the switch happens in silence.
int stagesWhoseInputChanges (const molvane::route::Route& from, int soundingBefore,
                                    const molvane::route::Route& to, int soundingAfter)
{
    auto before = [] (const molvane::route::Route& route, int sounding)
    {
        std::array<int, IDs::numStages> previous {};
        int last = -1;
        for (const int s : route)
        {
            previous[(size_t) s] = last;
            if ((sounding & (1 << s)) != 0)
                last = s;
        }
        return previous;
    };
    const auto a = before (from, soundingBefore), b = before (to, soundingAfter);
    int changed = soundingBefore ^ soundingAfter;
    for (int s = 0; s < IDs::numStages; ++s)
        if (a[(size_t) s] != b[(size_t) s])
            changed |= 1 << s;
    return changed & (soundingBefore | soundingAfter);
}
} // namespace

MolvaneTindrelAudioProcessor::MolvaneTindrelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "PARAMS", createLayout())
{
    auto rawValue = [this] (const char* id) { return RawValue { parameterTree.getRawParameterValue (id), molvane::params::find (id) }; };
    raw.in = rawValue (IDs::in);
    raw.out = rawValue (IDs::out);
    raw.mix = rawValue (IDs::mix);
    for (size_t s = 0; s < raw.stageOn.size(); ++s)
        raw.stageOn[s] = rawValue (IDs::stageOn[s]);
    raw.sqOn = rawValue (IDs::sqon);
    raw.sqPace = rawValue (IDs::sqpace);
    raw.sqRabid = rawValue (IDs::sqrabid);
    raw.sqSeed = rawValue (IDs::sqseed);
    raw.sqSync = rawValue (IDs::sqsync);
    raw.sqDiv = rawValue (IDs::sqdiv);
    raw.limit = rawValue (IDs::limit);
    raw.morph = rawValue (IDs::morph);

    for (size_t s = 0; s < stages.size(); ++s)
        stages[s] = molvane::stages::registry()[s].make (stageControls ((int) s));

    // Until a scene is stored, every scene holds the settings the processor starts with.
    auto& scenes = session.scenes;
    scenes.capture (0, parameterTree, routeSequencer.publishedRoute());
    scenes.fillAll (scenes.values (0), scenes.route (0));
    scenes.settleAt (raw.morph.read());
    startTimer (morphTimerMs);
}

MolvaneTindrelAudioProcessor::~MolvaneTindrelAudioProcessor()
{
    stopTimer();
    for (auto it = stages.rbegin(); it != stages.rend(); ++it)
        it->reset();
}

StageControls MolvaneTindrelAudioProcessor::stageControls (int s)
{
    StageControls c;
    for (int k = 0; k < 3; ++k)
        c.main[(size_t) k] = parameterTree.getRawParameterValue (IDs::stageMain (s, k));
    c.mix = parameterTree.getRawParameterValue (IDs::stageMix[(size_t) s]);
    // A stage with a sync switch and a beat choice in the table follows the host tempo when synced.
    namespace params = molvane::params;
    const auto owner = molvane::stages::registry()[(size_t) s].owner;
    const auto* sync = params::findRow (owner, params::Role::sync);
    const auto* beat = params::findRow (owner, params::Role::beat);
    if (sync != nullptr && beat != nullptr)
    {
        c.sync = parameterTree.getRawParameterValue (sync->id);
        c.beat = parameterTree.getRawParameterValue (beat->id);
    }
    return c;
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
    // No host should announce a rate the stages cannot work at, but one may while a device is
    // changing. Until a usable rate is prepared the audio passes through untouched, as if the
    // effect were bypassed: the track keeps its sound, and nothing the stages would make of the
    // rate (an endless loop, not-a-number samples) can reach it. The stages keep what they had.
    passThrough = ! molvane::rates::isUsable (sampleRate);
    if (passThrough)
        return;

    currentSampleRate = sampleRate;
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    layoutChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    for (auto& stage : stages)
        stage->prepare (sampleRate, preparedBlockSize);
    outputSection.prepare (sampleRate, preparedBlockSize, raw.mix.read(), decibelsToGain (raw.out.read()));
    inputGain.reset (sampleRate, gainGlideSeconds);
    inputGain.setCurrentAndTargetValue (decibelsToGain (raw.in.read()));
    duckGains.assign ((size_t) preparedBlockSize, 1.0f);
    inputRamp.assign ((size_t) preparedBlockSize, 1.0f);
    routeSequencer.prepare (sampleRate);
    squirrelUnit.prepare (sampleRate);
    squirrelUnit.applySeedIfChanged ((int) raw.sqSeed.read(), routeSequencer, session.taming().pinMask);

    // Every stage starts as its switch and the mutes have it, with no fade.
    const bool squirrelOn = raw.sqOn.read() > 0.5f;
    for (size_t s = 0; s < stages.size(); ++s)
    {
        stageWasOn[s] = raw.stageOn[s].read() > 0.5f;
        stages[s]->settleActive (stageWasOn[s] && ! (squirrelOn && routeSequencer.isMuted ((int) s)));
    }
    inputsToDuck = 0;
}

HostPosition MolvaneTindrelAudioProcessor::readHostPosition() const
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

    // A host may hand over more channels than the layout has; those belong to the host and are
    // left exactly as it gave them.
    const int numChannels = juce::jmin (buffer.getNumChannels(), layoutChannels);
    const int numSamples = buffer.getNumSamples();
    if (passThrough || numSamples <= 0 || numChannels <= 0)
        return;

    const HostPosition host = readHostPosition();
    if (numChannels == buffer.getNumChannels() && (numSamples <= preparedBlockSize || preparedBlockSize == 0))
    {
        processPiece (buffer, host);
        return;
    }

    // A host may also hand over a longer block than it announced. Running it in pieces of the
    // announced size keeps every buffer at the size prepareToPlay gave it.
    const int pieceSize = preparedBlockSize > 0 ? preparedBlockSize : numSamples;
    const bool cleared = buffer.hasBeenCleared();
    for (int start = 0; start < numSamples; start += pieceSize)
    {
        const int length = juce::jmin (pieceSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, length);
        if (cleared)
            piece.clear();

        HostPosition pieceHost = host;
        if (pieceHost.ppq >= 0.0)
            pieceHost.ppq += start * pieceHost.bpm / (60.0 * currentSampleRate);
        processPiece (piece, pieceHost);
    }
}

Squirrel::Settings MolvaneTindrelAudioProcessor::squirrelSettings() const
{
    Squirrel::Settings settings;
    settings.on = raw.sqOn.read() > 0.5f;
    settings.pace = raw.sqPace.read();
    settings.rabid = raw.sqRabid.read();
    settings.seed = (int) raw.sqSeed.read();
    settings.sync = raw.sqSync.read() > 0.5f;
    settings.division = (int) std::lround (raw.sqDiv.read());
    // The taming is read from the session's atomics; the stages' switches tell focus which
    // stages are heard.
    const auto taming = session.taming();
    settings.lockMask = taming.lockMask;
    settings.pinMask = taming.pinMask;
    settings.focus = taming.focus;
    settings.onMask = 0;
    for (size_t s = 0; s < raw.stageOn.size(); ++s)
        settings.onMask |= raw.stageOn[s].read() > 0.5f ? 1 << s : 0;
    return settings;
}

void MolvaneTindrelAudioProcessor::applyInputGain (juce::AudioBuffer<float>& buffer)
{
    inputGain.setTargetValue (decibelsToGain (raw.in.read()));
    const int n = buffer.getNumSamples();
    if (! inputGain.isSmoothing())
    {
        const float gain = inputGain.getCurrentValue();
        if (! buffer.hasBeenCleared() && gain != 1.0f)
            buffer.applyGain (gain);
        return;
    }

    // A move of the Input control glides over 20 ms, sample by sample.
    for (int j = 0; j < n; ++j)
        inputRamp[(size_t) j] = inputGain.getNextValue();
    if (buffer.hasBeenCleared())
        return;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), inputRamp.data(), n);
}

void MolvaneTindrelAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, const HostPosition& host)
{
    const int numSamples = buffer.getNumSamples();
    // Taken before the settings are read, so the values written before the request are the
    // ones the restarted take starts from.
    const bool restartTake = takeRestartRequested.exchange (false);
    const auto squirrel = squirrelSettings();

    applyInputGain (buffer);
    molvane::InputGuard::repair (buffer);
    outputSection.keepDry (buffer);

    std::array<bool, IDs::numStages> stageOn {};
    int onMask = 0;
    for (size_t s = 0; s < stageOn.size(); ++s)
    {
        stageOn[s] = raw.stageOn[s].read() > 0.5f;
        onMask |= stageOn[s] ? 1 << s : 0;
        // A stage switched on after it fell silent starts clean, as at the start of playback.
        if (stageOn[s] && ! stageWasOn[s] && stages[s]->isSilent())
            stages[s]->restart();
        stageWasOn[s] = stageOn[s];
    }

    routeSequencer.applyOnSwitchEdges (stageOn);
    if (restartTake)
        squirrelUnit.restartTake();
    squirrelUnit.applySeedIfChanged (squirrel.seed, routeSequencer, squirrel.pinMask);
    routeSequencer.takeRequest();
    squirrelUnit.runClock (numSamples, host, squirrel, routeSequencer);
    squirrelUnit.glide (numSamples);

    auto sounding = [&] (int muteMask) { return onMask & ~(squirrel.on ? muteMask : 0); };

    // The block runs on the route in force up to the bottom of a duck, where the route switches,
    // and on the new one after it.
    StageContext context;
    context.bpm = host.bpm;
    bool ducked = false;
    int steadyBeforeDuck = 0; // samples at the block's start that play before any duck
    for (int done = 0; done < numSamples;)
    {
        const int length = routeSequencer.samplesBeforeSwitch (numSamples - done);
        juce::AudioBuffer<float> part;
        if (length < numSamples)
            part.setDataToReferTo (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), done, length);
        auto& piece = length < numSamples ? part : buffer;

        float* gains = duckGains.data() + done;
        const bool ducking = routeSequencer.fillDuckGains (gains, length);
        // The output section reads the gains only for a block with a duck in it: pieces that
        // do not duck get theirs (all 1) only then.
        if (! ducking && ducked)
            std::fill (gains, gains + length, 1.0f);
        else if (! ducking)
            steadyBeforeDuck = done + length;
        ducked = ducked || ducking;
        if (routeSequencer.isTransitionPending())
            inputsToDuck |= stagesWhoseInputChanges (routeSequencer.current(), sounding (routeSequencer.muteMask()),
                                                     routeSequencer.pendingRoute(), sounding (routeSequencer.pendingMuteMask()));

        // The stages in route order; with the Squirrel off, muted stages play.
        for (const int s : routeSequencer.current())
        {
            auto& stage = *stages[(size_t) s];
            stage.setActive (stageOn[(size_t) s] && ! (squirrel.on && routeSequencer.isMuted (s)));
            if (stage.isSilent())
                continue;
            if (ducking && (inputsToDuck & (1 << s)) != 0)
                for (int ch = 0; ch < piece.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::multiply (piece.getWritePointer (ch), gains, length);
            context.offsets = squirrelUnit.offsetsFor (s);
            stage.processMatched (piece, context);
        }

        // A mute or unmute takes effect at the bottom of the duck, at once: the stage's input
        // and the wet path are silent there.
        const int mutesBefore = routeSequencer.muteMask();
        routeSequencer.advance (length);
        if (const int changed = routeSequencer.muteMask() ^ mutesBefore; changed != 0 && squirrel.on)
            for (int s = 0; s < IDs::numStages; ++s)
                if ((changed & (1 << s)) != 0)
                    stages[(size_t) s]->settleActive (stageOn[(size_t) s] && ! routeSequencer.isMuted (s));
        done += length;
    }
    if (! routeSequencer.isTransitionPending() && routeSequencer.duck() <= 0.0f)
        inputsToDuck = 0;
    if (ducked)
        std::fill (duckGains.data(), duckGains.data() + steadyBeforeDuck, 1.0f);

    outputSection.render (buffer, raw.mix.read(), decibelsToGain (raw.out.read()), raw.limit.read() > 0.5f,
                          ducked ? duckGains.data() : nullptr);
}

void MolvaneTindrelAudioProcessor::captureScene (int index)
{
    const Session::ScopedLock locked (session.lock());
    session.scenes.capture (index, parameterTree, routeSequencer.publishedRoute());
}

void MolvaneTindrelAudioProcessor::applyMorph()
{
    const Session::ScopedLock locked (session.lock());
    session.scenes.applyMorph (raw.morph.read(), parameterTree, routeSequencer);
}

void MolvaneTindrelAudioProcessor::forceNextMorph()
{
    const Session::ScopedLock locked (session.lock());
    session.scenes.forceNextMorph();
}

void MolvaneTindrelAudioProcessor::timerCallback()
{
    applyMorph();
}

juce::AudioProcessorEditor* MolvaneTindrelAudioProcessor::createEditor()
{
    return new MolvaneTindrelAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MolvaneTindrelAudioProcessor();
}
