// Feeds many damaged and hostile blocks through setStateInformation, as a host, a damaged
// session file or someone else's preset could: random bytes, truncated, bit-flipped and spliced
// states, lying size fields, and edits of a valid state's XML (duplicate attributes, deep
// nesting, DOCTYPEs with entities, absurd numbers, invalid UTF-8, huge values, many children).
// After every load each parameter must be finite and within its range; every so often the
// processor must play a few blocks of finite audio, the morph must leave every parameter in
// range, and a save and load into a second processor must give back every value.
//
// Usage: StateFuzz [ITERATIONS] [--seed N] [--case NAME] [--dump FOLDER] [--list]
// The same arguments give the same blocks in the same order. Exits 1 when a check fails.
// --dump writes each block to FOLDER/ITERATION-CASE.state before loading it, for replaying one
// (molvane-render --state takes such a file).

#include "core/PluginProcessor.h"
#include "../TestHelpers.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
using Bytes = std::vector<std::uint8_t>;

// A plain number on the command line replaces this. With 0 the loop in main runs no load at all
// and the program exits 0.
constexpr int defaultIterations = 20000;
constexpr std::uint64_t defaultSeed = 20261216;
constexpr int checkEvery = 16;            // play, morph and round trip after every 16th load
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int stallSeconds = 120;         // one load taking longer than this is a hang
// Compared with the resident size of the whole process, so the corpus, the processors and the
// test's own blocks count towards it too.
constexpr long maxResidentMegabytes = 4096;
// putLittleEndian stores the low byte first, so this value lands in the block as 56 43 32 21,
// which reads "VC2!" in file order.
constexpr std::uint32_t wrapperMagic = 0x21324356; // "VC2!"

// ---- what is running, for the report when the process dies --------------------------------------

std::atomic<const char*> currentCase { "setup" };
// Stays at -1 while the corpus is built, so a report from that phase reads "case 'setup',
// iteration -1". The main thread writes both variables; the watchdog thread and the signal handler
// read them, hence the atomics.
std::atomic<long> currentIteration { -1 };

// The result of write is dropped on purpose: when even stderr fails there is nowhere left to
// report it. The "!" keeps compilers from warning about an ignored result, which a bare cast to
// void does not always do.
void writeText (const char* text) { (void) ! ::write (STDERR_FILENO, text, std::strlen (text)); }

// Formats by hand, because printf and std::to_string may lock or allocate, which a signal handler
// must not do. Digits are filled in from the end of the buffer: for -1 the zero byte goes to index
// 23, '1' to 22 and '-' to 21, and the text starts at 21.
void writeNumber (long n)
{
    // Room for the longest case: a 64-bit long has at most 19 digits, plus a sign and the zero
    // byte, 21 in all.
    char digits[24];
    int i = (int) sizeof digits;
    digits[--i] = '\0';
    const bool negative = n < 0;
    // Negating in unsigned arithmetic is defined for the smallest long too, whose positive
    // counterpart does not fit in a long.
    unsigned long u = negative ? 0ul - (unsigned long) n : (unsigned long) n;
    // The body runs before the test, so 0 still prints one digit. Stopping at i == 1 leaves index
    // 0 free for the sign.
    do
    {
        digits[--i] = (char) ('0' + u % 10);
        u /= 10;
    } while (u != 0 && i > 1);
    if (negative)
        digits[--i] = '-';
    writeText (digits + i);
}

// Async-signal-safe: fixed strings and write() only.
void reportWhereWeAre (const char* what)
{
    writeText ("StateFuzz: ");
    writeText (what);
    writeText (" in case '");
    writeText (currentCase.load());
    writeText ("', iteration ");
    writeNumber (currentIteration.load());
    writeText ("\n");
}

#if defined(__SANITIZE_ADDRESS__)
// With AddressSanitizer this callback adds the case and iteration to the sanitizer's own report,
// and no signal handlers are installed here, so that the sanitizer's stay in place.
void onSanitizerDeath() { reportWhereWeAre ("sanitizer report"); }
#else
// After the report the signal is raised again with its default action, so the process still dies
// of the original signal and the caller sees that in its exit status instead of a normal exit.
void onFatalSignal (int signalNumber)
{
    reportWhereWeAre (signalNumber == SIGSEGV ? "crashed (SIGSEGV, often a stack overflow)" : "crashed");
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
#endif

// Must run on the thread that loads the blocks, because an alternate signal stack belongs to the
// thread that calls sigaltstack. main calls it before anything else that could crash, so the setup
// phase is covered as well.
void installCrashReport()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback (onSanitizerDeath);
#else
    // A stack overflow leaves no stack for the handler: it runs on one of its own.
    static std::vector<char> altStack (1 << 16);
    // The buffer above is static because the kernel keeps using its address after this function
    // has returned.
    stack_t ss {};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack (&ss, nullptr);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    // SA_ONSTACK makes the handler use the alternate stack; without it, sigaltstack has no effect
    // on this handler. SA_RESETHAND restores the default action on entry, so a second crash inside
    // the handler ends the process instead of looping.
    action.sa_flags = (int) (SA_ONSTACK | SA_RESETHAND);
    for (int s : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        sigaction (s, &action, nullptr);
#endif
}

// Reads the second field of statm, the resident pages, and converts it: 262144 pages of 4096 bytes
// are 262144 * 4 / 1024 = 1024 MB. Where the file cannot be opened or parsed the result is 0, and
// the memory limit then does not trigger.
long residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * (sysconf (_SC_PAGESIZE) / 1024) / 1024;
}

