#pragma once

// A small offline LV2 host on lilv for the benchmarks, after tests/e2e/lv2host.c: it serves
// the atom ports, urid:map and the options with the block lengths that a JUCE plug-in needs,
// sets control ports by symbol and sends patch:Set messages for parameters published as
// properties. Stereo in, stereo out, one fixed block size.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// URIs to numbers, shared by every plug-in of a world. Plug-ins may map from their own threads.
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    std::string unmap (LV2_URID urid);

    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;

private:
    std::mutex lock;
    std::deque<std::string> uris;  // a deque keeps the strings in place for unmap
};

// The installed plug-ins plus one bundle given by path, loaded first so that it is the copy used.
class Lv2World
{
public:
    explicit Lv2World (const std::string& bundlePath);
    ~Lv2World();
    Lv2World (const Lv2World&) = delete;
    Lv2World& operator= (const Lv2World&) = delete;

    // Null when no plug-in has that URI.
    const LilvPlugin* find (const char* uri) const;
    // The folder the plug-in was loaded from, as a file: URI.
    std::string bundleUri (const LilvPlugin* plugin) const;

    LilvWorld* const world;
    const std::string givenBundleUri;  // the bundle given by path, as a file: URI
    UridMap urids;
};

class Lv2Plugin
{
public:
    // Instantiates and activates; throws std::runtime_error when that fails.
    Lv2Plugin (Lv2World& world, const LilvPlugin* plugin, double sampleRate, int blockSize);
    ~Lv2Plugin();
    Lv2Plugin (const Lv2Plugin&) = delete;
    Lv2Plugin& operator= (const Lv2Plugin&) = delete;

    // Throws std::runtime_error if the plug-in has no control input of that symbol.
    void setControl (const char* symbol, float value);

    // Queues a patch:Set of a float property; the plug-in gets it with the next block.
    void queuePatchSet (const std::string& propertyUri, float value);

    // Processes one block of blockSize frames from two channels.
    void run (const float* left, const float* right);
    const float* output (int channel) const { return audioOut[(size_t) channel].data(); }

    // What the state interface saves, key URI to value bytes; empty without that interface.
    std::map<std::string, std::string> saveState();

private:
    void resetAtomPorts();

    Lv2World& world;
    const LilvPlugin* const plugin;
    const int32_t blockSize;
    const float sampleRate;
    LilvInstance* instance = nullptr;

    LV2_Options_Option options[5];
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;

    std::vector<float> controls;
    std::vector<std::vector<float>> audioIn, audioOut;
    // 8-byte aligned, as atoms must be.
    std::vector<uint64_t> atomIn, atomOut;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame;
    LV2_URID patchSet, patchProperty, patchValue, atomChunk;
};
