// model_manifest OUT
// Writes the model pack's manifest (model_manifest.h tells how its entries
// are made); the file is left alone when its text would not change.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "model_manifest.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    const std::string text = model_manifest::Manifest();
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream old;
    if (in) old << in.rdbuf();
    if (in && old.str() == text) return 0;
    in.close();
    std::ofstream out(argv[1], std::ios::binary);
    if (!(out << text)) {
        std::fprintf(stderr, "model_manifest: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
