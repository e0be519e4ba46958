// qvppdgen: writes the PPD of one model from the model's own files.
//
//   qvppdgen <model> <model-dir> <filter-program> <output.ppd>
//
// Runs at build time.  On any failure it writes why, removes a partly
// written output and exits with 1, so that the build stops.
#include <algorithm>
#include <cstdio>
#include <string>

#include "model.h"
#include "ppd_model.h"
#include "ppd_writer.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qvppdgen <model> <model-dir> <filter-program> <output.ppd>\n");
    return 1;
  }
  Model source;
  std::string error;
  if (!LoadModel(argv[1], argv[2], source, error)) {
    // One message line per reason.
    for (size_t nStart = 0; nStart <= error.size();) {
      const size_t nEnd = std::min(error.find('\n', nStart), error.size());
      std::fprintf(stderr, "qvppdgen: %s\n", error.substr(nStart, nEnd - nStart).c_str());
      nStart = nEnd + 1;
    }
    return 1;
  }
  PpdModel model = MakePpdModel(source);
  model.filter = argv[3];

  FILE* fp = std::fopen(argv[4], "w");
  if (fp == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  int nResult = WritePpd(model, fp);
  if (std::fclose(fp) != 0) nResult = 1;
  if (nResult != 0) {
    std::fprintf(stderr, "qvppdgen: cannot write %s\n", argv[4]);
    std::remove(argv[4]);
  }
  return nResult;
}
