/*
 * Turns a code address into an object path, an offset and a readable function name. resolve()
 * first asks the dynamic loader which loaded segment holds the address, then asks dladdr() for a
 * name, and only when that gives none looks in the symbols read from the object's ELF file. Those
 * symbols are parsed once per path and kept in the StackSymbols instance, so later addresses in
 * the same object cost a binary search.
 */
#include "StackSymbols.h"

#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <link.h>
#include <unistd.h>

namespace molvane::test
{
namespace
{
std::string executablePath()
{
    char path[4096];
    // readlink() writes no terminating zero, so the string is built from the returned length. A
    // failure gives an empty path.
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return length > 0 ? std::string (path, (std::size_t) length) : std::string();
}

struct Mapping
{
    std::string path;
    // What the loader added to the file's own virtual addresses; 0 for an executable linked at a
    // fixed address.
    std::uintptr_t bias = 0;
    bool found = false;
};

Mapping findMapping (std::uintptr_t address)
{
    struct Search
    {
        std::uintptr_t address;
        Mapping result;
    } search { address, {} };

    dl_iterate_phdr ([] (dl_phdr_info* info, std::size_t, void* data)
                     {
                         auto& s = *static_cast<Search*> (data);
                         for (int i = 0; i < info->dlpi_phnum; ++i)
                         {
                             const auto& ph = info->dlpi_phdr[i];
                             if (ph.p_type != PT_LOAD)
                                 continue;
                             // With a bias of 0x7f0000000000 and a p_vaddr of 0x1000, a segment of
                             // 0x500 bytes covers 0x7f0000001000 up to, but not including,
                             // 0x7f0000001500.
                             const auto start = info->dlpi_addr + ph.p_vaddr;
                             if (s.address >= start && s.address < start + ph.p_memsz)
                             {
                                 s.result.path = info->dlpi_name != nullptr ? info->dlpi_name : "";
                                 s.result.bias = info->dlpi_addr;
                                 s.result.found = true;
                                 // A non-zero return ends the walk over the objects; 0 goes on to
                                 // the next.
                                 return 1;
                             }
                         }
                         return 0;
                     },
                     &search);

    // The loader reports the main executable with an empty name, which could not be opened to read
    // its symbols.
    if (search.result.found && search.result.path.empty())
        search.result.path = executablePath();
    return search.result;
}
} // namespace

struct StackSymbols::Table
{
    struct Function
    {
        std::uintptr_t start;
        std::uintptr_t size;
        std::string name;
    };
    std::vector<Function> functions; // sorted by start

