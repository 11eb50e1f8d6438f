/* A small offline LV2 host on lilv: loads a plug-in by URI, runs a sound file through it
   block by block and writes the result. Unlike lv2apply it serves the atom ports and the
   options a JUCE plug-in requires (urid:map, options with the block lengths).
   It also talks to the plug-in's properties (patch:writable) as a host with generic controls
   does: it sets them by the label the host shows, picks a menu entry by the value the
   description gives it, asks for every value (patch:Get), restores and saves states, and lists
   the values the plug-in reported on its output port.
   Usage: lv2host PLUGIN_URI IN_FILE OUT_FILE [BLOCK_SIZE] [OPTION...]
     --load DIR           restore the state in DIR (state.ttl) before processing
     --set LABEL=VALUE    set a property in the first block, typed as its range says
     --choose LABEL=ENTRY set a property to the value of its menu entry (lv2:scalePoint) ENTRY
     --get                ask for every property's value in the first block
     --save DIR           save the plug-in's state into DIR after processing
   After processing, each property the plug-in reported is printed on a line of its own:
     value <TAB> LABEL <TAB> VALUE <TAB> TYPE <TAB> RANGE <TAB> MENU ENTRY (or -)
   with the last value reported, its atom type (Float, Int, Bool, ...), the type the property's
   range names and the menu entry with that value. */

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Command-line host that pulls a sound file through one plug-in offline. The plug-in's properties
// are read from its description first, because the options name them by label and are turned into
// a list of requests before the plug-in is instantiated. All ports are connected and a saved state
// is restored before activation; the requests then go out as atoms in the first block, and reports
// are gathered after every run. The URI table and the property table are file-wide and shared by
// the option parser, the message code, the state callbacks and the final listing.
enum { maxUris = 1024, maxChannels = 8, atomCapacity = 65536, maxProperties = 256, maxPoints = 64, maxRequests = 64 };

// The index in this table is the URID less one: the first URI mapped is stored at index 0 and gets
// URID 1. Entries are not removed or moved, so a URID keeps its meaning for the whole run.
static char* uris[maxUris];
static int numUris = 0;

// Returns the URID the string already has, or adds it at the end. The search must come first: a
// URI entered twice would have two URIDs, and the equality tests on types would fail.
static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;
    for (int i = 0; i < numUris; ++i)
        if (strcmp (uris[i], uri) == 0)
            return (LV2_URID) (i + 1);
    // A full table yields 0, which LV2 reserves for "no URID"; URIs mapped earlier are still found
    // by the loop above.
    if (numUris == maxUris)
        return 0;
    // A copy is kept because the caller's string may not last: loadProperties passes strings of
    // lilv nodes that it frees soon afterwards.
    uris[numUris] = strdup (uri);
    return (LV2_URID) ++numUris;
}

// The reverse of mapUri. 0 and numbers not yet handed out give NULL, which typeName relies on for
// a property without a range.
static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    (void) handle;
    return urid >= 1 && (int) urid <= numUris ? uris[urid - 1] : NULL;
}

// Returns 1 so that main can report and leave in one statement; what was allocated until then is
// left to the end of the process.
static int fail (const char* message)
{
    fprintf (stderr, "lv2host: %s\n", message);
    return 1;
}

/* A property the plug-in lets the host write, as its description gives it. */
typedef struct
{
    // The property's rdfs:label, or its URI if it has none. The options and the listing use this
    // name.
    char* label;
    LV2_URID urid;
    // The URID of the type the range names, 0 if the description gives none. It decides how a
    // value is encoded when it is sent.
    LV2_URID range;
    // Number of filled places in the two arrays below, which run in parallel: label k belongs to
    // value k.
    int numPoints;
    char* pointLabels[maxPoints];
    float pointValues[maxPoints];
    /* The last value the plug-in reported, and its atom type. */
    int reported;
    // Meaningful only once reported is 1. The type is kept as it arrived, so the listing can show
    // a report whose type differs from the range.
    double value;
    LV2_URID valueType;
} Property;

// A fixed array, so the pointers to its elements that the requests hold stay valid.
static Property properties[maxProperties];
static int numProperties = 0;

