#include "TestHelpers.h"
#include "core/StateText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace molvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

// The framework's wrapper, written by hand: magic, little-endian length, the text's bytes
// (UTF-8 or not), zero byte.
juce::MemoryBlock wrapBytes (const std::string& text, int lengthField = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField >= 0 || lengthField < -1 ? lengthField : (int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

juce::MemoryBlock wrap (const juce::String& xml, int lengthField = -1)
{
    return wrapBytes (xml.toStdString(), lengthField);
}

void runBlocks (MolvaneTindrelAudioProcessor& p, int count)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

// Everything a load may touch, to show that a rejected block changed nothing.
struct Snapshot
{
    explicit Snapshot (MolvaneTindrelAudioProcessor& p)
        : scenes (p.scenes()), request (p.routing().requestedRoute()), lastMorph (p.scenes().morphApplied())
    {
        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
    }

    bool operator== (const Snapshot& o) const
    {
        return values == o.values && scenes == o.scenes && request == o.request && lastMorph == o.lastMorph;
    }

    std::vector<float> values;
    SceneBank scenes;
    int request;
    float lastMorph;
};

juce::String document (const juce::String& children, const juce::String& root = "PARAMS", const juce::String& rootAttributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " " + rootAttributes + ">" + children + "</" + root + ">";
}
} // namespace

TEST (StatePersistence, RoundTripRestoresParametersScenesAndRoute)
{
    MolvaneTindrelAudioProcessor source;
    setPlain (source, IDs::sqon, 0.0f);
    setPlain (source, "gsize", 0.77f);
    setPlain (source, "won", 1.0f);
    setPlain (source, "wdiv", 6.0f);
    setPlain (source, IDs::sqseed, 1234.0f);
    setPlain (source, IDs::out, -4.2f);
    setPlain (source, IDs::morph, 1.3f);
    source.prepareToPlay (fs, blockSize);
    source.requestRoute (0x250134);
    runBlocks (source, 8);
    source.captureScene (1);
    setPlain (source, "frshn", 0.9f);
    source.captureScene (3);
    const auto block = save (source);

    MolvaneTindrelAudioProcessor restored;
    load (restored, block);
    for (int i = 0; i < IDs::numParameters; ++i)
        EXPECT_EQ (restored.getParameters()[i]->getValue(), source.getParameters()[i]->getValue())
            << restored.getParameters()[i]->getName (100);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (restored.scenes().isStored (s), s == 1 || s == 3) << "scene " << s;
    EXPECT_EQ (restored.scenes().values (1), source.scenes().values (1));
    EXPECT_EQ (restored.scenes().values (3), source.scenes().values (3));
    EXPECT_EQ (restored.scenes().route (3), 0x250134);
    EXPECT_FLOAT_EQ (restored.scenes().morphApplied(), 1.3f);

    restored.prepareToPlay (fs, blockSize);
    runBlocks (restored, 8);
    EXPECT_EQ (restored.routing().publishedRoute(), 0x250134) << "the saved route replaces the seed's";

    // Saving the restored processor gives the same document: scenes are not written twice.
    EXPECT_EQ (save (restored), block);
}

TEST (StatePersistence, FreshProcessorRoundTripsToDefaultsAndTheIdentityRoute)
{
    MolvaneTindrelAudioProcessor source, restored;
    load (restored, save (source));
    for (int i = 0; i < IDs::numParameters; ++i)
        EXPECT_EQ (restored.getParameters()[i]->getValue(), source.getParameters()[i]->getValue());
    for (int s = 0; s < 4; ++s)
        EXPECT_FALSE (restored.scenes().isStored (s)) << "scene " << s;

    setPlain (restored, IDs::sqon, 0.0f);
    restored.prepareToPlay (fs, blockSize);
    runBlocks (restored, 8);
    EXPECT_EQ (restored.routing().publishedRoute(), 0x543210);
}

TEST (StatePersistence, SavedBlockLayout)
{
    MolvaneTindrelAudioProcessor processor;
    processor.captureScene (2);
    const auto block = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getStringAttribute ("route"), "5517840");
    EXPECT_EQ (xml->getNumChildElements(), IDs::numParameters + 1);

    auto* scene = xml->getChildByName ("SCENE");
    ASSERT_NE (scene, nullptr);
    EXPECT_EQ (xml->getChildElement (IDs::numParameters), scene) << "scenes follow the parameters";
    EXPECT_EQ (scene->getAttributeName (0), "idx");
    EXPECT_EQ (scene->getStringAttribute ("idx"), "2");
    EXPECT_EQ (scene->getAttributeName (1), "route");
    const auto& ids = MolvaneTindrelAudioProcessor::sceneParamIds();
    ASSERT_EQ (scene->getNumAttributes(), 2 + (int) ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (scene->getAttributeName (2 + (int) i), ids[i]);
    EXPECT_EQ (scene->getStringAttribute ("won"), "0.0");
    EXPECT_EQ (scene->getStringAttribute ("gon"), "1.0");
    EXPECT_EQ (scene->getStringAttribute ("gsize"), "0.25");
}

TEST (StatePersistence, BlocksThatDoNotQualifyAreIgnored)
{
    MolvaneTindrelAudioProcessor processor;
    setPlain (processor, "ftone", 0.1f);
    const auto valid = document ("<PARAM id=\"ftone\" value=\"0.9\"/><SCENE idx=\"1\" gsize=\"0.5\"/>", "PARAMS", "route=\"1193046\"");

    auto shortBlock = wrap (valid);
    shortBlock.setSize (8);
    auto wrongMagic = wrap (valid);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock plain (valid.toRawUTF8(), valid.getNumBytesAsUTF8());

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "short block", shortBlock },
        { "wrong magic", wrongMagic },
        { "zero length", wrap (valid, 0) },
        { "negative length", wrap (valid, -5) },
        { "plain XML", plain },
        { "empty text", wrap ({}) },
        { "not XML", wrap ("PARAMS route=5") },
        { "other root tag", wrap (document ("<PARAM id=\"ftone\" value=\"0.9\"/><SCENE idx=\"1\" gsize=\"0.5\"/>", "STATE")) },
    };
    for (const auto& [label, block] : cases)
    {
        const Snapshot before (processor);
        load (processor, block);
        EXPECT_TRUE (Snapshot (processor) == before) << label;
    }

    load (processor, wrap (document ("<PARAM id=\"ftone\" value=\"0.9\"/>", "params", "route=\"1193046\"")));
    EXPECT_NEAR (processor.parameters().getRawParameterValue ("ftone")->load(), 0.9f, 1e-6f) << "lower-case root accepted";
    EXPECT_EQ (processor.routing().requestedRoute(), 1193046);
    EXPECT_EQ (processor.parameters().state.getType().toString(), "PARAMS");
}

