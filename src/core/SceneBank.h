#pragma once

#include "RouteSequencer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// Four scenes, each a snapshot of the 39 scene parameters and a route, and the morph that
// glides between them: the morph writes parameters as a user would and asks the route
// sequencer for the scene's route. Message thread.
class SceneBank
{
public:
    static constexpr int numScenes = 4;
    static constexpr int slots = 40; // room for the scene parameters
    using Values = std::array<float, slots>;

    struct Scene
    {
        Values values {};
        int route = 0x543210;
        bool stored = false;

        bool operator== (const Scene& other) const { return values == other.values && route == other.route && stored == other.stored; }
        bool operator!= (const Scene& other) const { return ! (*this == other); }
    };
    using Contents = std::array<Scene, numScenes>;

    // The parameters a scene holds, in the order of a scene's values.
    static const std::vector<const char*>& parameterIds();

    // Stores the current settings and the given route into scene 0..3; other indices are ignored.
    void capture (int index, juce::AudioProcessorValueTreeState& parameters, int packedRoute);
    // Moves the parameters and the route to the morph position, if it moved since the last call.
    void applyMorph (float morph, juce::AudioProcessorValueTreeState& parameters, RouteSequencer& routing);
    // The next applyMorph applies the position even if it has not moved.
    void forceNextMorph() { lastMorph = forceReapply; }
    // The next morph asks for its scene's route even if it asked for the same one before.
    void forgetRequestedRoute() { lastSceneRoute = -1; }
    // Takes the morph position as applied (after a state restore).
    void settleAt (float morph) { lastMorph = morph; }
    // Marks every scene as not stored, each holding the given values and route.
    void fillAll (const Values& values, int packedRoute);
    // Puts scene 0..3 back as it was (an undo); the morph's bookkeeping stays as it is.
    void restore (int index, const Scene& scene)
    {
        if (index >= 0 && index < numScenes)
            scenes[(size_t) index] = scene;
    }

    const Values& values (int index) const { return scenes[(size_t) index].values; }
    int route (int index) const { return scenes[(size_t) index].route; }
    bool isStored (int index) const { return scenes[(size_t) index].stored; }
    float morphApplied() const { return lastMorph; }
    const Contents& contents() const { return scenes; }

    // Same scenes: values, routes and stored flags.
    bool operator== (const SceneBank& other) const { return scenes == other.scenes; }

    // The saved state's part: one "SCENE" element per stored scene.
    void writeTo (juce::XmlElement& xml) const;
    // Reads one "SCENE" element; one that does not qualify is ignored, a damaged value taken
    // piece by piece.
    void readScene (const juce::XmlElement& scene);

private:
    static constexpr float forceReapply = -999.0f;

    Contents scenes {};
    float lastMorph = 0.0f;
    int lastSceneRoute = -1;
};
