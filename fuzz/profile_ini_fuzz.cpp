// Reads arbitrary bytes as a profile file, then changes the first profile it lists; the text
// must read back as it was written and every change must be seen by the next read.
#include "traceaddin/IniFile.h"
#include "traceaddin/ProfileStore.h"

#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    ProfileStore store;
    store.Load("fuzz input", input);
    Check(store.Names().size() <= ProfileStore::kMaxProfiles);

    IniFile file = IniFile::Parse(input);
    std::string text = file.Text();
    Check(IniFile::Parse(text).Text() == text);
    std::vector<std::string> names = file.SectionNames();
    if (names.empty())
        return 0;
    file.SetValue(names.front(), "ModuleFlag", "101");
    IniFile changed = IniFile::Parse(file.Text());
    Check(changed.Value(names.front(), "ModuleFlag") == "101");
    Check(changed.RemoveSection(names.front()) && !changed.HasSection(names.front()));
    return 0;
}