TEST (StatePersistence, DamagedScenesAreTakenPieceByPiece)
{
    struct Case
    {
        const char* label;
        const char* scenes;
        int slot;                 // slot expected to change, -1 for none
        float gsize, gscan;       // expected values of that slot
        int route;
    };
    const Case cases[] {
        { "idx 4", "<SCENE idx=\"4\" gsize=\"0.9\"/>", -1, 0, 0, 0 },
        { "idx -1", "<SCENE idx=\"-1\" gsize=\"0.9\"/>", -1, 0, 0, 0 },
        { "no idx", "<SCENE gsize=\"0.9\"/>", -1, 0, 0, 0 },
        { "idx not a number", "<SCENE idx=\"abc\" gsize=\"0.9\"/>", 0, 0.9f, 0.55f, 0x543210 },
        { "some attributes", "<SCENE idx=\"2\" gscan=\"0.125\"/>", 2, 0.25f, 0.125f, 0x543210 },
        { "with a route", "<scene idx=\"3\" route=\"1193046\" gsize=\"0.5\"/>", 3, 0.5f, 0.55f, 1193046 },
        { "twice for one slot", "<SCENE idx=\"2\" gsize=\"0.1\" gscan=\"0.2\"/><SCENE idx=\"2\" gsize=\"0.3\"/>", 2, 0.3f, 0.2f, 0x543210 },
    };
    const auto& ids = MolvaneTindrelAudioProcessor::sceneParamIds();
    const auto at = [&] (const char* id) { return (size_t) (std::find_if (ids.begin(), ids.end(), [&] (const char* x) { return juce::String (x) == id; }) - ids.begin()); };

    for (const auto& c : cases)
    {
        MolvaneTindrelAudioProcessor processor;
        const SceneBank before = processor.scenes();
        load (processor, wrap (document (c.scenes)));
        for (int s = 0; s < 4; ++s)
        {
            if (s != c.slot)
            {
                EXPECT_FALSE (processor.scenes().isStored (s)) << c.label << " slot " << s;
                EXPECT_EQ (processor.scenes().values (s), before.values (s)) << c.label << " slot " << s;
                continue;
            }
            EXPECT_TRUE (processor.scenes().isStored (s)) << c.label;
            EXPECT_FLOAT_EQ (processor.scenes().values (s)[at ("gsize")], c.gsize) << c.label;
            EXPECT_FLOAT_EQ (processor.scenes().values (s)[at ("gscan")], c.gscan) << c.label;
            EXPECT_EQ (processor.scenes().values (s)[at ("fdrive")], before.values (s)[at ("fdrive")]) << c.label;
            EXPECT_EQ (processor.scenes().route (s), c.route) << c.label;
        }
    }
}