// A load that hangs or eats the machine's memory fails the run with its case named, rather
// than running into the test's time limit or the machine's memory.
class Watchdog
{
public:
    Watchdog() : thread ([this] { run(); }) {}
    // The thread looks at stop once per round, so joining can take about a quarter of a second.
    ~Watchdog()
    {
        stop = true;
        thread.join();
    }

private:
    // Polls four times a second. Progress means that currentIteration has changed, so the time
    // limit covers a whole iteration: making the block, loading it and running the checks that
    // follow.
    void run()
    {
        // Differs from the initial -1 of currentIteration, so the first poll counts as progress
        // and the setup phase gets its full time from there.
        long lastIteration = -2;
        auto since = std::chrono::steady_clock::now();
        while (! stop)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
            const long iteration = currentIteration.load();
            const auto now = std::chrono::steady_clock::now();
            if (iteration != lastIteration)
            {
                lastIteration = iteration;
                since = now;
            }
            else if (now - since > std::chrono::seconds (stallSeconds))
            {
                reportWhereWeAre (("no progress for " + std::to_string (stallSeconds) + " s (a hang)").c_str());
                // _Exit runs no destructors or exit handlers. The main thread may be stuck inside
                // a load, and an orderly shutdown could wait for it or destroy objects it is still
                // using. Status 1 is the same as for a failed check.
                std::_Exit (1);
            }
            if (residentMegabytes() > maxResidentMegabytes)
            {
                reportWhereWeAre (("over " + std::to_string (maxResidentMegabytes) + " MB of memory in use").c_str());
                std::_Exit (1);
            }
        }
    }

    // Declared before the thread, and it must stay so: members are initialised in this order, and
    // the thread reads stop as soon as it starts.
    std::atomic<bool> stop { false };
    std::thread thread;
};

// ---- deterministic randomness -------------------------------------------------------------

class Rng
{
public:
    // The C++ standard fixes the sequence this engine gives for a seed, whereas the results of the
    // standard distributions may differ between libraries; the methods below therefore do their
    // own arithmetic. The number of draws matters: one more or one fewer anywhere shifts every
    // later pick of the run.
    explicit Rng (std::uint64_t seed) : engine (seed) {}

    std::uint64_t bits() { return engine(); }
    // Gives 0 to n - 1. For n of 1 or less it gives 0 without drawing from the engine, so a choice
    // among one item does not advance the sequence.
    int below (int n) { return n <= 1 ? 0 : (int) (engine() % (std::uint64_t) n); }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result is at least 0 and below 1, so chance (0) is never true and chance (1) is always true.
    double unit() { return (double) (engine() >> 11) * 0x1.0p-53; }
    bool chance (double p) { return unit() < p; }
    std::uint8_t byte() { return (std::uint8_t) engine(); }

    // Spread evenly over orders of magnitude, so most picks are small and some are huge.
    std::size_t logUniform (std::size_t lo, std::size_t hi)
    {
        // lo must be at least 1, as it is divided by. For lo = 64 and hi = 65536 the ratio is
        // 1024, so a draw of 0.5 gives 64 * 32 = 2048: half the picks lie below that. The clamp
        // catches rounding at either end.
        const double v = (double) lo * std::pow ((double) hi / (double) lo, unit());
        return std::clamp ((std::size_t) v, lo, hi);
    }

    // The list must not be empty, since below (0) is 0 and item 0 would be read. The result refers
    // into the list, which has to outlive it and stay unchanged while it is used.
    template <typename T>
    const T& pick (const std::vector<T>& items) { return items[(size_t) below ((int) items.size())]; }

private:
    std::mt19937_64 engine;
};

// ---- blocks ---------------------------------------------------------------------------------

void putLittleEndian (Bytes& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (std::uint8_t) (v >> (8 * i));
}

// The framework's wrapper: magic, the text's length with its zero byte, the text, a zero byte.
Bytes wrap (const std::string& text, bool terminated = true)
{
    Bytes b (8);
    putLittleEndian (b, 0, wrapperMagic);
    putLittleEndian (b, 4, (std::uint32_t) (text.size() + (terminated ? 1 : 0)));
    b.insert (b.end(), text.begin(), text.end());
    if (terminated)
        b.push_back (0);
    return b;
}

