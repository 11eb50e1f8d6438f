#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace molvane::test
{
struct StackFrame
{
    std::string object;   // the executable's or shared object's full path, empty if unmapped
    std::string function; // demangled, empty if no symbol covers the address
    std::uintptr_t offset = 0; // from the object's load address, for addr2line
};

// Resolves return addresses to the object they are in and the function around them. Names come
// from dladdr() where the object exports one, else from the object's own symbol table, so the
// hidden functions of a plug-in and the host's internal functions are named too.
// It allocates freely: use it only after counting.
class StackSymbols
{
public:
    StackSymbols();
    ~StackSymbols();

    StackFrame resolve (const void* returnAddress);

    static std::string baseName (const std::string& path);

private:
    struct Table;
    Table& tableFor (const std::string& path);
    std::map<std::string, std::unique_ptr<Table>> tables;
};

std::string demangle (const char* name);

// Full paths of all objects currently loaded into the process.
std::vector<std::string> loadedObjects();
} // namespace molvane::test
