// Writes the golden glyph data of the host font tests to standard output.
#include <cstdio>

#include "font_golden/font_golden.h"

int main() {
    font_golden::Data data;
    if (!font_golden::Generate(data)) {
        std::fprintf(stderr, "font_golden: %s is missing (install fonts-ipafont-gothic)\n", font_golden::kFontPath);
        return 1;
    }
    std::fputs(font_golden::Write(data).c_str(), stdout);
    return 0;
}