// Exact, case-sensitive match. If two properties share a label, the one loaded first is found.
static Property* propertyByLabel (const char* label)
{
    for (int i = 0; i < numProperties; ++i)
        if (strcmp (properties[i].label, label) == 0)
            return &properties[i];
    return NULL;
}

static Property* propertyByUrid (LV2_URID urid)
{
    for (int i = 0; i < numProperties; ++i)
        if (properties[i].urid == urid)
            return &properties[i];
    return NULL;
}

// Finds the menu entry by value with a tolerance, because entries are stored as float and compared
// as double: 0.1 stored as float is about 0.1000000015, which would not equal the double 0.1.
// Returns "-" if no entry lies within 0.0001.
static const char* menuEntryFor (const Property* p, double value)
{
    for (int i = 0; i < p->numPoints; ++i)
        if (fabs (p->pointValues[i] - value) < 1.0e-4)
            return p->pointLabels[i];
    return "-";
}

// Fills the property table from the plug-in's patch:writable statements, following each property
// node to its label, range and scale points. Nodes from lilv_world_get and the collections belong
// to the caller and are freed here, whereas those from lilv_nodes_get are borrowed from their
// collection.
static void loadProperties (LilvWorld* world, const LilvPlugin* plugin)
{
    LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
    LilvNode* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    LilvNode* range = lilv_new_uri (world, LILV_NS_RDFS "range");
    LilvNode* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);
    LilvNode* value = lilv_new_uri (world, LILV_NS_RDF "value");

    LilvNodes* nodes = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, NULL);
    LILV_FOREACH (nodes, i, nodes)
    {
        // Properties beyond the table's capacity are left out, so they can neither be set by label
        // nor appear in the listing.
        if (numProperties == maxProperties)
            break;
        const LilvNode* node = lilv_nodes_get (nodes, i);
        LilvNode* name = lilv_world_get (world, node, label, NULL);
        LilvNode* type = lilv_world_get (world, node, range, NULL);
        Property* p = &properties[numProperties++];
        memset (p, 0, sizeof (*p));
        // The text is copied since its node is freed at the end of this pass.
        p->label = strdup (name != NULL ? lilv_node_as_string (name) : lilv_node_as_uri (node));
        p->urid = mapUri (NULL, lilv_node_as_uri (node));
        p->range = type != NULL ? mapUri (NULL, lilv_node_as_uri (type)) : 0;

        LilvNodes* points = lilv_world_find_nodes (world, node, scalePoint, NULL);
        LILV_FOREACH (nodes, j, points)
        {
            const LilvNode* point = lilv_nodes_get (points, j);
            LilvNode* pointLabel = lilv_world_get (world, point, label, NULL);
            LilvNode* pointValue = lilv_world_get (world, point, value, NULL);
            // A scale point lacking its label or value is skipped, as are those past maxPoints.
            // The count rises only after both arrays are written, so they stay in step.
            if (pointLabel != NULL && pointValue != NULL && p->numPoints < maxPoints)
            {
                p->pointLabels[p->numPoints] = strdup (lilv_node_as_string (pointLabel));
                p->pointValues[p->numPoints] = lilv_node_as_float (pointValue);
                ++p->numPoints;
            }
            lilv_node_free (pointLabel);
            lilv_node_free (pointValue);
        }
        lilv_nodes_free (points);
        lilv_node_free (name);
        lilv_node_free (type);
    }
    lilv_nodes_free (nodes);
    lilv_node_free (writable);
    lilv_node_free (label);
    lilv_node_free (range);
    lilv_node_free (scalePoint);
    lilv_node_free (value);
}

/* A patch:Set to send: a property and a value, typed by the property's range. */
typedef struct
{
    // Points into the property table, which supplies the URID and the range when the message is
    // written.
    Property* property;
    double value;
} Request;

static LV2_URID urid (const char* uri) { return mapUri (NULL, uri); }