// Copies the data out, because the MemoryBlock that owns it ends with this function.
Bytes saveState (MolvaneTindrelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// The reverse of wrap for a valid block: skips the 8 header bytes and cuts at the first zero byte,
// so that wrap can add its own again. A block with nothing after the header gives an empty text.
std::string textOf (const Bytes& block)
{
    if (block.size() <= 8)
        return {};
    std::string text (block.begin() + 8, block.end());
    if (const auto zero = text.find ('\0'); zero != std::string::npos)
        text.resize (zero);
    return text;
}

// The attributes of an XML text: where each value starts and ends, and the attribute's name.
struct Attribute
{
    std::string name;
    size_t nameStart, valueStart, valueEnd;
};

// A plain text scan for =" and not an XML parser, so it also works on text that earlier edits have
// damaged. In <P id="won"/> it finds nameStart 3, valueStart 7 and valueEnd 10, the index of the
// closing quote. The positions hold for this exact text: callers scan again after each edit.
std::vector<Attribute> attributesOf (const std::string& xml)
{
    std::vector<Attribute> found;
    for (size_t q = xml.find ("=\""); q != std::string::npos; q = xml.find ("=\"", q + 2))
    {
        size_t n = q;
        while (n > 0 && (std::isalnum ((unsigned char) xml[n - 1]) || xml[n - 1] == '_'))
            --n;
        const size_t end = xml.find ('"', q + 2);
        // Skips a match without a name or closing quote. The comparisons also pass over names that
        // begin with "version" or "encoding", which keeps the edits away from the XML declaration.
        if (n == q || end == std::string::npos || xml.compare (n, 7, "version") == 0 || xml.compare (n, 8, "encoding") == 0)
            continue;
        found.push_back ({ xml.substr (n, q - n), n, q + 2, end });
    }
    return found;
}

// Attributes holding numbers the loader reads: parameter values, routes, scene slots and values.
std::vector<Attribute> numericAttributesOf (const std::string& xml)
{
    auto all = attributesOf (xml);
    // Whatever is not called "id" counts as a number, so a new attribute holding text would be
    // edited as a number until it is excluded here.
    all.erase (std::remove_if (all.begin(), all.end(), [] (const Attribute& a) { return a.name == "id"; }), all.end());
    return all;
}

// Positions right after an element's opening tag, where a child may go.
std::vector<size_t> childPositionsOf (const std::string& xml)
{
    std::vector<size_t> found;
    for (size_t lt = xml.find ('<'); lt != std::string::npos; lt = xml.find ('<', lt + 1))
    {
        // Passes over declarations, closing tags, comments and DOCTYPEs. A self-closing tag does
        // count; the position after it lies in its parent, so what is inserted there becomes a
        // sibling.
        if (lt + 1 >= xml.size() || xml[lt + 1] == '?' || xml[lt + 1] == '/' || xml[lt + 1] == '!')
            continue;
        const size_t gt = xml.find ('>', lt);
        if (gt == std::string::npos)
            break;
        // The character before each position is thus the tag's '>', which "many-attributes" relies
        // on. The position may equal the text's length, which insert accepts.
        found.push_back (gt + 1);
    }
    return found;
}

// The position right after the root element's opening tag.
size_t insideRoot (const std::string& xml)
{
    // A DOCTYPE added earlier does not disturb this, since "<!DOCTYPE PARAMS" does not contain
    // "<PARAMS". Without a root tag the result is 0, the start of the text.
    const size_t root = xml.find ("<PARAMS");
    const size_t gt = root == std::string::npos ? std::string::npos : xml.find ('>', root);
    return gt == std::string::npos ? 0 : gt + 1;
}

std::string repeatString (const std::string& s, size_t times)
{
    std::string out;
    // Some cases repeat a string hundreds of thousands of times or more; reserving the full size
    // first avoids growing and copying the result along the way.
    out.reserve (s.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

// Numbers that a number parser, an int conversion or a float conversion might choke on.
const std::vector<std::string> hostileNumbers {
    "1e9999999999", "-1e9999999999", "1e-9999999999", "1e+99999999999999999999", "9e2147483647",
    "1e2147483648", "1e-2147483649", "1e308", "-1e308", "1e39", "3.5e38", "1e-320", "4.9e-324",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
    "9223372036854775807", "9223372036854775808", "-9223372036854775808", "18446744073709551616",
    "99999999999999999999999999999999999999", "nan", "NaN", "-nan", "inf", "-inf", "Infinity",
    "-Infinity", "0x7fffffff", "0xffffffff", "-0", "-0.0", "+1", "1.", ".5", "5e", "e5", "--1",
    "1e", "1e+", "0.5.5", "1,5", "   0.5", "0.5   ", "", " ", "-", "+", ".", "2", "-1", "1.0000001",
    "0.99999999999999999", "1.7976931348623157e308", "00000000000000000000000000000.5"
};

// Byte sequences that are not valid UTF-8.
const std::vector<std::string> invalidUtf8 {
    "\xff", "\xfe", "\x80", "\xbf", "\xc0\x80", "\xc1\xbf", "\xc2", "\xe2\x82", "\xe0\x80\x80",
    "\xed\xa0\x80", "\xf0\x82\x82\xac", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xfc\x84\x80\x80\x80\x80",
    "\xf0", "\xf0\x9f", "\xf0\x9f\x98", "\xc3", "\xe2"
};

// ---- the cases ------------------------------------------------------------------------------

struct Corpus
{
    // blocks and texts run in parallel: texts[i] is the XML inside blocks[i]. Cases that damage
    // bytes start from a block, cases that edit XML start from a text and wrap it again.
    std::vector<Bytes> blocks;
    std::vector<std::string> texts;
};

struct Case
{
    // Must be a string that lives as long as the program, such as a literal: currentCase keeps the
    // bare pointer for the crash report and the watchdog.
    const char* name;
    // Takes its randomness from the Rng passed in and leaves the corpus as it is, so a block
    // depends only on the seed and the draws made before it.
    std::function<Bytes (Rng&, const Corpus&)> make;
};

// Replaces the value of one attribute of the text.
std::string withValue (const std::string& xml, const Attribute& a, const std::string& value)
{
    // The positions in a must come from this same xml. The result is a new text, in which the
    // positions of later attributes have moved if the value's length has changed.
    return xml.substr (0, a.valueStart) + value + xml.substr (a.valueEnd);
}

// Builds the table that main picks from. Adding, removing or reordering cases changes which case a
// given draw selects, and so the blocks that a seed produces.
std::vector<Case> makeCases()
{
    std::vector<Case> cases;

    cases.push_back ({ "random-bytes", [] (Rng& r, const Corpus&)
    {
        // 0 to 65535 bytes: subtracting 1 lets the empty block occur, which logUniform alone
        // cannot give because its lower bound must be at least 1.
        Bytes b (r.logUniform (1, 1 << 16) - 1);
        for (auto& x : b)
            x = r.byte();
        return b;
    } });

    cases.push_back ({ "random-after-magic", [] (Rng& r, const Corpus&)
    {
        // At least the 8 header bytes, so both fields can be written. Half the blocks then carry a
        // length that matches their size; the others keep a random one.
        Bytes b (8 + r.logUniform (1, 1 << 16) - 1);
        for (auto& x : b)
            x = r.byte();
        putLittleEndian (b, 0, wrapperMagic);
        if (r.chance (0.5))
            putLittleEndian (b, 4, (std::uint32_t) (b.size() - 8));
        return b;
    } });

    cases.push_back ({ "truncated", [] (Rng& r, const Corpus& c)
    {
        Bytes b = r.pick (c.blocks);
        // Any length from 0 to the full size, so the cut can fall within the header and can also
        // leave the block whole.
        b.resize ((size_t) r.below ((int) b.size() + 1));
        return b;
    } });

    cases.push_back ({ "bit-flips", [] (Rng& r, const Corpus& c)
    {
        Bytes b = r.pick (c.blocks);
        // One to 4 flips, or one to 64. The header is not spared, and a bit hit twice returns to
        // its old value.
        const int flips = 1 + r.below (r.chance (0.5) ? 4 : 64);
        for (int i = 0; i < flips; ++i)
            b[(size_t) r.below ((int) b.size())] ^= (std::uint8_t) (1u << r.below (8));
        return b;
    } });

    cases.push_back ({ "spliced", [] (Rng& r, const Corpus& c)
    {
        const Bytes& a = r.pick (c.blocks);
        const Bytes& other = r.pick (c.blocks);
        // Keeps a's header and a random part of its text, then continues at an unrelated point of
        // the other text. For an a of 108 bytes, 8 to 107 are kept. Unless the length is rewritten
        // below, it is still the one of a, which rarely fits the result.
        Bytes b (a.begin(), a.begin() + 8 + r.below ((int) a.size() - 8));
        b.insert (b.end(), other.begin() + 8 + r.below ((int) other.size() - 8), other.end());
        if (r.chance (0.5))
            putLittleEndian (b, 4, (std::uint32_t) (b.size() - 8));
        return b;
    } });

    cases.push_back ({ "size-field", [] (Rng& r, const Corpus& c)
    {
        Bytes b = r.pick (c.blocks);
        const auto real = (std::uint32_t) (b.size() - 8);
        // Lengths just beside the real one, half and double it, and the edges of 32 bits:
        // 0x80000000 and above turn negative in a reader that uses a signed int, 0xffffffff for
        // instance into -1.
        const std::vector<std::uint32_t> sizes { 0, 1, 2, real - 1, real + 1, real / 2, real * 2, 0x7fffffffu, 0x80000000u,
                                                 0xffffffffu, 0xfffffffeu, (std::uint32_t) r.bits() };
        putLittleEndian (b, 4, r.pick (sizes));
        if (r.chance (0.3))
            b.resize (8 + (size_t) r.below ((int) real));      // and the block shorter than both
        if (r.chance (0.2) && ! b.empty())
            b.pop_back();                                     // no terminating zero
        return b;
    } });

    cases.push_back ({ "duplicate-attributes", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        const int copies = 1 + r.below (8);
        for (int i = 0; i < copies; ++i)
        {
            // Scanned again for each copy, because the insertion before it moved the positions. A
            // copy can therefore be picked and duplicated in its turn.
            const auto attributes = attributesOf (xml);
            const auto& a = r.pick (attributes);
            const std::string value = r.chance (0.7) ? r.pick (hostileNumbers) : xml.substr (a.valueStart, a.valueEnd - a.valueStart);
            const std::string copy = a.name + "=\"" + value + "\" ";
            // Before or after the original, so both first-wins and last-wins readers are caught.
            const size_t at = r.chance (0.5) ? a.nameStart : a.valueEnd + 1;
            // Placed after the original without a leading space, the copy touches the closing
            // quote, which well-formed XML does not allow; the loader meets both spellings.
            xml.insert (at, r.chance (0.5) ? copy : " " + copy);
        }
        return wrap (xml);
    } });

    cases.push_back ({ "deep-nesting", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        // Up to 262144 levels. A reader or a destructor that calls itself once per level needs
        // that many stack frames.
        const size_t depth = r.logUniform (16, 1 << 18);
        const std::vector<std::string> tags { "a", "PARAM", "SCENE", "PARAMS" };
        const std::string& tag = r.pick (tags);
        const bool closed = r.chance (0.7);
        std::string nest = repeatString ("<" + tag + (r.chance (0.5) ? " id=\"won\" value=\"1\"" : "") + ">", depth);
        // Left open in the other cases, the nest makes the next closing tag of the original text
        // meet the wrong element, or the text end while elements are still open.
        if (closed)
            nest += repeatString ("</" + tag + ">", depth);
        const auto places = childPositionsOf (xml);
        xml.insert (r.chance (0.5) ? insideRoot (xml) : r.pick (places), nest);
        return wrap (xml);
    } });

    cases.push_back ({ "doctype-entities", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        std::string declarations;
        std::string reference = "&e;";
        switch (r.below (7))
        {
            case 0: // exponential expansion: each entity ten of the one before
            {
                // Two to 11 levels. The innermost entity is 3 characters and each level multiplies
                // by ten, so level 2 expands to 300 characters and level 11 to 300 thousand
                // million, from a declaration of little more than a thousand characters.
                const int levels = 2 + r.below (10);
                declarations = "<!ENTITY e0 \"lol\">";
                for (int i = 1; i <= levels; ++i)
                    declarations += "<!ENTITY e" + std::to_string (i) + " \"" + repeatString ("&e" + std::to_string (i - 1) + ";", 10) + "\">";
                reference = "&e" + std::to_string (levels) + ";";
                break;
            }
            case 1: declarations = "<!ENTITY e \"&e;\">"; break;                                 // refers to itself
            case 2: declarations = "<!ENTITY e \"&f;\"><!ENTITY f \"&e;\">"; break;               // to each other
            case 3: declarations = "<!ENTITY e SYSTEM \"/dev/zero\">"; break;                     // an endless file
            case 4: declarations = "<!ENTITY e SYSTEM \"file:///etc/passwd\">"; break;
            case 5: declarations = "<!ENTITY % p \"<!ENTITY e '0.5'>\"> %p;"; break;             // parameter entity
            default: declarations = "<!ENTITY e \"0." + repeatString ("9", r.logUniform (1, 1 << 16)) + "\">"; break;
        }
        const std::string doctype = "<!DOCTYPE PARAMS [" + declarations + "]>";
        const size_t afterDeclaration = xml.find ("?>");
        // An XML declaration has to come first in a document, so the DOCTYPE goes right after its
        // "?>", or to the very start when there is none.
        xml.insert (afterDeclaration == std::string::npos ? 0 : afterDeclaration + 2, doctype);
        // The entity used where a number, a tag's text or an identifier is read.
        const int uses = 1 + r.below (4);
        for (int i = 0; i < uses; ++i)
        {
            // The declarations have a space and not '=' before their quotes, so this scan finds
            // the attributes of the elements and none in the DOCTYPE.
            const auto now = attributesOf (xml);
            xml = withValue (xml, r.pick (now), reference);
        }
        if (r.chance (0.3))
            xml.insert (insideRoot (xml), reference);
        return wrap (xml);
    } });

    cases.push_back ({ "huge-numbers", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        const int edits = 1 + r.below (6);
        for (int i = 0; i < edits; ++i)
        {
            // Scanned again for each edit, as the new value may be longer or shorter than the old
            // one. The same attribute can be picked twice.
            const auto attributes = numericAttributesOf (xml);
            xml = withValue (xml, r.pick (attributes), r.pick (hostileNumbers));
        }
        return wrap (xml);
    } });

    cases.push_back ({ "invalid-utf8-in-numbers", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        const int edits = 1 + r.below (4);
        for (int i = 0; i < edits; ++i)
        {
            const auto attributes = numericAttributesOf (xml);
            const auto& a = r.pick (attributes);
            // From before the first character of the value to after its last: the added 1 includes
            // the end position.
            const size_t at = a.valueStart + (size_t) r.below ((int) (a.valueEnd - a.valueStart) + 1);
            xml.insert (at, r.pick (invalidUtf8));
        }
        // Sometimes the very last byte of the block is the start of a multi-byte sequence.
        const bool endsInside = r.chance (0.25);
        if (endsInside)
            xml += r.pick (invalidUtf8);
        // Without a zero byte behind it, a sequence cut short ends the block itself: "\xe2\x82"
        // announces three bytes and has two. A decoder that trusts the first byte reads beyond the
        // block, which main's copy of the exact size brings to light.
        return wrap (xml, ! endsInside);
    } });

    cases.push_back ({ "long-attribute-value", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        const size_t length = r.logUniform (256, 1 << 22);
        std::string value;
        switch (r.below (5))
        {
            case 0: value = "0." + repeatString ("3", length); break;
            case 1: value = repeatString ("9", length); break;
            // A plain 1 in a costly spelling: with length 256 it is 1 followed by 256 zeros, times
            // 10^-256. A parser that handles the digits and the exponent separately overflows or
            // loses the value on the way.
            case 2: value = "1" + repeatString ("0", length) + "e-" + std::to_string (length); break;
            case 3: value = repeatString (" ", length) + "0.5"; break;
            default: value = repeatString ("won", length / 3); break;
        }
        const auto attributes = attributesOf (xml);
        return wrap (withValue (xml, r.pick (attributes), value));
    } });

    cases.push_back ({ "many-children", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        const size_t count = r.logUniform (64, 1 << 17);
        std::string children;
        switch (r.below (4))
        {
            case 0: children = repeatString ("<PARAM id=\"won\" value=\"1.0\"/>", count); break;
            case 1:
                // The scene indices run from -1 to 4, to reach below the first scene and around
                // the others. The route is any int, negative ones included.
                for (size_t i = 0; i < count; ++i)
                    children += "<SCENE idx=\"" + std::to_string (r.below (6) - 1) + "\" route=\"" + std::to_string ((int) r.bits())
                              + "\" gsize=\"" + r.pick (hostileNumbers) + "\"/>";
                break;
            case 2: children = repeatString ("<x/>", count); break;
            default:
                for (size_t i = 0; i < count; ++i)
                    children += "<PARAM id=\"p" + std::to_string (i) + "\" value=\"" + std::to_string (i) + "\"/>";
                break;
        }
        // Inserted straight after the root's opening tag, so the new children come before the ones
        // the state already had.
        xml.insert (insideRoot (xml), children);
        return wrap (xml);
    } });

    cases.push_back ({ "many-attributes", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        const size_t count = r.logUniform (64, 1 << 16);
        std::string attributes;
        // The names are numbered and so differ from one another: this case is about their count,
        // and duplicates have a case of their own.
        for (size_t i = 0; i < count; ++i)
            attributes += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
        const auto places = childPositionsOf (xml);
        // Steps back onto the tag's '>', and below also over the '/' of a self-closing tag, so the
        // attributes end up inside the tag: in <x/> they go between 'x' and '/'.
        size_t at = r.pick (places) - 1;
        if (at > 0 && xml[at - 1] == '/')
            --at;
        xml.insert (at, attributes);
        return wrap (xml);
    } });

    cases.push_back ({ "markup-edits", [] (Rng& r, const Corpus& c)
    {
        std::string xml = r.pick (c.texts);
        // The zero byte is built with an explicit length, because a literal "\0" would become an
        // empty string. wrap counts it as part of the text, so the length field then reaches past
        // the first zero.
        const std::vector<std::string> pieces {
            "<![CDATA[" + std::string (64, ']') + "]]>", "<!-- comment -->", "<!--", "<?pi data?>", "&amp;", "&#0;",
            "&#x110000;", "&#99999999999;", "&#xffffffffff;", "&unknown;", "&", "<", ">", "</PARAMS>", "<PARAMS>",
            "</PARAM>", "<SCENE idx=\"0\">", "\"", "'", "=", " value=", std::string (1, '\0'), "<params>", "<?xml version=\"1.0\"?>"
        };
        const int edits = 1 + r.below (6);
        for (int i = 0; i < edits; ++i)
        {
            // Drawn anew for each edit, since the text grows and shrinks. The position may be the
            // end of the text, where erase removes nothing and insert appends.
            const size_t at = (size_t) r.below ((int) xml.size() + 1);
            switch (r.below (3))
            {
                case 0: xml.insert (at, r.pick (pieces)); break;
                case 1: xml.erase (at, (size_t) r.below (64)); break;
                default:
                {
                    const size_t from = (size_t) r.below ((int) xml.size() + 1);
                    // substr makes a separate copy first, so the text can be inserted into itself.
                    xml.insert (at, xml.substr (from, (size_t) r.below (256)));
                    break;
                }
            }
        }
        return wrap (xml);
    } });

    return cases;
}