TEST (StatePersistence, LoadingWithoutScenesKeepsStoredOnes)
{
    MolvaneTindrelAudioProcessor processor;
    setPlain (processor, "stdecay", 0.9f);
    processor.captureScene (0);
    const auto scene = processor.scenes().values (0);
    load (processor, wrap (document ("<PARAM id=\"stdecay\" value=\"0.1\"/>")));
    EXPECT_TRUE (processor.scenes().isStored (0));
    EXPECT_EQ (processor.scenes().values (0), scene);
    EXPECT_EQ (processor.routing().requestedRoute(), -1) << "no route attribute, no request";
}

TEST (StatePersistence, InvalidSavedRouteLeavesTheRouteAsItWas)
{
    MolvaneTindrelAudioProcessor processor;
    setPlain (processor, IDs::sqon, 0.0f);
    processor.prepareToPlay (fs, blockSize);
    runBlocks (processor, 8);
    const int route = processor.routing().publishedRoute();

    load (processor, wrap (document ({}, "PARAMS", "route=\"0\"")));
    runBlocks (processor, 8);
    EXPECT_EQ (processor.routing().publishedRoute(), route);
    EXPECT_EQ (processor.routing().requestedRoute(), -1);
}

TEST (StatePersistence, TheMorphTimerDoesNotOverrideALoad)
{
    MolvaneTindrelAudioProcessor source;
    setPlain (source, "gpitch", 0.9f);
    setPlain (source, IDs::morph, 2.5f);
    const auto block = save (source);

    MolvaneTindrelAudioProcessor processor;
    processor.applyMorph();
    load (processor, block);
    processor.applyMorph();
    EXPECT_NEAR (processor.parameters().getRawParameterValue ("gpitch")->load(), 0.9f, 1e-6f);
}

