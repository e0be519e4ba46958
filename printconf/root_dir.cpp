// The root directory of the installed models, fixed when the tool is built.
//
// The production build uses the default "/opt/quavero"; the black-box
// tests build the same tool with a relative root, so that every file it
// reads or writes lies below the working directory a test gives it.
#include "printconf.h"

#ifndef QV_ROOT_DIR
#error "QV_ROOT_DIR must name the root directory of the installed models"
#endif

// The longest model path, "<root>/<model>/bin/inf/qv<model>func" with a
// model name of 31 characters, must fit the path limit.
static_assert(sizeof(QV_ROOT_DIR) - 1 + sizeof("//bin/inf/qvfunc") - 1 + 2 * 31 <= kMaxPathLength,
              "QV_ROOT_DIR is too long for the model paths");

const char* const kQvRootDir = QV_ROOT_DIR;