// ---- the processor under test ---------------------------------------------------------------

struct Failures
{
    int count = 0;

    void fail (const char* caseName, long iteration, const std::string& what)
    {
        // Counts every failure but prints the first 20, so that one broken parameter does not
        // flood the output. The count decides the exit status of main.
        if (++count <= 20)
            std::cerr << "StateFuzz: FAIL in case '" << caseName << "', iteration " << iteration << ": " << what << std::endl;
    }
};

// Prefers the parameter ID, which is what the other messages and the saved state use; a parameter
// without one is named by its display name, cut to 64 characters.
std::string describeParameter (juce::AudioProcessorParameter* p)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        return ranged->getParameterID().toStdString();
    return p->getName (64).toStdString();
}

// Every parameter finite and in range, normalised and plain; returns what is wrong, or nothing.
std::string checkParameters (MolvaneTindrelAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        // isfinite is needed beside the range test: comparisons with NaN are false, so NaN would
        // pass as neither below 0 nor above 1.
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return "parameter '" + describeParameter (parameter) + "' reads " + std::to_string (v) + " normalised";
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // The plain value is held apart from the normalised one that getValue returns, so a
            // load could leave one valid and the other not; both are therefore checked.
            const float plain = p.parameters().getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            if (! std::isfinite (plain) || plain < range.start || plain > range.end)
                return "parameter '" + describeParameter (parameter) + "' holds " + std::to_string (plain) + " on the audio thread";
        }
    }
    return {};
}

