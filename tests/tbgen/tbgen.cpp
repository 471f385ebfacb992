// tbgen DIR [ENDING...]: makes endgame table files by retrograde analysis, every ending of three
// men when none is named.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tbgen/retro.h"
#include "tbgen/tbwrite.h"

// Checks every ending name first, then has one TablebaseGenerator solve each material and
// WriteTableFile store it as two files, one per side to move. The first failure ends the run, and
// files already written stay.
static constexpr int EXIT_USAGE = 2;
static constexpr mode_t DIRECTORY_MODE = 0755;

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr,
                "Usage: %s DIR [ENDING...]\n"
                "Writes the tables of the endings (for example krk kqkr; every ending of three men when\n"
                "none is named) into DIR, one file per side to move, for --egtbpath DIR.\n",
                argv[0]);
        return EXIT_USAGE;
    }
    const std::string sDirectory = argv[1];
    // With DIR as the sole argument, argv + 2 equals argv + argc, so the list is empty and the
    // three-men endings take its place.
    std::vector<std::string> endings(argv + 2, argv + argc);
    if (endings.empty()) endings.assign(std::begin(THREE_MEN_ENDINGS), std::end(THREE_MEN_ENDINGS));

    // Every name is checked before anything is solved, so a bad one leaves DIR untouched.
    std::vector<MATERIAL> materials;
    for (const std::string &sEnding : endings) {
        MATERIAL m;
        std::string sWhy;
        if (!EndingFromName(sEnding, &m, &sWhy)) {
            fprintf(stderr, "tbgen: cannot make %s: %s\n", sEnding.c_str(), sWhy.c_str());
            return EXIT_FAILURE;
        }
        // The generator takes canonical materials only, so the stronger side is made white here.
        materials.push_back(CanonicalMaterial(m));
    }
    struct stat st;
    // mkdir runs only when stat finds nothing, and it makes one level: a missing parent directory
    // is an error.
    if (stat(sDirectory.c_str(), &st) != 0 && mkdir(sDirectory.c_str(), DIRECTORY_MODE) != 0) {
        fprintf(stderr, "tbgen: cannot create %s: %s\n", sDirectory.c_str(), strerror(errno));
        return EXIT_FAILURE;
    }

    // One generator serves all endings, so tables solved for one are reused by the next.
    TablebaseGenerator gen;
    for (const MATERIAL &m : materials) {
        const SOLVED_TABLE &t = gen.Table(m);
        for (uint32_t uSide : {EGTB_WHITE_TO_MOVE, EGTB_BLACK_TO_MOVE}) {
            std::string sPath, sWhy;
            if (!WriteTableFile(sDirectory, t.sLayout, uSide, t.rgValues[uSide], &sPath, &sWhy)) {
                fprintf(stderr, "tbgen: %s\n", sWhy.c_str());
                return EXIT_FAILURE;
            }
            printf("tbgen: wrote %s (%llu values)\n", sPath.c_str(),
                   static_cast<unsigned long long>(t.sLayout.uEntries));
        }
    }
    return EXIT_SUCCESS;
}
