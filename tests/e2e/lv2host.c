/* A small offline LV2 host on lilv: loads a plug-in by URI, runs a sound file through it
   block by block and writes the result. Unlike lv2apply it serves the atom ports and the
   options a JUCE plug-in requires (urid:map, options with the block lengths).
   Usage: lv2host PLUGIN_URI IN_FILE OUT_FILE [BLOCK_SIZE] */

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { maxUris = 512, maxChannels = 8, atomCapacity = 8192 };

static char* uris[maxUris];
static int numUris = 0;

static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;
    for (int i = 0; i < numUris; ++i)
        if (strcmp (uris[i], uri) == 0)
            return (LV2_URID) (i + 1);
    if (numUris == maxUris)
        return 0;
    uris[numUris] = strdup (uri);
    return (LV2_URID) ++numUris;
}

static int fail (const char* message)
{
    fprintf (stderr, "lv2host: %s\n", message);
    return 1;
}

int main (int argc, char** argv)
{
    if (argc < 4)
        return fail ("usage: lv2host PLUGIN_URI IN_FILE OUT_FILE [BLOCK_SIZE]");

    const int32_t blockSize = argc > 4 ? atoi (argv[4]) : 512;
    if (blockSize < 1 || blockSize > 65536)
        return fail ("block size out of range");

    SF_INFO inInfo = { 0 };
    SNDFILE* in = sf_open (argv[2], SFM_READ, &inInfo);
    if (in == NULL)
        return fail ("cannot read the input file");

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == NULL)
        return fail ("plug-in not found");

    LV2_URID_Map map = { NULL, mapUri };
    const float sampleRate = (float) inInfo.samplerate;
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), mapUri (NULL, LV2_ATOM__Int), &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), mapUri (NULL, LV2_ATOM__Int), &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), mapUri (NULL, LV2_ATOM__Int), &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_PARAMETERS__sampleRate), sizeof (float), mapUri (NULL, LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL },
    };
    const LV2_Feature mapFeature = { LV2_URID__map, &map };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, options };
    const LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, NULL };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, inInfo.samplerate, features);
    if (instance == NULL)
        return fail ("instantiation failed");

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    float* controls = calloc (numPorts, sizeof (float));
    float* mins = calloc (numPorts, sizeof (float));
    float* maxs = calloc (numPorts, sizeof (float));
    lilv_plugin_get_port_ranges_float (plugin, mins, maxs, controls);

    float* audioIn[maxChannels];
    float* audioOut[maxChannels];
    int numIn = 0, numOut = 0;
    uint64_t atomIn[atomCapacity / 8], atomOut[atomCapacity / 8];
    LV2_Atom_Sequence* inSequence = (LV2_Atom_Sequence*) atomIn;
    LV2_Atom_Sequence* outSequence = (LV2_Atom_Sequence*) atomOut;
    const LV2_URID sequenceType = mapUri (NULL, LV2_ATOM__Sequence);
    const LV2_URID chunkType = mapUri (NULL, LV2_ATOM__Chunk);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const int isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            float* buffer = calloc ((size_t) blockSize, sizeof (float));
            if (isInput && numIn < maxChannels) audioIn[numIn++] = buffer;
            else if (! isInput && numOut < maxChannels) audioOut[numOut++] = buffer;
            lilv_instance_connect_port (instance, i, buffer);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, i, isInput ? (void*) inSequence : (void*) outSequence);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            if (controls[i] != controls[i])
                controls[i] = 0.0f;
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else
        {
            lilv_instance_connect_port (instance, i, NULL);
        }
    }

    if (numIn == 0 || numOut == 0)
        return fail ("plug-in has no audio input or output");

    SF_INFO outInfo = inInfo;
    outInfo.channels = numOut;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open (argv[3], SFM_WRITE, &outInfo);
    if (out == NULL)
        return fail ("cannot write the output file");

    float* frames = calloc ((size_t) blockSize * maxChannels, sizeof (float));
    lilv_instance_activate (instance);

    sf_count_t read;
    while ((read = sf_readf_float (in, frames, blockSize)) > 0)
    {
        for (int ch = 0; ch < numIn; ++ch)
            for (sf_count_t j = 0; j < read; ++j)
                audioIn[ch][j] = frames[j * inInfo.channels + (ch < inInfo.channels ? ch : inInfo.channels - 1)];

        inSequence->atom.type = sequenceType;
        inSequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        inSequence->body.unit = 0;
        inSequence->body.pad = 0;
        outSequence->atom.type = chunkType;
        outSequence->atom.size = atomCapacity - sizeof (LV2_Atom);

        lilv_instance_run (instance, (uint32_t) read);

        for (int ch = 0; ch < numOut; ++ch)
            for (sf_count_t j = 0; j < read; ++j)
                frames[j * numOut + ch] = audioOut[ch][j];
        sf_writef_float (out, frames, read);
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    sf_close (out);
    sf_close (in);
    lilv_world_free (world);
    return 0;
}
