// The main of a fuzz target without libFuzzer: replays inputs as an ordinary test.
//
//   fuzz_NAME [--seeds] [--mutate N] PATH...
//
// Every file under each PATH (a directory or a file; a missing path is skipped) runs once,
// in name order; --seeds also runs the target's seeds from the data set, and --mutate N runs
// N structure-aware mutations of every input besides (seeded by their number, so a failure
// repeats). The data set is KELVAX_FUZZ_DATA, or the one the tests generate. The line naming
// the input goes to standard error before it runs, so a crash report says which one it was.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_mutator.h"
#include "fuzz_support.h"
#include "test_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int s_mutations = 0;
long s_runs = 0;

void RunOne(const std::string& name, const std::vector<uint8_t>& bytes) {
    fprintf(stderr, "replay: %s (%zu bytes)\n", name.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    s_runs++;
    for (int k = 0; k < s_mutations; k++) {
        size_t room = std::max(bytes.size() * 4, static_cast<size_t>(4096));
        room = std::min(room, std::max(g_fuzzTarget.maxLen, bytes.size()));
        std::vector<uint8_t> m(bytes);
        m.resize(room);
        size_t n = FuzzMutateStructure(m.data(), bytes.size(), room, static_cast<unsigned>(k));
        if (n == 0)
            continue;
        m.resize(n);
        fprintf(stderr, "replay: %s mutation %d (%zu bytes)\n", name.c_str(), k, n);
        LLVMFuzzerTestOneInput(m.data(), m.size());
        s_runs++;
    }
}

void RunSeed(FuzzSeedSink*, const std::string& name, const std::vector<uint8_t>& bytes) {
    RunOne("seed " + name, bytes);
}

void RunPath(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        RunOne(path, FuzzReadFile(path));
        return;
    }
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        RunPath(path + "/" + n);
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("KELVAX_FUZZ_DATA"))
        setenv("KELVAX_FUZZ_DATA", GeneratedDataDir().c_str(), 1);
    LLVMFuzzerInitialize(&argc, &argv);
    bool seeds = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--seeds") == 0)
            seeds = true;
        else if (strcmp(argv[i], "--mutate") == 0 && i + 1 < argc)
            s_mutations = atoi(argv[++i]);
        else
            paths.push_back(argv[i]);
    }
    for (const std::string& p : paths)
        RunPath(p);
    if (seeds) {
        FuzzSeedSink sink = {RunSeed, getenv("KELVAX_FUZZ_DATA"), "", 0};
        g_fuzzTarget.seeds(&sink);
    }
    printf("fuzz_%s: %ld inputs replayed\n", g_fuzzTarget.name, s_runs);
    return 0;
}
