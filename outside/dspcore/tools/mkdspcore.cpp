// Writes the processor program image: mkdspcore <output path>.
#include <dspcore/image.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdspcore <output>\n");
    return 2;
  }
  if (!dspcore::writeImage(argv[1])) {
    std::fprintf(stderr, "mkdspcore: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