std::string playBlocks (MolvaneTindrelAudioProcessor& p, Rng& r)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < blockSize; ++j)
                buffer.setSample (ch, j, (float) (r.unit() - 0.5));
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < blockSize; ++j)
                if (! std::isfinite (buffer.getSample (ch, j)))
                    return "processBlock gave " + std::to_string (buffer.getSample (ch, j)) + " at sample " + std::to_string (j);
    }
    return {};
}

// A plain comparison says that NaN differs from itself, so a NaN that came back as NaN would be
// reported as a changed scene value.
bool sameFloat (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); }

// Saves p and loads the block into q, whose parameters were set elsewhere first: q must then
// hold every parameter value and every stored scene of p.
std::string roundTrip (MolvaneTindrelAudioProcessor& p, MolvaneTindrelAudioProcessor& q, Rng& r)
{
    // Without this, a parameter missing from the saved state could go unnoticed, because q might
    // already hold the same default or the value of an earlier round trip.
    for (auto* parameter : q.getParameters())
        parameter->setValueNotifyingHost ((float) r.unit());

    const Bytes block = saveState (p);
    q.setStateInformation (block.data(), (int) block.size());

    // A state holds plain values, so those must come back exactly, and each parameter must
    // read as its plain value normalised. (A switch a host left at 0.75 comes back as 1.)
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto& id = ranged->getParameterID();
        const float saved = p.parameters().getRawParameterValue (id)->load();
        const float loaded = q.parameters().getRawParameterValue (id)->load();
        const float normalised = q.parameters().getParameter (id)->getValue();
        // Exact comparison is intended: q's normalised value is held against the saved plain value
        // run through the same conversion, not against p's own normalised value, which may lie
        // between two steps.
        if (loaded != saved || normalised != ranged->convertTo0to1 (saved))
            return "after a save and load, '" + id.toStdString() + "' holds " + std::to_string (loaded) + " (" + std::to_string (normalised)
                 + " normalised) instead of " + std::to_string (saved);
    }

    const auto& saved = p.scenes();
    const auto& loaded = q.scenes();
    for (int s = 0; s < SceneBank::numScenes; ++s)
    {
        // A scene that p has not stored is skipped, whatever q holds in its place.
        if (! saved.isStored (s))
            continue;
        if (! loaded.isStored (s) || loaded.route (s) != saved.route (s))
            return "after a save and load, scene " + std::to_string (s) + " is not stored or has another route";
        for (size_t i = 0; i < saved.values (s).size(); ++i)
            if (! sameFloat (saved.values (s)[i], loaded.values (s)[i]))
                return "after a save and load, scene " + std::to_string (s) + " value " + std::to_string (i) + " reads "
                     + std::to_string (loaded.values (s)[i]) + " instead of " + std::to_string (saved.values (s)[i]);
    }
    return {};
}