    // An unreadable, non-ELF or 32-bit file, or one without section headers, leaves the list
    // empty, and find() then returns null for every offset.
    explicit Table (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> image { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
        if (image.size() < sizeof (Elf64_Ehdr))
            return;

        Elf64_Ehdr header;
        std::memcpy (&header, image.data(), sizeof (header));
        if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
            return;
        if (header.e_shoff == 0 || header.e_shoff + (std::size_t) header.e_shnum * sizeof (Elf64_Shdr) > image.size())
            return;

        std::vector<Elf64_Shdr> sections (header.e_shnum);
        std::memcpy (sections.data(), image.data() + header.e_shoff, sections.size() * sizeof (Elf64_Shdr));

        // The full symbol table names hidden and internal functions; stripped objects only have
        // the dynamic one.
        for (const auto wanted : { SHT_SYMTAB, SHT_DYNSYM })
        {
            for (const auto& section : sections)
            {
                // For a symbol table, sh_link is the index of the section holding its names.
                if (section.sh_type != (Elf64_Word) wanted || section.sh_link >= sections.size())
                    continue;
                const auto& strings = sections[section.sh_link];
                if (section.sh_offset + section.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size())
                    continue;

                const auto count = section.sh_size / sizeof (Elf64_Sym);
                for (std::size_t i = 0; i < count; ++i)
                {
                    Elf64_Sym symbol;
                    std::memcpy (&symbol, image.data() + section.sh_offset + i * sizeof (Elf64_Sym), sizeof (symbol));
                    const auto type = ELF64_ST_TYPE (symbol.st_info);
                    // Undefined symbols are imports whose code lies in another object, so they
                    // have no range here.
                    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF || symbol.st_value == 0
                        || symbol.st_name >= strings.sh_size)
                        continue;
                    const char* name = image.data() + strings.sh_offset + symbol.st_name;
                    // st_value is a virtual address as the file has it, without the bias, so
                    // find() must be given an offset with the bias taken off.
                    functions.push_back ({ symbol.st_value, symbol.st_size, name });
                }
            }
            if (! functions.empty())
                break;
        }

        // find() searches by halves and depends on this order.
        std::sort (functions.begin(), functions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    }

    const Function* find (std::uintptr_t offset) const
    {
        // This is the first function starting after the offset, so the one that may cover it comes
        // just before.
        auto it = std::upper_bound (functions.begin(), functions.end(), offset,
                                    [] (std::uintptr_t value, const Function& f) { return value < f.start; });
        while (it != functions.begin())
        {
            --it;
            // A size of 0 counts as one byte. With a sized entry at 0x100 of 0x40 bytes followed
            // by a zero-sized alias at 0x100, offset 0x120 misses the alias, steps back and
            // matches the sized one; 0x150 is past its end and gives null.
            if (offset < it->start + std::max<std::uintptr_t> (it->size, 1))
                return &*it;
            // Aliases share a start; a zero-sized one may hide the sized one before it.
            if (it->size != 0 && offset >= it->start + it->size)
                return nullptr;
        }
        return nullptr;
    }
};

// Defined here, where Table is complete: the map's unique_ptr members need the full type to delete
// it.
StackSymbols::StackSymbols() = default;
StackSymbols::~StackSymbols() = default;

StackSymbols::Table& StackSymbols::tableFor (const std::string& path)
{
    // The first use of a path inserts a null pointer, filled just below. A file that gave no
    // symbols is kept too and not read again.
    auto& table = tables[path];
    if (table == nullptr)
        table = std::make_unique<Table> (path);
    return *table;
}

StackFrame StackSymbols::resolve (const void* returnAddress)
{
    // A return address points after the call, possibly past the caller's last byte.
    const auto address = reinterpret_cast<std::uintptr_t> (returnAddress) - 1;

    StackFrame frame;
    const auto mapping = findMapping (address);
    if (! mapping.found)
        return frame;

    frame.object = mapping.path;
    // One less than the return address's own offset: bias 0x7f0000000000 and return address
    // 0x7f0000001235 give 0x1234, which falls inside the call instruction.
    frame.offset = address - mapping.bias;

    Dl_info info {};
    // dladdr() can succeed with a null dli_sname when it knows the object but no dynamic symbol
    // fits; the file's own table is tried then.
    if (dladdr (reinterpret_cast<void*> (address), &info) != 0 && info.dli_sname != nullptr)
        frame.function = demangle (info.dli_sname);
    else if (const auto* function = tableFor (mapping.path).find (frame.offset))
        frame.function = demangle (function->name.c_str());

    return frame;
}

std::string StackSymbols::baseName (const std::string& path)
{
    // "/usr/lib/a.so" gives "a.so"; a path without a slash comes back whole.
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string demangle (const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle (name, nullptr, nullptr, &status);
    // Names that are not mangled, such as "main" or other C functions, fail to demangle and are
    // returned unchanged.
    if (status != 0 || readable == nullptr)
        return name;
    std::string result (readable);
    // __cxa_demangle() allocates its result with malloc(), so it is copied and then released with
    // free().
    std::free (readable);
    return result;
}

std::vector<std::string> loadedObjects()
{
    std::vector<std::string> paths;
    dl_iterate_phdr ([] (dl_phdr_info* info, std::size_t, void* data)
                     {
                         auto& list = *static_cast<std::vector<std::string>*> (data);
                         // The main executable's empty name is skipped here, not replaced by its
                         // path as in findMapping().
                         if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                             list.emplace_back (info->dlpi_name);
                         return 0;
                     },
                     &paths);
    return paths;
}
} // namespace molvane::test