// Encodes the value as the atom type the range names, rounding for the whole-number types: 2.6 for
// an Int property is sent as 3. A range that is absent or not listed here is sent as Float.
static void forgeTypedValue (LV2_Atom_Forge* forge, LV2_URID type, double value)
{
    if (type == urid (LV2_ATOM__Bool))
        lv2_atom_forge_bool (forge, value != 0.0);
    else if (type == urid (LV2_ATOM__Int))
        lv2_atom_forge_int (forge, (int32_t) lround (value));
    else if (type == urid (LV2_ATOM__Long))
        lv2_atom_forge_long (forge, (int64_t) llround (value));
    else if (type == urid (LV2_ATOM__Double))
        lv2_atom_forge_double (forge, value);
    else
        lv2_atom_forge_float (forge, (float) value);
}

// Accepts an atom only if its size fits its type, since the body is read through a cast pointer.
// Returns 0 for other atoms and leaves *value untouched.
static int readNumber (const LV2_Atom* atom, double* value)
{
    // An atom's body follows directly after its header, so one LV2_Atom further on is the first
    // byte of the value.
    const void* body = atom + 1;
    if (atom->type == urid (LV2_ATOM__Float) && atom->size == sizeof (float)) *value = *(const float*) body;
    else if (atom->type == urid (LV2_ATOM__Double) && atom->size == sizeof (double)) *value = *(const double*) body;
    else if ((atom->type == urid (LV2_ATOM__Int) || atom->type == urid (LV2_ATOM__Bool)) && atom->size == sizeof (int32_t))
        *value = *(const int32_t*) body;
    else if (atom->type == urid (LV2_ATOM__Long) && atom->size == sizeof (int64_t)) *value = (double) *(const int64_t*) body;
    else return 0;
    return 1;
}

/* Records the values in the plug-in's patch:Set messages on its output port. */
static void readReports (const LV2_Atom_Sequence* sequence)
{
    // main marks the buffer as a Chunk before each run. If the plug-in wrote no sequence, the type
    // is still Chunk and there is nothing to read.
    if (sequence->atom.type != urid (LV2_ATOM__Sequence))
        return;
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        // Blank is the older type for objects with the same layout, so both are accepted.
        if (event->body.type != urid (LV2_ATOM__Object) && event->body.type != urid (LV2_ATOM__Blank))
            continue;
        const LV2_Atom_Object* object = (const LV2_Atom_Object*) &event->body;
        if (object->body.otype != urid (LV2_PATCH__Set))
            continue;
        // Both must start as NULL: lv2_atom_object_get sets a pointer only when it finds the key,
        // and the test below depends on that.
        const LV2_Atom* property = NULL;
        const LV2_Atom* value = NULL;
        lv2_atom_object_get (object, urid (LV2_PATCH__property), &property, urid (LV2_PATCH__value), &value, 0);
        if (property == NULL || value == NULL || property->type != urid (LV2_ATOM__URID))
            continue;
        Property* p = propertyByUrid (((const LV2_Atom_URID*) property)->body);
        double number = 0.0;
        if (p != NULL && readNumber (value, &number))
        {
            // A later report overwrites an earlier one, within a block and across blocks, so the
            // last value of the run is what gets listed.
            p->reported = 1;
            p->value = number;
            p->valueType = value->type;
        }
    }
}

// Takes the part after the last '#', so a URI ending in "atom#Float" gives "Float". An unmapped
// URID, such as 0 for a missing range, or a URI without '#' gives "?".
static const char* typeName (LV2_URID type)
{
    const char* uri = unmapUri (NULL, type);
    const char* hash = uri != NULL ? strrchr (uri, '#') : NULL;
    return hash != NULL ? hash + 1 : "?";
}

/* State save and restore: the plug-in's own control ports are the ones lv2host connected. */
typedef struct
{
    const LilvPlugin* plugin;
    // One value per port of the plug-in, indexed by port number; entries of audio and atom ports
    // are present but not connected.
    float* controls;
} PortValues;

// Returns the port's index, which is also its index in the controls array, or -1 for an unknown
// symbol.
static int portBySymbol (const LilvPlugin* plugin, const char* symbol)
{
    const uint32_t n = lilv_plugin_get_num_ports (plugin);
    for (uint32_t i = 0; i < n; ++i)
        if (strcmp (lilv_node_as_string (lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, i))), symbol) == 0)
            return (int) i;
    return -1;
}