TEST (StatePersistence, RandomAndMutatedBlocksNeverBreakTheProcessor)
{
    MolvaneTindrelAudioProcessor source;
    setPlain (source, "cdrift", 0.8f);
    source.captureScene (0);
    source.captureScene (3);
    const auto valid = save (source);

    juce::Random random (20261216);
    const char* nasty[] { "nan", "inf", "-inf", "1e38", "-7", "", "0x10", "2.5e-320", "  9  " };
    MolvaneTindrelAudioProcessor processor;

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;
        switch (round % 3)
        {
            case 0: // random bytes behind a valid header now and then
                block.setSize ((size_t) random.nextInt (200));
                random.fillBitsRandomly (block.getData(), block.getSize());
                if (block.getSize() > 8 && random.nextBool())
                    std::memcpy (block.getData(), valid.getData(), 8);
                break;
            case 1: // the valid block with flipped bytes or cut short
                block = valid;
                for (int flips = random.nextInt (8); --flips >= 0;)
                    static_cast<char*> (block.getData())[random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
                if (random.nextBool())
                    block.setSize ((size_t) random.nextInt ((int) block.getSize()));
                break;
            default: // well-formed documents with hostile values
            {
                juce::String children;
                for (int k = 0; k < 4; ++k)
                    children << "<PARAM id=\"" << IDs::stageM0[(size_t) random.nextInt (6)] << "\" value=\"" << nasty[random.nextInt (9)] << "\"/>";
                children << "<SCENE idx=\"" << random.nextInt ({ -2, 6 }) << "\" route=\"" << nasty[random.nextInt (9)]
                         << "\" gsize=\"" << nasty[random.nextInt (9)] << "\" gon=\"" << nasty[random.nextInt (9)]
                         << "\" wdiv=\"" << nasty[random.nextInt (9)] << "\"/>";
                block = wrap (document (children, "PARAMS", "route=\"" + juce::String (nasty[random.nextInt (9)]) + "\""));
            }
        }

        processor.setStateInformation (block.getData(), (int) block.getSize());
        setPlain (processor, IDs::morph, random.nextFloat() * 3.0f);
        processor.scenes().forceNextMorph();
        processor.applyMorph();

        for (auto* p : processor.getParameters())
        {
            const float v = p->getValue();
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "round " << round << " " << p->getName (100) << " = " << v;

            // What the audio thread reads stays inside the parameter's range too.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const float raw = processor.parameters().getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            ASSERT_TRUE (raw >= range.start && raw <= range.end) << "round " << round << " " << p->getName (100) << " raw " << raw;
        }
    }
}

// A validator's restore check: read the state, then for one parameter after another set a
// random normalised value and restore the state; the parameter must read what it read
// before, switches included (a switch left at 0.75 by the host must come back as 1, not
// stay at 0.75 because its position already matched). Loading leaves the program alone.
TEST (StatePersistence, RestoreGivesBackEveryParameterExactly)
{
    struct Start
    {
        const char* label;
        bool flipSwitches;
    };
    for (const Start start : { Start { "defaults", false }, Start { "every switch flipped", true } })
        for (const juce::int64 seed : { 1, 2, 3, 4 })
        {
            SCOPED_TRACE (juce::String (start.label) + ", seed " + juce::String (seed));
            MolvaneTindrelAudioProcessor processor;
            processor.setCurrentProgram (3);
            if (start.flipSwitches)
                for (auto* parameter : processor.getParameters())
                    if (parameter->isBoolean())
                        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);

            const auto state = save (processor);
            std::vector<float> before;
            for (auto* parameter : processor.getParameters())
                before.push_back (parameter->getValue());

            juce::Random random (seed);
            const auto& parameters = processor.getParameters();
            for (int i = 0; i < parameters.size(); ++i)
            {
                parameters[i]->setValueNotifyingHost (random.nextFloat());
                load (processor, state);
                for (int k = 0; k < parameters.size(); ++k)
                    EXPECT_NEAR (parameters[k]->getValue(), before[(size_t) k], 1e-6f)
                        << parameters[k]->getName (64) << " after setting " << parameters[i]->getName (64);
            }
            EXPECT_EQ (processor.getCurrentProgram(), 3);
        }
}

