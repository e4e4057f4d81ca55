// Fills the template of the bash completion or of the manual with the
// switches as they are declared (cli/documents.h). Run by the build:
//
//   qzadm-docs completion|manual TEMPLATE OUTPUT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/documents.h"

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "completion") != 0 && strcmp(argv[1], "manual") != 0)) {
        fprintf(stderr, "usage: qzadm-docs completion|manual TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        fprintf(stderr, "qzadm-docs: can't read %s\n", argv[2]);
        return 1;
    }
    const std::string out =
        strcmp(argv[1], "completion") == 0 ? completion_script(text.str()) : manual_page(text.str());
    FILE* file = fopen(argv[3], "wb");
    if (file == nullptr || fwrite(out.data(), 1, out.size(), file) != out.size() || fclose(file) != 0) {
        fprintf(stderr, "qzadm-docs: can't write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
