// kelvax-datagen OUT_DIR [--force]: writes the generated data set.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "datagen.h"
#include "gen_layout.h"

#ifndef KELVAX_VERSION
#define KELVAX_VERSION "0.0.0"
#endif

static void Usage() {
    printf("Usage: kelvax-datagen [--force] OUT_DIR\n"
           "Writes the generated Kelvax data set into OUT_DIR.\n"
           "  --force     write even into a non-empty directory the generator did not make\n"
           "  --help      show this help\n"
           "  --version   show the version\n");
}

// 1 when the directory holds anything but "." and "..".
static int DirHasEntries(const char* path) {
    DIR* d = opendir(path);
    // An unopenable directory counts as empty, so a refusal to write rests only on entries that
    // could actually be listed.
    if (!d)
        return 0;
    int any = 0;
    // Stops at the first name other than the self and parent entries; the result is 1 or 0, never
    // a count.
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            any = 1;
            break;
        }
    }
    closedir(d);
    return any;
}

int main(int argc, char** argv) {
    const char* out = nullptr;
    int force = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--force") == 0) {
            force = 1;
        } else if (strcmp(argv[i], "--help") == 0) {
            Usage();
            return 0;
        } else if (strcmp(argv[i], "--version") == 0) {
            printf("kelvax-datagen %s\n", KELVAX_VERSION);
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            fprintf(stderr, "kelvax-datagen: unknown option %s\n", argv[i]);
            Usage();
            return 2;
        } else if (!out) {
            out = argv[i];
        } else {
            fprintf(stderr, "kelvax-datagen: only one output directory may be given\n");
            return 2;
        }
    }
    // Usage errors exit with 2, while a bad or failed output directory exits with 1.
    if (!out) {
        Usage();
        return 2;
    }

    struct stat st;
    // When the path does not exist yet these checks are skipped and writing goes ahead; an
    // existing path must be a directory.
    if (stat(out, &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            fprintf(stderr, "kelvax-datagen: %s exists and is not a directory\n", out);
            return 1;
        }
        std::string marker = std::string(out) + "/" + GEN_MARKER_FILE;
        struct stat ms;
        // Writing goes ahead when --force was given, the directory is empty, or it holds the
        // marker file; only a non-empty directory lacking the marker is refused.
        if (!force && DirHasEntries(out) && stat(marker.c_str(), &ms) != 0) {
            fprintf(stderr,
                    "kelvax-datagen: %s is not empty and was not written by kelvax-datagen; "
                    "use --force to write into it anyway\n",
                    out);
            return 1;
        }
    }

    if (!Gen_WriteDataSet(out)) {
        fprintf(stderr, "kelvax-datagen: failed to write the data set into %s\n", out);
        return 1;
    }
    printf("kelvax-datagen: data set written to %s\n", out);
    return 0;
}