// Saved states are untrusted. Blocks built to crash, hang or confuse a loader: the ones the
// format cannot hold are ignored with nothing changed; the others load what they say, and a
// state saved after any of them loads back to the same values.
TEST (StatePersistence, HostileBlocksAreRefusedOrLoadSafely)
{
    auto repeat = [] (const std::string& s, int n)
    {
        std::string out;
        out.reserve (s.size() * (size_t) n);
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::string laughs = declaration + "<!DOCTYPE PARAMS [<!ENTITY l0 \"ha\">";
    for (int k = 1; k < 10; ++k)
        laughs += "<!ENTITY l" + std::to_string (k) + " \"" + repeat ("&l" + std::to_string (k - 1) + ";", 10) + "\">";
    laughs += "]><PARAMS route=\"&l9;\"/>";

    struct Case
    {
        const char* label;
        std::string text;
        bool refused;
        std::function<void (MolvaneTindrelAudioProcessor&)> check; // for the accepted ones
    };
    auto mixIs = [] (float expected)
    {
        return [expected] (MolvaneTindrelAudioProcessor& p) { EXPECT_FLOAT_EQ (p.parameters().getRawParameterValue (IDs::mix)->load(), expected); };
    };
    const Case cases[] {
        { "an entity in a DOCTYPE that expands itself",
          declaration + "<!DOCTYPE PARAMS [<!ENTITY a \"&xa;\">]><PARAMS route=\"&a;\"/>", true, {} },
        { "entities nesting entities", laughs, true, {} },
        { "an unknown entity", "<PARAMS route=\"&xa;\"/>", true, {} },
        { "a character reference too long for any parser's arithmetic", "<PARAMS route=\"&#99999999999999;\"/>", true, {} },
        { "a CDATA section", "<PARAMS><![CDATA[x]]></PARAMS>", true, {} },
        { "a processing instruction without a target", "<S r=\"\"><??>\"</S>", true, {} },
        { "a processing instruction inside an element", "<PARAMS r=\"\"><?a?>x</PARAMS>", true, {} },
        { "random bytes ending in a cut UTF-8 sequence", "<PARAMS\x8f\x01 a=\"\xf0", true, {} },
        { "an invalid UTF-8 byte inside a number", "<PARAMS><PARAM id=\"mix\" value=\"0.2\xff" "5\"/></PARAMS>", true, {} },
        { "20,000 nested elements", "<PARAMS>" + repeat ("<a>", 20000) + repeat ("</a>", 20000) + "</PARAMS>", true, {} },
        { "30,000 unclosed levels", "<PARAMS>" + repeat ("<a>", 30000), true, {} },
        { "40,000 children", "<PARAMS>" + repeat ("<PARAM id=\"mix\" value=\"0.5\"/>", 40000) + "</PARAMS>", true, {} },
        { "an exponent of ten or more digits",
          "<PARAMS route=\"99999999999\"><PARAM id=\"mix\" value=\"1e9999999999\"/><PARAM id=\"gsize\" value=\"7e-99999999999\"/>"
          "<SCENE idx=\"1\" gsize=\"-1e99999999999\" gscan=\"nan\" route=\"99999999999\"/></PARAMS>",
          false,
          [] (MolvaneTindrelAudioProcessor& p)
          {
              EXPECT_FLOAT_EQ (p.parameters().getRawParameterValue (IDs::mix)->load(), 1.0f); // infinite: the default
              EXPECT_FLOAT_EQ (p.parameters().getRawParameterValue ("gsize")->load(), 0.0f);
              EXPECT_EQ (p.routing().requestedRoute(), -1);
              EXPECT_TRUE (p.scenes().isStored (1));
              EXPECT_EQ (p.scenes().route (1), MolvaneTindrelAudioProcessor::identityRoute);
              for (float v : p.scenes().values (1))
                  EXPECT_TRUE (std::isfinite (v));
          } },
        { "a duplicate value attribute: the first counts",
          "<PARAMS><PARAM id=\"mix\" value=\"0.25\" value=\"0.75\"/></PARAMS>", false, mixIs (0.25f) },
        { "a duplicate id attribute: the first counts",
          "<PARAMS><PARAM id=\"mix\" id=\"out\" value=\"0.25\"/></PARAMS>", false, mixIs (0.25f) },
        { "two PARAMs for one id: the first counts",
          "<PARAMS><PARAM id=\"mix\" value=\"0.25\"/><PARAM id=\"mix\" value=\"0.75\"/></PARAMS>", false, mixIs (0.25f) },
        { "a comment", "<PARAMS><!-- a note --><PARAM id=\"mix\" value=\"0.25\"/></PARAMS>", false, mixIs (0.25f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MolvaneTindrelAudioProcessor processor;
        setPlain (processor, IDs::mix, 0.4f);
        processor.prepareToPlay (fs, blockSize);
        const Snapshot before (processor);

        const auto block = wrapBytes (c.text);
        const auto started = std::chrono::steady_clock::now();
        load (processor, block);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        std::printf ("  %-62s %s in %.4f s\n", c.label, c.refused ? "refused" : "loaded", seconds);

        if (c.refused)
            EXPECT_TRUE (Snapshot (processor) == before);
        else
            c.check (processor);

        for (auto* parameter : processor.getParameters())
        {
            const float v = parameter->getValue();
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << parameter->getName (64) << " = " << v;
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int j = 0; j < blockSize; ++j)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, j, 0.3f * std::sin (0.01f * (float) j));
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < blockSize; ++j)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, j)));

        // What was loaded is what is saved: a second processor loads the saved block to the same values.
        MolvaneTindrelAudioProcessor again;
        load (again, save (processor));
        for (int i = 0; i < processor.getParameters().size(); ++i)
            EXPECT_EQ (again.getParameters()[i]->getValue(), processor.getParameters()[i]->getValue())
                << processor.getParameters()[i]->getName (64);
        EXPECT_TRUE (again.scenes() == processor.scenes());
    }
}

