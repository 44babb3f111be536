// SPDX-License-Identifier: GPL-3.0-or-later
// The library's dynamic symbol table: exactly the names of its public header, and the SONAME.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// Only standard output is collected and the exit status is dropped, so a failing command shows up
// just as missing text.
std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

// Names that the sanitizers' instrumentation and the linker add on their own.
bool notTheLibrarys(const std::string& name) {
    if (name == "__bss_start" || name == "_edata" || name == "_end") return true;
    for (const char* prefix :
         {"__asan", "___asan", "__ubsan", "__tsan", "__odr_asan", "__sanitizer", "__sancov"}) {
        // Searching back from position 0 can match only at the start, which makes this a prefix
        // test.
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

}   // namespace

TEST(TickwellLibraryTest, ExportsOnlyItsNames) {
    std::istringstream table(run("nm -D --defined-only '" TICKWELL_LIBRARY "'"));
    std::set<std::string> names;
    std::string line;
    while (std::getline(table, line)) {
        // The name is the last column: "0000000000001139 T WEP" gives "WEP". Without a space, npos
        // + 1 wraps to 0 and keeps the whole line.
        const std::string name = line.substr(line.find_last_of(' ') + 1);
        if (!name.empty() && !notTheLibrarys(name)) names.insert(name);
    }
    const std::set<std::string> expected{
        "SYSTEMTIMERMAKE", "GETTICKNUM", "RESETTICKNUM",           "GETSECS",    "SETACTIVE", "SENDTHRU",
        "SETMIDIIN",       "WEP",        "TICKWELL_TimerCallback", "GETTICKPAIR"};
    // Equality catches a missing export as well as an extra one, and empty output from nm fails
    // too.
    EXPECT_EQ(names, expected);
}

TEST(TickwellLibraryTest, SonameIsLibtickwellSo1) {
    // The run of spaces is objdump's column padding and has to match exactly.
    EXPECT_NE(run("objdump -p '" TICKWELL_LIBRARY "'").find("SONAME               libtickwell.so.1"),
              std::string::npos);
}