// A morph to a random position, as the editor's timer would apply it.
std::string morphSomewhere (MolvaneTindrelAudioProcessor& p, Rng& r)
{
    if (auto* morph = p.parameters().getParameter (IDs::morph))
        morph->setValueNotifyingHost ((float) r.unit());
    // Called directly because no message loop runs here, so a timer would not get to do it.
    p.applyMorph();
    const auto problem = checkParameters (p);
    return problem.empty() ? problem : "after a morph, " + problem;
}

// Valid states of every kind the plug-in writes: defaults, each preset, random settings,
// stored scenes and routes.
Corpus makeCorpus (Rng& r)
{
    Corpus corpus;
    MolvaneTindrelAudioProcessor source;
    // Looked up once and used for every state; the parameter belongs to source, which lives until
    // the end of this function.
    auto* seed = source.parameters().getParameter (IDs::sqseed);
    auto add = [&]
    {
        corpus.blocks.push_back (saveState (source));
        corpus.texts.push_back (textOf (corpus.blocks.back()));
    };

    add();
    for (int k = 0; k < source.getNumPrograms() + 4; ++k)
    {
        if (k < source.getNumPrograms())
            source.setCurrentProgram (k);
        else
            for (auto* parameter : source.getParameters())
                parameter->setValueNotifyingHost ((float) r.unit());
        // A preset draws its seed from the clock; the corpus must not.
        seed->setValueNotifyingHost ((float) r.unit());

        molvane::route::Route route = molvane::route::identity;
        // A Fisher-Yates shuffle: entry i is swapped with one of the entries 0 to i, itself
        // included, so each order of the six is about equally likely and the route stays a
        // permutation.
        for (int i = 5; i >= 1; --i)
            std::swap (route[(size_t) i], route[(size_t) r.below (i + 1)]);
        molvane::test::rig (source).routing().jumpTo (route, 0);
        for (int s = 0; s < MolvaneTindrelAudioProcessor::numScenes; ++s)
            if (r.chance (0.5))
                source.captureScene (s);
        add();
    }
    return corpus;
}