// A host that opens a project with the plug-in inactive (a disabled track, a bounce not yet
// started) and saves it keeps the user's route: a save writes the route that will be in force,
// whether no audio has run yet, one tiny block has, or the change is still under way.
TEST (StatePersistence, SaveBeforeTheAudioThreadTookTheRouteKeepsIt)
{
    constexpr int route = 74565; // 0x12345: Frost, Stutter, Fuzz, Crush, Whirl, Granule
    const auto state = wrap (document ({}, "PARAMS", "route=\"" + juce::String (route) + "\""));

    const struct { const char* label; int blocks; int samples; } cases[] {
        { "no audio at all", -1, 0 },
        { "prepared, no block", 0, 0 },
        { "one 1-sample block", 1, 1 },
        { "a few short blocks, the duck under way", 4, 32 },
        { "long enough for the change to complete", 40, 512 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MolvaneTindrelAudioProcessor processor;
        load (processor, state);
        if (c.blocks >= 0)
            processor.prepareToPlay (fs, blockSize);
        juce::AudioBuffer<float> buffer (2, juce::jmax (1, c.samples));
        juce::MidiBuffer midi;
        for (int i = 0; i < c.blocks; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        const auto saved = save (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("route"), route);

        MolvaneTindrelAudioProcessor reopened;
        load (reopened, saved);
        reopened.prepareToPlay (fs, blockSize);
        runBlocks (reopened, 40);
        EXPECT_EQ (reopened.routing().publishedRoute(), route);
    }
}

// A request that is no route (a damaged scene's) is never saved in place of the route in force.
TEST (StatePersistence, SaveIgnoresARouteRequestThatIsNoRoute)
{
    MolvaneTindrelAudioProcessor processor;
    processor.requestRoute (0x111111);
    const auto saved = save (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("route"), MolvaneTindrelAudioProcessor::identityRoute);
}

// Switches, choices and whole numbers read one of their own values whatever reaches them: a
// host, a scene through the morph, a state. A save writes exactly what each parameter reads, so
// the saved block loads into a fresh processor and saves back byte for byte.
TEST (StatePersistence, SwitchesAndChoicesReadTheirOwnValuesAndSaveWhatTheyRead)
{
    using Act = std::function<void (MolvaneTindrelAudioProcessor&)>;
    auto loading = [] (juce::String children) -> Act
    {
        return [children] (MolvaneTindrelAudioProcessor& p) { load (p, wrap (document (children))); };
    };
    auto hostSends = [] (float normalised) -> Act
    {
        return [normalised] (MolvaneTindrelAudioProcessor& p)
        {
            for (auto* parameter : p.getParameters())
                if (parameter->isDiscrete())
                    parameter->setValueNotifyingHost (normalised);
        };
    };
    auto morphingTo = [] (float position) -> Act
    {
        return [position] (MolvaneTindrelAudioProcessor& p)
        {
            setPlain (p, IDs::morph, position);
            p.applyMorph();
        };
    };

    struct Case
    {
        const char* label;
        std::vector<Act> acts;
    };
    const Case cases[] {
        { "scene switches at 0.7 and 0.3 and a choice between two beats, morphed onto and past",
          { loading ("<SCENE idx=\"1\" gon=\"0.7\" won=\"0.3\" wdiv=\"0.55\" sqon=\"2\" gsync=\"-1\"/>"),
            morphingTo (1.0f), morphingTo (0.7f), morphingTo (1.2f) } },
        { "a switch at 0.75 loaded over one at 1",
          { loading ("<PARAM id=\"fon\" value=\"1\"/>"), loading ("<PARAM id=\"fon\" value=\"0.75\"/>") } },
        { "switches, choices and the seed past their ranges or between their values",
          { loading ("<PARAM id=\"fon\" value=\"2\"/><PARAM id=\"gon\" value=\"-1\"/><PARAM id=\"won\" value=\"1e30\"/>"
                     "<PARAM id=\"con\" value=\"-1e30\"/><PARAM id=\"ston\" value=\"0.5\"/><PARAM id=\"wdiv\" value=\"2.6\"/>"
                     "<PARAM id=\"gdiv\" value=\"-3\"/><PARAM id=\"sqdiv\" value=\"99\"/><PARAM id=\"sqseed\" value=\"12.5\"/>") } },
        { "a host sending 0.7", { hostSends (0.7f) } },
        { "a host sending 0.3", { hostSends (0.3f) } },
        { "a host sending 2", { hostSends (2.0f) } },
        { "a host sending -1", { hostSends (-1.0f) } },
        { "a host sending 1e30", { hostSends (1.0e30f) } },
        { "a host sending -1e30", { hostSends (-1.0e30f) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MolvaneTindrelAudioProcessor processor;
        for (const auto& act : c.acts)
            act (processor);

        for (auto* parameter : processor.getParameters())
        {
            auto& p = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const float v = p.getValue();
            if (p.isBoolean())
                EXPECT_TRUE (v == 0.0f || v == 1.0f) << p.paramID << " reads " << v;
            else if (p.isDiscrete())
                EXPECT_EQ (v, p.convertTo0to1 ((float) juce::roundToInt (p.convertFrom0to1 (v)))) << p.paramID << " reads " << v;
        }

        const auto saved = save (processor);
        const auto xml = molvane::state::parse (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
            const auto& p = param (processor, id.toRawUTF8());
            EXPECT_EQ ((float) child->getDoubleAttribute ("value"), p.convertFrom0to1 (p.getValue())) << id << " is saved as it reads";
        }

        MolvaneTindrelAudioProcessor again;
        load (again, saved);
        EXPECT_EQ (save (again), saved) << "save, load, save gives the same bytes";
        for (int i = 0; i < processor.getParameters().size(); ++i)
            EXPECT_EQ (again.getParameters()[i]->getValue(), processor.getParameters()[i]->getValue())
                << processor.getParameters()[i]->getName (64);
    }
}

// The morph tells the host exactly what a switch then reads, never the scene's stray value.
TEST (StatePersistence, TheMorphTellsTheHostWhatASwitchReads)
{
    struct Recorder final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override { sent.push_back (value); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> sent;
    };

    MolvaneTindrelAudioProcessor processor;
    load (processor, wrap (document ("<SCENE idx=\"1\" gon=\"0.3\"/>")));
    Recorder recorder;
    auto& gon = param (processor, "gon");
    gon.addListener (&recorder);
    for (const float position : { 0.6f, 0.8f, 1.0f })
    {
        setPlain (processor, IDs::morph, position);
        processor.applyMorph();
    }
    gon.removeListener (&recorder);

    EXPECT_EQ (gon.getValue(), 0.0f);
    EXPECT_EQ (recorder.sent, std::vector<float> { 0.0f }) << "one change, to the value the switch reads";
}
