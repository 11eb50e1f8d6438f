/*
 * Hosts one stereo LV2 plug-in offline: it loads bundles, instantiates the plug-in and passes it
 * audio, control values and atom messages. The plug-in is connected once to buffers owned by its
 * Lv2Plugin, so later calls just write into that memory and run it. A block goes through as
 * setControl or queuePatchSet, then run, then output, with run reopening the message buffer for
 * the next block. The world holds the lilv data and the URI numbers that plug-ins point to, so it
 * must outlive them.
 */
#include "Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
// Bytes per atom port; JUCE asks for about 72 bytes per parameter.
constexpr size_t atomCapacity = 65536;
} // namespace

// Both features carry this as their handle, because the C callbacks cannot capture anything. The
// map must therefore stay at one address while a plug-in holds the features.
UridMap::UridMap()
{
    mapFeature = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    unmapFeature = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid)
    {
        auto& self = *static_cast<UridMap*> (h);
        const std::lock_guard<std::mutex> guard (self.lock);
        // Numbers are positions plus one: with two URIs stored, 1 and 2 are found, while 0 and 3
        // give null. The pointer stays usable after the lock is released because entries are never
        // removed.
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    } };
}

LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Compares text, not pointers, so a repeated URI gets its first number back. The search and
    // the append share one lock, otherwise two threads could add the same URI twice.
    const auto found = std::find (uris.begin(), uris.end(), uri);
    if (found != uris.end())
        return (LV2_URID) (found - uris.begin() + 1);
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

std::string UridMap::unmap (LV2_URID urid)
{
    // The callback takes the lock itself. Holding it here as well would deadlock, as std::mutex is
    // not recursive.
    const char* uri = unmapFeature.unmap (this, urid);
    return uri != nullptr ? uri : "";
}

namespace
{
std::string fileUri (LilvWorld* world, std::string path)
{
    // Bundle URIs end in a slash, so "/tmp/a.lv2" becomes "/tmp/a.lv2/". The empty test comes
    // first because back() needs at least one character.
    if (path.empty() || path.back() != '/')
        path += '/';
    LilvNode* node = lilv_new_file_uri (world, nullptr, path.c_str());
    std::string uri = lilv_node_as_uri (node);
    lilv_node_free (node);
    return uri;
}
} // namespace

// The world member is declared before givenBundleUri and so is created first, which fileUri relies
// on.
Lv2World::Lv2World (const std::string& bundlePath)
    : world (lilv_world_new()), givenBundleUri (fileUri (world, bundlePath))
{
    LilvNode* bundle = lilv_new_uri (world, givenBundleUri.c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
    lilv_world_load_all (world);
}

Lv2World::~Lv2World()
{
    lilv_world_free (world);
}

const LilvPlugin* Lv2World::find (const char* uri) const
{
    LilvNode* node = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    // Frees just the lookup key; the plug-in found belongs to the world and must not be freed by
    // the caller.
    lilv_node_free (node);
    return plugin;
}

std::string Lv2World::bundleUri (const LilvPlugin* plugin) const
{
    return lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin));
}