int usage()
{
    std::cerr << "usage: StateFuzz [ITERATIONS] [--seed N] [--case NAME] [--dump FOLDER] [--list]\n";
    // Differs from the 1 of a failed check, so a script can tell a wrong call from a finding.
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    long iterations = defaultIterations;
    std::uint64_t seed = defaultSeed;
    std::string only, dumpFolder;
    bool list = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option that lacks its value matches none of the branches, as it does not start with a
        // digit either, and ends in usage().
        if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull (argv[++i], nullptr, 10);
        else if (arg == "--case" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--dump" && i + 1 < argc)
            dumpFolder = argv[++i];
        else if (arg == "--list")
            list = true;
        else if (! arg.empty() && std::isdigit ((unsigned char) arg[0]))
            iterations = std::strtol (arg.c_str(), nullptr, 10);
        else
            return usage();
    }

    const auto cases = makeCases();
    if (list)
    {
        for (const auto& c : cases)
            std::cout << c.name << "\n";
        return 0;
    }
    // Pointers into cases, which must therefore stay unchanged from here on. The loop also works
    // out a case's index from such a pointer.
    std::vector<const Case*> chosen;
    for (const auto& c : cases)
        if (only.empty() || only == c.name)
            chosen.push_back (&c);
    if (chosen.empty())
    {
        std::cerr << "StateFuzz: no case named '" << only << "' (see --list)\n";
        return 2;
    }

    installCrashReport();
    // Created before the processors and so destroyed after them: a hang while they are built or
    // torn down is noticed too.
    Watchdog watchdog;

    // The processor's timer needs the message manager; no message loop runs.
    juce::ScopedJuceInitialiser_GUI juceSystem;
    // One generator serves the corpus, the choice of cases, the blocks and the checks, so the
    // whole run follows from the seed.
    Rng rng (seed);
    const Corpus corpus = makeCorpus (rng);

    // Both live for the whole run and are not reset between loads. A failure may therefore depend
    // on the blocks loaded before it, and not on the reported one alone.
    MolvaneTindrelAudioProcessor processor, other;
    processor.prepareToPlay (sampleRate, blockSize);
    for (auto* id : IDs::stageOn)
        processor.parameters().getParameter (id)->setValueNotifyingHost (1.0f);

    Failures failures;
    std::vector<long> perCase (cases.size()), failedPerCase (cases.size());
    const auto started = std::chrono::steady_clock::now();

    for (long i = 0; i < iterations; ++i)
    {
        // With --case there is one candidate, and below (1) draws nothing, so the run goes through
        // other blocks than those the same case gets in a full run. To replay a block of a full
        // run, dump it there.
        const Case& c = *chosen[(size_t) rng.below ((int) chosen.size())];
        // The position in the full table even when --case has narrowed the choice, because the
        // counters are indexed by that table.
        const auto index = (size_t) (&c - cases.data());
        currentCase = c.name;
        currentIteration = i;
        ++perCase[index];

        // A copy of exactly the block's size, so that reading past its end is caught.
        const Bytes block = c.make (rng, corpus);
        // getChildFile returns an absolute path unchanged, so the folder may be given relative to
        // the working directory or in full.
        if (! dumpFolder.empty())
            juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (dumpFolder)).getChildFile (juce::String (i) + "-" + c.name + ".state").replaceWithData (block.data(), block.size());
        std::unique_ptr<std::uint8_t[]> exact (new std::uint8_t[std::max<size_t> (block.size(), 1)]);
        std::copy (block.begin(), block.end(), exact.get());
        processor.setStateInformation (exact.get(), (int) block.size());

        std::string problem = checkParameters (processor);
        // The checks run in turn until one fails. Each draws from rng, playBlocks alone 4 * 2 *
        // 128 = 1024 times, so after a failure the skipped draws make the later blocks differ from
        // those of a run that passes.
        if (problem.empty() && i % checkEvery == 0)
        {
            problem = playBlocks (processor, rng);
            if (problem.empty())
                problem = morphSomewhere (processor, rng);
            if (problem.empty())
                problem = roundTrip (processor, other, rng);
        }
        if (! problem.empty())
        {
            ++failedPerCase[index];
            failures.fail (c.name, i, problem);
        }
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // A crash or hang from here on, including in the destructors, is then not blamed on the last
    // case.
    currentCase = "summary";
    for (size_t k = 0; k < cases.size(); ++k)
        if (perCase[k] > 0)
            std::cout << "  " << cases[k].name << ": " << perCase[k] << " blocks"
                      << (failedPerCase[k] > 0 ? ", " + std::to_string (failedPerCase[k]) + " FAILED" : std::string()) << "\n";
    std::cout << "StateFuzz: " << iterations << " blocks, seed " << seed << ", " << failures.count << " failed, "
              << juce::String (seconds, 1) << " s" << std::endl;
    return failures.count == 0 ? 0 : 1;
}