// Called by lilv for the port values while a state is being captured. The pointer returned leads
// into the controls array, which stays allocated until the process ends.
static const void* getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    PortValues* ports = (PortValues*) user;
    const int index = portBySymbol (ports->plugin, symbol);
    if (index < 0)
    {
        *size = *type = 0;
        return NULL;
    }
    *size = sizeof (float);
    *type = urid (LV2_ATOM__Float);
    return &ports->controls[index];
}

// Called by lilv for each port value in a restored state. Writing into the array is enough,
// because the control ports are connected to its elements and the plug-in reads them at its next
// run. Unknown symbols and values that are not Float are ignored.
static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    PortValues* ports = (PortValues*) user;
    const int index = portBySymbol (ports->plugin, symbol);
    if (index >= 0 && size == sizeof (float) && type == urid (LV2_ATOM__Float))
        ports->controls[index] = *(const float*) value;
}

/* LABEL=TEXT split at the last '=' (labels have none, menu entries may). */
static int splitSetting (char* setting, char** label, char** text)
{
    // "Gain=0.5" becomes "Gain" and "0.5" by replacing the '=' with a terminator inside the
    // argument itself, so both results point into argv and need no freeing. An empty label is
    // refused; an empty text is let through, and --set then rejects it as no number.
    char* eq = strrchr (setting, '=');
    if (eq == NULL || eq == setting)
        return 0;
    *eq = '\0';
    *label = setting;
    *text = eq + 1;
    return 1;
}