Lv2Plugin::Lv2Plugin (Lv2World& w, const LilvPlugin* p, double rate, int block)
    : world (w), plugin (p), blockSize (block), sampleRate ((float) rate)
{
    UridMap& urids = world.urids;
    const LV2_URID atomInt = urids.map (LV2_ATOM__Int);
    // Equal minimum, maximum and nominal lengths announce a fixed block size. The options point at
    // members, not at the constructor's arguments, so the values remain readable after
    // construction.
    options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &blockSize };
    options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &blockSize };
    options[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &blockSize };
    options[3] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRate };
    options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    mapFeature = { LV2_URID__map, &urids.mapFeature };
    unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
    optionsFeature = { LV2_OPTIONS__options, options };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (plugin, rate, features);
    if (instance == nullptr)
        throw std::runtime_error ("instantiation failed");

    LilvNode* audioClass = lilv_new_uri (world.world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world.world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world.world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world.world, LV2_CORE__InputPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // One slot per port of any kind, so a port index is also the index here. Ports are connected
    // to these addresses, so the vector must not be resized afterwards.
    controls.assign (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());
    atomIn.assign (atomCapacity / sizeof (uint64_t), 0);
    atomOut.assign (atomCapacity / sizeof (uint64_t), 0);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            // Growing the outer vector moves the inner ones but leaves their samples in place, so
            // the addresses connected earlier stay valid.
            buffers.emplace_back ((size_t) blockSize, 0.0f);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, i, isInput ? atomIn.data() : atomOut.data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // lilv reports a missing default as NaN, the one value that differs from itself.
            if (controls[i] != controls[i])  // no default given
                controls[i] = 0.0f;
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }

    lilv_node_free (audioClass);
    lilv_node_free (controlClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);

    if (audioIn.size() != 2 || audioOut.size() != 2)
    {
        // A throwing constructor does not run the destructor, so the instance is released here. It
        // has not been activated yet and needs no deactivation.
        lilv_instance_free (instance);
        throw std::runtime_error ("not a stereo in, stereo out plug-in");
    }

    patchSet = urids.map (LV2_PATCH__Set);
    patchProperty = urids.map (LV2_PATCH__property);
    patchValue = urids.map (LV2_PATCH__value);
    atomChunk = urids.map (LV2_ATOM__Chunk);
    // The forge needs its URIs mapped before resetAtomPorts can write a sequence header with it.
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    resetAtomPorts();

    lilv_instance_activate (instance);
}

Lv2Plugin::~Lv2Plugin()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void Lv2Plugin::setControl (const char* symbol, float value)
{
    LilvNode* node = lilv_new_string (world.world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
    lilv_node_free (node);
    if (port == nullptr)
        throw std::runtime_error (std::string ("no control port ") + symbol);
    // Writes straight into the connected slot, so the next run sees the value and it holds until
    // changed. It is not clamped to the port's range.
    controls[lilv_port_get_index (plugin, port)] = value;
}

// Appends one event at frame 0 to the sequence left open by resetAtomPorts; several calls before a
// run are delivered in call order. The forge updates the size of the enclosing sequence with each
// write, so that one never needs closing.
void Lv2Plugin::queuePatchSet (const std::string& propertyUri, float value)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, world.urids.map (propertyUri.c_str()));
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, value);
    // Closes the object, so that the next event follows it instead of nesting inside it.
    lv2_atom_forge_pop (&forge, &object);
}

void Lv2Plugin::run (const float* left, const float* right)
{
    std::copy (left, left + blockSize, audioIn[0].data());
    std::copy (right, right + blockSize, audioIn[1].data());
    lilv_instance_run (instance, (uint32_t) blockSize);
    // Must follow the run: it drops the delivered messages, which would otherwise be sent again,
    // and restores the output header that the plug-in may have overwritten.
    resetAtomPorts();
}

// An empty input sequence, open for queued messages, and the whole output buffer offered.
void Lv2Plugin::resetAtomPorts()
{
    // Setting the buffer also forgets the frames still open from the previous block.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomCapacity);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

    auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
    out->type = atomChunk;
    // An atom's size excludes its 8-byte header, so 65536 bytes offer 65528.
    out->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
}

std::map<std::string, std::string> Lv2Plugin::saveState()
{
    // Passed through the save call as its handle, since the store callback is a plain C function.
    struct Store
    {
        UridMap& urids;
        std::map<std::string, std::string> values;
    } store { world.urids, {} };

    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        return {};

    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, nullptr };
    state->save (lilv_instance_get_handle (instance),
                 [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
                 {
                     auto& s = *static_cast<Store*> (h);
                     // Copies by length, so zero bytes inside a value survive. A key stored twice
                     // keeps the later value.
                     s.values[s.urids.unmap (key)] = std::string (static_cast<const char*> (value), size);
                     return LV2_STATE_SUCCESS;
                 },
                 &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    return store.values;
}
