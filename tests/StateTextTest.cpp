#include "core/StateText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace molvane::state;

TEST (StateText, NumbersReadAsTheFrameworkReadsThemWithoutOverflow)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row { const char* text; double expected; };
    const Row rows[] {
        { "0.35", 0.35 }, { "1.0", 1.0 }, { "-24.0", -24.0 }, { "+1.5", 1.5 }, { "5e-05", 5e-05 },
        { "  9  ", 9.0 }, { "12abc", 12.0 }, { ".5", 0.5 }, { "0x10", 0.0 }, { "abc", 0.0 }, { "", 0.0 },
        { "--1", 0.0 }, { "inf", inf }, { "-inf", -inf },
        { "1e9999999999", inf }, { "-1e99999999999", -inf }, { "7e-99999999999", 0.0 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (readDouble (row.text), row.expected) << '"' << row.text << '"';
    EXPECT_TRUE (std::isnan (readDouble ("nan")));

    // Scene and parameter values are floats, written widened to double: each reads back to the
    // float that was written, as the framework's reading gives it.
    juce::Random random (42);
    for (int i = 0; i < 10000; ++i)
    {
        const auto v = (float) ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -12, 12 })));
        juce::XmlElement written ("SCENE");
        written.setAttribute ("gsize", (double) v); // as the plug-in writes a scene value
        const auto text = written.getStringAttribute ("gsize");
        EXPECT_EQ ((float) readDouble (text), v) << text;
        EXPECT_EQ ((float) readDouble (text), (float) text.getDoubleValue()) << text;
    }
}

TEST (StateText, IntegersFitOrAreNone)
{
    struct Row { const char* text; std::optional<int> expected; };
    const Row rows[] {
        { "5517840", 5517840 }, { "-1", -1 }, { "2.5", 2 }, { "abc", 0 }, { "", 0 }, { " 3", 3 },
        { "2147483647", 2147483647 }, { "-2147483648", std::numeric_limits<int>::min() },
        { "2147483648", std::nullopt }, { "99999999999999999999", std::nullopt },
    };
    for (const auto& row : rows)
        EXPECT_EQ (readInt (row.text), row.expected) << '"' << row.text << '"';
}

TEST (StateText, OnlyWhatTheFormatCanHoldIsAccepted)
{
    struct Row { std::string text; bool accepted; };
    const Row rows[] {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS route=\"5517840\"><PARAM id=\"mix\" value=\"1.0\"/></PARAMS>", true },
        { "<PARAMS a='x &amp; &lt; &gt; &quot; &apos; &#233; &#xE9;'>t&amp;t</PARAMS>", true },
        { "<PARAMS><!-- note --></PARAMS>", true },
        { "<PARAMS name=\"caf\xc3\xa9\"/>", true },
        { "", false },
        { "just text", false },
        { "<PARAMS>", false },
        { "<PARAMS></PARAMS></PARAMS>", false },
        { "<!DOCTYPE PARAMS><PARAMS/>", false },
        { "<PARAMS><![CDATA[x]]></PARAMS>", false },
        { "<PARAMS><??></PARAMS>", false },
        { "<?pi data?><PARAMS/>", true },
        { "<PARAMS><?pi data?></PARAMS>", false },
        { "<PARAMS a=\"&ent;\"/>", false },
        { "<PARAMS a=\"&#12345678;\"/>", false },
        { "<PARAMS a=\"x</PARAMS>", false },
        { "<PARAMS a=\"<\"/>", false },
        { "<PARAMS a=\"\xc0\xaf\"/>", false },          // overlong
        { "<PARAMS a=\"\xed\xa0\x80\"/>", false },      // surrogate
        { "<PARAMS a=\"\xf4\x90\x80\x80\"/>", false },  // above U+10FFFF
        { "<PARAMS a=\"\xe2\x82\"/>", false },          // cut short
        { std::string ("<PARAMS>") + std::string (maxTextBytes, ' ') + "</PARAMS>", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (isAcceptable (row.text), row.accepted) << row.text.substr (0, 80);

    auto nested = [] (int depth)
    {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<a>";
        for (int i = 0; i < depth; ++i) s += "</a>";
        return s;
    };
    EXPECT_TRUE (isAcceptable (nested (maxDepth)));
    EXPECT_FALSE (isAcceptable (nested (maxDepth + 1)));

    std::string many = "<PARAMS>";
    for (int i = 0; i < maxElements; ++i) many += "<P/>";
    EXPECT_FALSE (isAcceptable (many + "</PARAMS>"));

    std::string attributes = "<PARAMS";
    for (int i = 0; i <= maxAttributesPerElement; ++i) attributes += " a" + std::to_string (i) + "=\"1\"";
    EXPECT_FALSE (isAcceptable (attributes + "/>"));
}

TEST (StateText, UnwrapTakesTheTextTheWrapperHolds)
{
    auto block = [] (std::string text, std::int32_t length, std::string magic = "VC2!")
    {
        std::string b = magic;
        for (int k = 0; k < 4; ++k) b += (char) ((std::uint32_t) length >> (8 * k));
        return b + text + '\0';
    };
    struct Row { std::string block; std::optional<std::string> text; };
    const Row rows[] {
        { block ("<P/>", 4), "<P/>" },
        { block ("<P/>", 100), "<P/>" },            // longer than the block: up to the zero byte
        { block ("<P/>x", 4), "<P/>" },             // the length field cuts
        { block ("<P/>", 0), std::nullopt },
        { block ("<P/>", -4), std::nullopt },
        { block ("<P/>", 4, "VC2?"), std::nullopt },
        { "VC2!", std::nullopt },
    };
    for (const auto& row : rows)
    {
        const auto text = unwrap (row.block.data(), (int) row.block.size());
        EXPECT_EQ (text.has_value(), row.text.has_value());
        if (text && row.text)
        {
            EXPECT_EQ (std::string (*text), *row.text);
        }
    }
}