int main (int argc, char** argv)
{
    if (argc < 4)
        return fail ("usage: lv2host PLUGIN_URI IN_FILE OUT_FILE [BLOCK_SIZE] [--load DIR] [--set LABEL=VALUE]... "
                     "[--choose LABEL=ENTRY]... [--get] [--save DIR]");

    int arg = 4;
    int32_t blockSize = 512;
    // The block size is optional and recognised by not starting with '-', so options may follow
    // OUT_FILE directly. Text that is no number becomes 0 in atoi and fails the range check below.
    if (argc > 4 && argv[4][0] != '-')
    {
        blockSize = atoi (argv[4]);
        arg = 5;
    }
    if (blockSize < 1 || blockSize > 65536)
        return fail ("block size out of range");

    // libsndfile expects the format field to be 0 when a file is opened for reading; the zeroed
    // struct provides that.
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
    // Asking for the ports makes lilv read the plug-in's data files, where the properties are.
    lilv_plugin_get_num_ports (plugin);
    // Must come before the options are parsed, since --set and --choose look up labels and menu
    // entries in the table this fills.
    loadProperties (world, plugin);

    const char* loadDir = NULL;
    const char* saveDir = NULL;
    int askForValues = 0;
    // Kept in command-line order and sent in that order, so of two settings for the same property
    // the later one arrives last.
    Request requests[maxRequests];
    int numRequests = 0;
    for (; arg < argc; ++arg)
    {
        const char* option = argv[arg];
        // An option that needs a value but stands last on the line fails its own branch and ends
        // in the error branch at the bottom.
        const int hasValue = arg + 1 < argc;
        if (strcmp (option, "--get") == 0)
        {
            askForValues = 1;
        }
        else if (strcmp (option, "--load") == 0 && hasValue)
        {
            loadDir = argv[++arg];
        }
        else if (strcmp (option, "--save") == 0 && hasValue)
        {
            saveDir = argv[++arg];
        }
        else if ((strcmp (option, "--set") == 0 || strcmp (option, "--choose") == 0) && hasValue)
        {
            char *label, *text;
            if (! splitSetting (argv[++arg], &label, &text))
                return fail ("a setting must be LABEL=VALUE");
            Property* p = propertyByLabel (label);
            if (p == NULL)
            {
                fprintf (stderr, "lv2host: the plug-in has no property labelled '%s'\n", label);
                return 1;
            }
            if (numRequests == maxRequests)
                return fail ("too many settings");
            double value = 0.0;
            if (strcmp (option, "--set") == 0)
            {
                char* end = NULL;
                value = strtod (text, &end);
                // The whole text must be a number: "0.5x" stops at the x and is refused, and an
                // empty text leaves end at its start.
                if (end == text || *end != '\0')
                {
                    fprintf (stderr, "lv2host: '%s' is not a number\n", text);
                    return 1;
                }
            }
            else
            {
                int found = 0;
                for (int i = 0; i < p->numPoints && ! found; ++i)
                    if (strcmp (p->pointLabels[i], text) == 0)
                        value = p->pointValues[i], found = 1;
                if (! found)
                {
                    fprintf (stderr, "lv2host: '%s' has no menu entry '%s'\n", label, text);
                    return 1;
                }
            }
            requests[numRequests].property = p;
            requests[numRequests].value = value;
            ++numRequests;
        }
        else
        {
            fprintf (stderr, "lv2host: unknown option or missing value: %s\n", option);
            return 1;
        }
    }

    LV2_URID_Map map = { NULL, mapUri };
    LV2_URID_Unmap unmap = { NULL, unmapUri };
    const float sampleRate = (float) inInfo.samplerate;
    // The entries hold pointers to blockSize and sampleRate, so those variables must outlive the
    // instance. The zeroed entry ends the list.
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), mapUri (NULL, LV2_ATOM__Int), &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), mapUri (NULL, LV2_ATOM__Int), &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), mapUri (NULL, LV2_ATOM__Int), &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_PARAMETERS__sampleRate), sizeof (float), mapUri (NULL, LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL },
    };
    const LV2_Feature mapFeature = { LV2_URID__map, &map };
    const LV2_Feature unmapFeature = { LV2_URID__unmap, &unmap };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, options };
    const LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    // NULL-terminated, and passed again when a state is restored or saved, so the plug-in gets the
    // same URID mapping there as at instantiation.
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, NULL };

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
    // Puts the defaults straight into controls, so a port starts at its default unless a loaded
    // state changes it.
    lilv_plugin_get_port_ranges_float (plugin, mins, maxs, controls);

    float* audioIn[maxChannels];
    float* audioOut[maxChannels];
    int numIn = 0, numOut = 0;
    // Declared as 64-bit words to give the 8-byte alignment atoms need: 65536 / 8 = 8192 words
    // make up the 65536 bytes.
    static uint64_t atomIn[atomCapacity / 8], atomOut[atomCapacity / 8];
    LV2_Atom_Sequence* inSequence = (LV2_Atom_Sequence*) atomIn;
    LV2_Atom_Sequence* outSequence = (LV2_Atom_Sequence*) atomOut;
    const LV2_URID chunkType = mapUri (NULL, LV2_ATOM__Chunk);

    // Ports are connected before activation and keep their buffers for the whole run; later blocks
    // only change the contents. Atom ports of the same direction share one sequence buffer.
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const int isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            float* buffer = calloc ((size_t) blockSize, sizeof (float));
            // Audio ports beyond maxChannels still get a buffer, but it is not entered in the
            // arrays: such an input hears silence and such an output is not written to the file.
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
            // True only for NaN, which lilv stores for a port without a default value.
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

    PortValues portValues = { plugin, controls };
    // Restored before activation and before the first block, so the requests sent in that block
    // are applied on top of the loaded state.
    if (loadDir != NULL)
    {
        char path[4096];
        snprintf (path, sizeof (path), "%s/state.ttl", loadDir);
        LilvState* state = lilv_state_new_from_file (world, &map, NULL, path);
        if (state == NULL)
            return fail ("cannot read the state to load");
        lilv_state_restore (state, instance, setPortValue, &portValues, 0, features);
        lilv_state_free (state);
    }

    // Keeps the input's sample rate and takes the channel count from the plug-in. Samples are
    // stored as float, so values beyond full scale are not clipped.
    SF_INFO outInfo = inInfo;
    outInfo.channels = numOut;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open (argv[3], SFM_WRITE, &outInfo);
    if (out == NULL)
        return fail ("cannot write the output file");

    // Holds the interleaved input and then, in the same block, the interleaved output, hence room
    // for maxChannels rather than the channels of one file.
    float* frames = calloc ((size_t) blockSize * maxChannels, sizeof (float));
    lilv_instance_activate (instance);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map);

    sf_count_t read;
    int firstBlock = 1;
    // Runs until the input is used up and no further, so the output has as many frames as the
    // input and a longer tail is cut. With an empty file no block runs, so no request is sent and
    // nothing is reported.
    while ((read = sf_readf_float (in, frames, blockSize)) > 0)
    {
        // Separates the interleaved channels. Inputs beyond the file's channels repeat its last
        // one: a mono file feeds every input, and a stereo file gives four inputs channels 0, 1,
        // 1, 1. Surplus file channels are ignored.
        for (int ch = 0; ch < numIn; ++ch)
            for (sf_count_t j = 0; j < read; ++j)
                audioIn[ch][j] = frames[j * inInfo.channels + (ch < inInfo.channels ? ch : inInfo.channels - 1)];

        // The sequence is rebuilt in each block, even when it stays empty; otherwise the first
        // block's messages would reach the plug-in again.
        lv2_atom_forge_set_buffer (&forge, (uint8_t*) atomIn, sizeof (atomIn));
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        if (firstBlock)
        {
            for (int r = 0; r < numRequests; ++r)
            {
                LV2_Atom_Forge_Frame objectFrame;
                // Each event in a sequence begins with its time, which must be written before the
                // body; 0 is the block's first frame.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &objectFrame, 0, urid (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, requests[r].property->urid);
                lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
                forgeTypedValue (&forge, requests[r].property->range, requests[r].value);
                // Inner frames are popped before the sequence's own. While a frame is open, the
                // forge adds what is written to its size, so a message left open would swallow the
                // next one.
                lv2_atom_forge_pop (&forge, &objectFrame);
            }
            // Placed after the settings, so a plug-in that handles events in order answers with
            // the values just set.
            if (askForValues)
            {
                LV2_Atom_Forge_Frame objectFrame;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &objectFrame, 0, urid (LV2_PATCH__Get));
                lv2_atom_forge_pop (&forge, &objectFrame);
            }
            firstBlock = 0;
        }
        lv2_atom_forge_pop (&forge, &sequenceFrame);

        // Tells the plug-in how much room it has: 65536 bytes less the 8-byte atom header, so
        // 65528. The plug-in overwrites this header with its own sequence, so it has to be set
        // afresh before each run.
        outSequence->atom.type = chunkType;
        outSequence->atom.size = atomCapacity - sizeof (LV2_Atom);

        lilv_instance_run (instance, (uint32_t) read);
        readReports (outSequence);

        // The input samples in frames were copied to the port buffers before the run, so they can
        // be overwritten now. The stride is the number of outputs, not that of the input file.
        for (int ch = 0; ch < numOut; ++ch)
            for (sf_count_t j = 0; j < read; ++j)
                frames[j * numOut + ch] = audioOut[ch][j];
        sf_writef_float (out, frames, read);
    }

    lilv_instance_deactivate (instance);

    // Taken after the last block, so it includes what the settings and the processing changed, and
    // while the instance still exists to be asked.
    if (saveDir != NULL)
    {
        LilvState* state = lilv_state_new_from_instance (plugin, instance, &map, NULL, NULL, NULL, saveDir,
                                                         getPortValue, &portValues, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        if (state == NULL || lilv_state_save (world, &map, &unmap, state, NULL, saveDir, "state.ttl") != 0)
            return fail ("cannot save the state");
        lilv_state_free (state);
    }

    for (int i = 0; i < numProperties; ++i)
        if (properties[i].reported)
            printf ("value\t%s\t%g\t%s\t%s\t%s\n", properties[i].label, properties[i].value, typeName (properties[i].valueType),
                    typeName (properties[i].range), menuEntryFor (&properties[i], properties[i].value));

    // The instance goes before the world that holds its plug-in's description. Closing the output
    // file also completes its WAV header.
    lilv_instance_free (instance);
    sf_close (out);
    sf_close (in);
    lilv_world_free (world);
    return 0;
}
